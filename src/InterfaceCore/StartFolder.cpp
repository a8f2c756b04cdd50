#include "InterfaceCore/StartFolder.h"

#include <QDir>
#include <QFileInfo>

#include "VeskCore/Settings/Settings.h"

QString startFolder(const VeskCore::Settings* settings, const char* key)
{
    const QString folder = settings && settings->contains("Directories", key)
                               ? QString::fromStdString(settings->getString("Directories", key))
                               : QString();
    return !folder.isEmpty() && QDir::isAbsolutePath(folder) && QFileInfo(folder).isDir() ? folder
                                                                                            : QDir::homePath();
}

QString projectStartFolder(const QString& projectFile, const VeskCore::Settings* settings, const char* key)
{
    if (!projectFile.isEmpty()) {
        const QFileInfo project(projectFile);
        if (project.isAbsolute() && project.absoluteDir().exists())
            return project.absolutePath();
    }
    return startFolder(settings, key);
}

QString usableStartPath(const QString& path) { return usableStartPath(path, QString()); }

QString usableStartPath(const QString& path, const QString& fallbackFolder)
{
    const QDir fallback = !fallbackFolder.isEmpty() && QDir::isAbsolutePath(fallbackFolder) && QFileInfo(fallbackFolder).isDir()
                              ? QDir(fallbackFolder)
                              : QDir::home();
    if (path.isEmpty())
        return fallback.absolutePath();
    if (!QDir::isAbsolutePath(path)) {
        const bool bareName = !path.contains('/') && !path.contains('\\') && !path.contains(':');
        return bareName ? fallback.filePath(path) : fallback.absolutePath();
    }
    const QFileInfo info(path);
    if (info.isDir() || info.absoluteDir().exists())
        return path;
    return fallback.absolutePath();
}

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

QString usableStartPath(const QString& path)
{
    if (path.isEmpty())
        return QDir::homePath();
    if (!QDir::isAbsolutePath(path)) {
        const bool bareName = !path.contains('/') && !path.contains('\\') && !path.contains(':');
        return bareName ? QDir::home().filePath(path) : QDir::homePath();
    }
    const QFileInfo info(path);
    if (info.isDir() || info.absoluteDir().exists())
        return path;
    return QDir::homePath();
}

/*
 * Chooses the folder or file path a dialog starts from and remembers the folder last used, in the
 * store's Directories group. dialogStartPath() prefers the project's folder, then the remembered
 * one, and keeps the file name of the given path where it can. usableStartPath() does the checking
 * beneath it and falls back to the home folder. A null settings pointer is accepted throughout and
 * means that nothing is remembered.
 */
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

namespace {

const char* const kLastUsed = "LastUsed";

// A relative folder is refused because its meaning would depend on the working directory; one that
// no longer exists is refused too.
bool usableFolder(const QString& folder)
{
    return !folder.isEmpty() && QDir::isAbsolutePath(folder) && QFileInfo(folder).isDir();
}

} // namespace

QString projectStartFolder(const QString& projectFile, const VeskCore::Settings* settings, const char* key)
{
    const QString remembered = settings && settings->contains("Directories", key)
                                   ? QString::fromStdString(settings->getString("Directories", key))
                                   : QString();
    // A relative project file gives no folder, so dialogStartPath() goes on to the last used one.
    const QString project =
        !projectFile.isEmpty() && QFileInfo(projectFile).isAbsolute() ? QFileInfo(projectFile).absolutePath() : QString();
    return dialogStartPath(remembered, project, settings);
}

QString dialogStartPath(const QString& given, const QString& projectFolder, const VeskCore::Settings* settings)
{
    QString preferred;
    if (usableFolder(projectFolder))
        preferred = projectFolder;
    else if (settings && settings->contains("Directories", kLastUsed)) {
        const QString last = QString::fromStdString(settings->getString("Directories", kLastUsed));
        if (usableFolder(last))
            preferred = last;
    }
    // With /p preferred, /a/old.ply becomes /p/old.ply if /a exists. If /a is gone, this returns
    // /p itself and the name is dropped.
    const QString resolved = usableStartPath(given, preferred);
    if (preferred.isEmpty())
        return resolved;
    const QFileInfo info(resolved);
    return info.isDir() ? preferred : QDir(preferred).filePath(info.fileName());
}

void rememberDialogFolder(VeskCore::Settings* settings, const QString& chosen)
{
    if (!settings || chosen.isEmpty() || !QDir::isAbsolutePath(chosen))
        return;
    const QFileInfo info(chosen);
    // A chosen path that is not an existing folder is taken as a file, perhaps not yet saved, and
    // its parent is remembered.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    if (QFileInfo(folder).isDir())
        settings->setValue("Directories", kLastUsed, folder.toStdString());
}

std::string lastDialogFolder(const VeskCore::Settings* settings)
{
    // Returned as stored, without checking the disk; dialogStartPath() checks the folder when it
    // uses it.
    return settings && settings->contains("Directories", kLastUsed) ? settings->getString("Directories", kLastUsed)
                                                                    : std::string();
}

void setLastDialogFolder(VeskCore::Settings* settings, const std::string& folder)
{
    // Stored unchecked. An empty text later fails usableFolder() and so counts as nothing
    // remembered.
    if (settings)
        settings->setValue("Directories", kLastUsed, folder);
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
        // A bare name such as mesh.ply is placed in the fallback folder; a relative path with
        // separators or a colon is dropped and only the folder is returned.
        const bool bareName = !path.contains('/') && !path.contains('\\') && !path.contains(':');
        return bareName ? fallback.filePath(path) : fallback.absolutePath();
    }
    const QFileInfo info(path);
    // The file itself need not exist, only its folder, so a proposed name for a new file is kept.
    if (info.isDir() || info.absoluteDir().exists())
        return path;
    return fallback.absolutePath();
}

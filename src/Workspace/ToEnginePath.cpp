#include "Workspace/ToEnginePath.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

std::string toEnginePath(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (info.exists() || info.isDir()) {
        // absoluteFilePath keeps a symbolic link's own name; cleanPath drops
        // "." and ".." and a trailing separator.
        QString engine = QDir::cleanPath(info.absoluteFilePath());
        if (info.isDir() && !engine.endsWith(QLatin1Char('/')))
            engine += QLatin1Char('/');
        return engine.toStdString();
    }
    // A file to be written: its folder as it is named, even when that folder
    // is missing (the writer's own open then fails there, never elsewhere).
    QString folder = QDir::cleanPath(info.absolutePath());
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return (folder + info.fileName()).toStdString();
}

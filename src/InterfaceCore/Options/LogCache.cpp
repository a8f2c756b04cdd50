/*
 * Lists the old log files of one folder and deletes them; clear() works straight from the list of
 * oldLogFiles(), so both agree on what counts as old.
 */
#include "InterfaceCore/Options/LogCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

bool LogCache::isLogFileName(const QString& fileName)
{
    static const QRegularExpression pattern(
        QStringLiteral("^Log_\\d{4}_\\d{2}_\\d{2}_\\d{2}_\\d{2}_\\d{2}\\.txt$"));
    return pattern.match(fileName).hasMatch();
}

QStringList LogCache::oldLogFiles(const QString& folder, const QString& runningLogFile)
{
    // An empty path would make QDir stand for the current working directory.
    if (folder.isEmpty())
        return {};
    const QDir dir(folder);
    const QString running = runningLogFile.isEmpty() ? QString() : QFileInfo(runningLogFile).absoluteFilePath();
    QStringList old;
    bool newestSeen = false;
    // QDir::Time sorts by modification time, newest first, so the time stamp in the name does not
    // decide which file is the newest.
    for (const QFileInfo& info : dir.entryInfoList({"Log_*.txt"}, QDir::Files | QDir::NoSymLinks, QDir::Time)) {
        if (!isLogFileName(info.fileName()))
            continue;
        // If the running file is also the newest, one file stays, otherwise two.
        if (!newestSeen) {
            newestSeen = true;
            continue;
        }
        if (info.absoluteFilePath() == running)
            continue;
        old << info.absoluteFilePath();
    }
    return old;
}

LogCacheClearing LogCache::clear(const QString& folder, const QString& runningLogFile)
{
    LogCacheClearing result;
    for (const QString& path : oldLogFiles(folder, runningLogFile)) {
        if (QFile::remove(path))
            ++result.removed;
        else
            result.failed << path;
    }
    return result;
}

#pragma once
// The old log files of the log folder: only files named as the logger names
// them ("Log_YYYY_MM_DD_hh_mm_ss.txt"); the newest of them and the running
// instance's own file always stay. Other files of the folder are never
// touched.
#include <QString>
#include <QStringList>

struct LogCacheClearing {
    int removed = 0;
    // Files that could not be deleted (for example still open elsewhere).
    QStringList failed;
};

class LogCache {
public:
    // True for a bare file name of the logger's pattern.
    static bool isLogFileName(const QString& fileName);
    // The files clear() would delete, as absolute paths, newest first.
    static QStringList oldLogFiles(const QString& folder, const QString& runningLogFile);
    static LogCacheClearing clear(const QString& folder, const QString& runningLogFile);
};

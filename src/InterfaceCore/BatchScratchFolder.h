#pragma once
// A batch job's scratch folder ("vesk-batch-XXXXXX" in a temporary folder)
// with its mark: a file the job holds locked for as long as it runs, so that
// a folder whose mark nobody holds is a dead job's (clearStale). The folder
// goes with the object, removed while its mark is still locked: a sweep
// never finds it unlocked and half removed.
#include <QDir>
#include <QString>
#include <QStringList>

class BatchScratchFolder {
public:
    explicit BatchScratchFolder(const QDir& temp);
    ~BatchScratchFolder();
    BatchScratchFolder(const BatchScratchFolder&) = delete;
    BatchScratchFolder& operator=(const BatchScratchFolder&) = delete;

    bool isValid() const { return !mPath.isEmpty(); }
    // The folder, without a trailing slash.
    const QString& path() const { return mPath; }
    // Why the folder could not be made (the system's reason).
    const QString& errorString() const { return mError; }

    // Removes the scratch folders of jobs that no longer run from temp:
    // only real folders of this user holding the mark, when nobody holds
    // its lock. Returns the folders removed.
    static QStringList clearStale(const QDir& temp);

private:
    QString mPath;
    QString mError;
    int mMark = -1;
};

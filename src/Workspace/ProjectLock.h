#pragma once
// The lock of a project file that a long job writes in several steps (a
// batch job's phases, exports and switch): ".<name>.lock" beside the
// project, held with flock, which the kernel lets go when the holder dies.
//
// A job takes it exclusively (Job) for as long as it writes the project:
// a second job is refused at once, with the holder's process id in the
// reason. A save takes it shared (Save), only when the file is there: it
// is refused while a job holds it, and saves of one project at once do not
// stop each other. A job removes the file when it lets go; a killed job's
// file, locked by nobody, is taken over by the next one.
//
//   ProjectLock lock(project, ProjectLock::Job);
//   if (!lock.isHeld()) return fail(lock.reason());  // "the project ... is in use: ..."
#include <QString>

class ProjectLock {
public:
    enum Mode { Job, Save };
    ProjectLock(const QString& projectPath, Mode mode);
    // Lets the lock go (a job removes its file first).
    ~ProjectLock();
    ProjectLock(const ProjectLock&) = delete;
    ProjectLock& operator=(const ProjectLock&) = delete;

    // True when this process holds the lock (a save also when there was
    // no lock file: no job writes the project).
    bool isHeld() const { return mHeld; }
    // Why it is not held: "the project <path> is in use: another job
    // (process <pid>) is writing it", or the system's reason.
    const QString& reason() const { return mReason; }

    // "<folder>/.<name>.lock" of "<folder>/<name>".
    static QString lockPath(const QString& projectPath);

private:
    QString mPath;
    Mode mMode;
    int mFd = -1;
    bool mHeld = false;
    QString mReason;
};

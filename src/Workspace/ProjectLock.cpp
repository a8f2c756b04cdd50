#include "Workspace/ProjectLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether the open file is the one the path names now: a job that let go
// removed it, and the next one made another.
bool stillNamed(int fd, const QByteArray& path)
{
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::lstat(path.constData(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// The process id of the job that holds the lock file (0: saves hold it
// shared; the id a killed job wrote may still be there).
long holderOf(int fd, const QByteArray& path)
{
    const int probe = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const bool shared = probe >= 0 && ::flock(probe, LOCK_SH | LOCK_NB) == 0;
    if (probe >= 0)
        ::close(probe);
    if (shared)
        return 0;
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    return n > 0 ? std::strtol(text, nullptr, 10) : 0;
}

} // namespace

QString ProjectLock::lockPath(const QString& projectPath)
{
    const QFileInfo info(projectPath);
    return info.absoluteDir().absoluteFilePath("." + info.fileName() + ".lock");
}

ProjectLock::ProjectLock(const QString& projectPath, Mode mode) : mPath(lockPath(projectPath)), mMode(mode)
{
    const QByteArray path = QFile::encodeName(mPath);
    for (int attempt = 0; attempt < 100; ++attempt) {
        mFd = mode == Job ? ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644)
                          : ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (mFd < 0) {
            // A save only keeps out of a job's way: without a lock file no
            // job writes the project.
            mHeld = mode == Save;
            if (!mHeld)
                mReason = "cannot lock the project " + projectPath + " (" + mPath +
                          "): " + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        if (::flock(mFd, (mode == Job ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
            const int error = errno;
            const long holder = error == EWOULDBLOCK ? holderOf(mFd, path) : 0;
            ::close(mFd);
            mFd = -1;
            if (error != EWOULDBLOCK)
                mReason = "cannot lock the project " + projectPath + " (" + mPath +
                          "): " + QString::fromLocal8Bit(std::strerror(error));
            else if (holder > 0)
                mReason = QString("the project %1 is in use: another job (process %2) is writing it")
                              .arg(projectPath)
                              .arg(holder);
            else
                mReason = "the project " + projectPath + " is in use: it is being saved";
            return;
        }
        if (stillNamed(mFd, path))
            break;
        ::close(mFd);
        mFd = -1;
    }
    if (mFd < 0) {
        mHeld = mode == Save;
        if (!mHeld)
            mReason = "cannot lock the project " + projectPath + ": its lock file " + mPath + " keeps changing";
        return;
    }
    mHeld = true;
    if (mode == Job && ::ftruncate(mFd, 0) == 0) {
        // The lock holds without the id too; a refusal then names no process.
        const std::string text = std::to_string(static_cast<long>(::getpid())) + "\n";
        const ssize_t written = ::pwrite(mFd, text.data(), text.size(), 0);
        (void)written;
    }
}

ProjectLock::~ProjectLock()
{
    if (mFd < 0)
        return;
    // Removed while still locked: whoever opened it meanwhile finds it
    // no longer named and opens the next one.
    if (mMode == Job)
        ::unlink(QFile::encodeName(mPath).constData());
    ::close(mFd);
}

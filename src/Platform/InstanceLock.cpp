/*
 * Ties an flock to an open descriptor, with mFd at -1 while nothing is held.
 */
#include "Platform/InstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Platform {

InstanceLock::~InstanceLock() { release(); }

bool InstanceLock::acquire(const std::string& path)
{
    // An object holds one lock at most, so the earlier lock is gone even when this call fails.
    release();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    mFd = fd;
    mPath = path;
    return true;
}

void InstanceLock::release()
{
    if (mFd >= 0) {
        ::flock(mFd, LOCK_UN);
        ::close(mFd);
    }
    mFd = -1;
    mPath.clear();
}

bool InstanceLock::isLocked(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool held = false;
    // LOCK_NB returns at once instead of waiting; failures other than EWOULDBLOCK count as not
    // held.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        held = errno == EWOULDBLOCK;
    else
        ::flock(fd, LOCK_UN);
    ::close(fd);
    return held;
}

} // namespace Platform

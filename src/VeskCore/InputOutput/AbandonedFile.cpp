/*
 * Decides whether a leftover temporary may go and removes it. The process id read from its name is
 * tested first, then the opened file's type, owner and lock, and the name is unlinked last.
 */
#include "VeskCore/InputOutput/AbandonedFile.h"

#include <cerrno>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VeskCore {

bool processRuns(long pid)
{
    if (pid <= 0)
        return false;
    // EPERM: it runs, as another user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

long processIdAt(const std::string& name, std::size_t from)
{
    long pid = 0;
    std::size_t i = from;
    // Stops after nine digits, so the id fits an int; with a tenth digit the next character is no
    // '-' and the result is 0.
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && pid < 100000000; ++i)
        pid = pid * 10 + (name[i] - '0');
    return i > from && i < name.size() && name[i] == '-' ? pid : 0;
}

bool removeIfAbandoned(const std::string& path, long pid)
{
    if (processRuns(pid))
        return false;
    // O_NONBLOCK keeps a pipe under this name from blocking the open, and O_NOFOLLOW refuses a
    // symbolic link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat open {};
    bool abandoned = ::fstat(fd, &open) == 0 && S_ISREG(open.st_mode) && open.st_uid == ::getuid() &&
                     (pid > 0 || open.st_mtime + 60 < std::time(nullptr)) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    // Still the file the name gives (not replaced meanwhile), removed
    // while this lock keeps a writer from taking it.
    struct stat named {};
    abandoned = abandoned && ::lstat(path.c_str(), &named) == 0 && named.st_dev == open.st_dev &&
                named.st_ino == open.st_ino && ::unlink(path.c_str()) == 0;
    ::close(fd);
    return abandoned;
}

} // namespace VeskCore

/*
 * Creates and checks folders through plain POSIX calls, turning errno into a readable reason.
 * make() handles one private folder and never follows a link, while makePath() walks a path from
 * its root and accepts links to folders.
 */
#include "Platform/PrivateFolder.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

std::string reason(const std::string& path, int error) { return path + ": " + std::strerror(error); }

} // namespace

std::string PrivateFolder::make(const std::string& path)
{
    if (path.empty())
        return "no folder given";
    if (::mkdir(path.c_str(), 0700) == 0)
        return {};
    if (errno != EEXIST)
        return reason(path, errno);
    // lstat looks at the link itself; stat would report the folder behind it.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return reason(path, errno);
    if (!S_ISDIR(info.st_mode))
        return path + ": " + (S_ISLNK(info.st_mode) ? "is a symbolic link" : "is not a folder");
    if (info.st_uid != ::geteuid())
        return path + ": belongs to another user";
    // Mode 0755 & 077 leaves 055, so the folder is narrowed to 0700.
    if ((info.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        return reason(path, errno);
    if (::access(path.c_str(), W_OK | X_OK) != 0)
        return reason(path, errno);
    return {};
}

std::string PrivateFolder::makePath(const std::string& path)
{
    if (path.empty())
        return "no folder given";
    // Starting at 1 skips a leading slash: "/a/b" gives "/a", then "/a/b".
    for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string part = path.substr(0, at);
        struct stat info {};
        if (::stat(part.c_str(), &info) == 0) {
            // EEXIST below covers another process creating the folder between stat and mkdir.
            if (!S_ISDIR(info.st_mode))
                return part + ": is not a folder";
        } else if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            return reason(part, errno);
        }
        if (at == std::string::npos)
            return {};
    }
}

bool PrivateFolder::isOwnAndClosed(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 022) == 0;
}

} // namespace Platform

#include "Workspace/internal/SavingFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char kSuffix[] = ".saving";

std::string uniqueSuffix()
{
    static std::atomic<unsigned> counter{0};
    const auto ticks = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    char text[64];
    std::snprintf(text, sizeof text, "-%d-%u-%llx", static_cast<int>(::getpid()), counter++, ticks & 0xffffffULL);
    return text;
}

// Whether a save holds the file's lock now.
bool isLocked(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace

SavingFile::SavingFile(const std::string& target)
{
    // The file is made nameless (O_TMPFILE), locked, and only then linked
    // under its name, so that no other save ever sees it unlocked and takes
    // it for what a killed save left. Where the file system makes no
    // nameless files, it is created under its name and locked right after.
    const fs::path parent = fs::path(target).parent_path();
    const std::string folder = parent.empty() ? std::string(".") : parent.string();
    const int nameless = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (nameless >= 0 && ::flock(nameless, LOCK_EX | LOCK_NB) == 0) {
        const std::string self = "/proc/self/fd/" + std::to_string(nameless);
        for (int attempt = 0; attempt < 100 && mFd < 0; ++attempt) {
            const std::string name = target + kSuffix + uniqueSuffix();
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                mFd = nameless;
                mPath = name;
            } else if (errno != EEXIST) {
                break;
            }
        }
        if (mFd >= 0) {
            // The lock belongs to the open file, which this copy of the
            // descriptor keeps open when the written one is closed.
            mLockFd = ::fcntl(mFd, F_DUPFD_CLOEXEC, 0);
            return;
        }
    }
    if (nameless >= 0)
        ::close(nameless);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = target + kSuffix + uniqueSuffix();
        mFd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (mFd >= 0) {
            mPath = name;
            break;
        }
        if (errno != EEXIST) {
            mError = errno;
            return;
        }
    }
    if (mFd < 0) {
        mError = EEXIST;
        return;
    }
    // A descriptor of its own holds the lock, so that closing the written
    // one (its sync and close before the rename) keeps it.
    mLockFd = ::open(mPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (mLockFd >= 0)
        (void)::flock(mLockFd, LOCK_EX | LOCK_NB);
}

SavingFile::~SavingFile()
{
    if (mFd >= 0)
        ::close(mFd);
    if (mLockFd >= 0)
        ::close(mLockFd);
}

int SavingFile::release()
{
    return std::exchange(mFd, -1);
}

std::vector<std::string> SavingFile::interruptedSaves(const std::string& target)
{
    const fs::path path(target);
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    const std::string fixed = path.filename().string() + kSuffix;
    std::vector<std::pair<fs::file_time_type, std::string>> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const bool ours = name == fixed || (name.size() > fixed.size() + 1 && name.compare(0, fixed.size(), fixed) == 0 &&
                                            name[fixed.size()] == '-');
        std::error_code kind;
        if (!ours || !it->is_regular_file(kind) || it->is_symlink(kind))
            continue;
        const std::string file = (path.parent_path() / name).string();
        if (isLocked(file))
            continue;
        found.emplace_back(it->last_write_time(kind), file);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> files;
    for (auto& entry : found)
        files.push_back(std::move(entry.second));
    return files;
}

/*
 * Writes an output into a temporary and renames it over the target at commit. Bytes pass from the
 * optional ostream through a stdio buffer into Sink, which writes to the descriptor and keeps the
 * first errno; that errno becomes the file's error once it is asked for or the streams are closed.
 * A first failure is never overwritten, and it makes prepare() remove the temporary instead of
 * syncing it. The flock sits on a duplicate descriptor, so it outlives the close that precedes the
 * rename.
 */
#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskCore/InputOutput/AbandonedFile.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <ostream>
#include <streambuf>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace VeskCore {

namespace {

using Fault = AtomicOutputFile::Fault;

std::mutex& faultLock()
{
    static std::mutex lock;
    return lock;
}

std::optional<Fault>& scopedFault()
{
    static std::optional<Fault> fault;
    return fault;
}

// Returns a copy taken under the lock, so an open file keeps its fault even after the ScopedFault
// is gone. A suffix ".pdf" matches "out/plan.pdf" but not "plan.png".
std::optional<Fault> faultFor(const std::string& target)
{
    std::optional<Fault> fault;
    {
        std::lock_guard<std::mutex> lock(faultLock());
        fault = scopedFault();
    }
    if (!fault)
        return fault;
    const std::string& suffix = fault->targetSuffix;
    if (suffix.size() > target.size() || target.compare(target.size() - suffix.size(), suffix.size(), suffix) != 0)
        fault.reset();
    return fault;
}

// SIGKILL cannot be caught, so no destructor runs and the temporary stays on disk as after a real
// kill.
[[noreturn]] void killProcess()
{
    std::raise(SIGKILL);
    std::_Exit(137);
}

// Compares and opens as plain text: "a/b.txt" gives "a", "/b.txt" gives "/" and "b.txt" gives ".".
std::string folderOf(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : target.substr(0, slash);
}

// "<folder>/.<stem>.tmp-<unique><extension>": hidden, in the target's
// folder, and with the target's extension for writers that choose the
// format by it.
std::string temporaryName(const std::string& target)
{
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // A leading dot starts no extension. "out/plan.pdf" in process 4711 may become
    // "out/.plan.tmp-4711-0-3fa2.pdf", while ".profile" keeps its whole name as the stem.
    const std::size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    const auto ticks = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    char unique[64];
    // The process id must come first and be followed by '-', because removeAbandoned() reads it
    // back from there. The counter tells apart the files of one process, threads included.
    std::snprintf(unique, sizeof unique, "%d-%u-%llx", static_cast<int>(::getpid()), counter++, ticks & 0xffffffULL);
    return folder + "." + stem + ".tmp-" + unique + extension;
}

// "<counter>-<ticks><extension>" of a temporary's name.
bool isTemporaryTail(const std::string& tail)
{
    std::size_t i = 0;
    while (i < tail.size() && std::isdigit(static_cast<unsigned char>(tail[i])))
        ++i;
    if (i == 0 || i >= tail.size() || tail[i] != '-')
        return false;
    // For "0-3fa2.pdf" the digits end at the '-', the hexadecimal part is "3fa2" and the '.' ends
    // it. A name that only resembles a temporary fails here and is left alone.
    const std::size_t ticks = ++i;
    while (i < tail.size() && std::isxdigit(static_cast<unsigned char>(tail[i])))
        ++i;
    return i > ticks && (i == tail.size() || tail[i] == '.');
}

// A write may take only part of the data, so the loop goes on with the rest, and it repeats a call
// that a signal interrupted.
bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// An unbuffered stream buffer over the file's own buffered stream.
class FileStreamBuffer : public std::streambuf {
public:
    explicit FileStreamBuffer(std::FILE* file) : mFile(file) {}

protected:
    int_type overflow(int_type c) override
    {
        // An eof argument carries no character to write, and not_eof() reports success for it.
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        return std::fputc(c, mFile) == EOF ? traits_type::eof() : c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<std::size_t>(n), mFile));
    }
    int sync() override { return std::fflush(mFile) == 0 ? 0 : -1; }

private:
    std::FILE* mFile;
};

} // namespace

// Where the stream's bytes go: the descriptor, the count written, the first
// failure's errno and the injected fault.
struct AtomicOutputFile::Sink {
    int fd = -1;
    std::uint64_t written = 0;
    // Where the disk was last asked to start writing.
    std::uint64_t writeBackFrom = 0;
    // Once set it stays set: each later write is refused with the same errno, so no bytes land
    // after a gap.
    int error = 0;
    std::optional<Fault> fault;

    ssize_t write(const char* data, std::size_t size)
    {
        if (error != 0) {
            errno = error;
            return -1;
        }
        // With afterBytes 100, 90 bytes written and a write of 20, the sum 110 exceeds the limit:
        // 10 bytes still go out, then ENOSPC is reported.
        if (fault && !fault->atCommit && written + size > fault->afterBytes) {
            // What fits is written: the disk fills in the middle.
            const std::size_t fits = static_cast<std::size_t>(fault->afterBytes - std::min(written, fault->afterBytes));
            if (fits > 0 && writeAll(fd, data, fits))
                written += fits;
            if (fault->kill)
                killProcess();
            error = ENOSPC;
            errno = error;
            return -1;
        }
        if (!writeAll(fd, data, size)) {
            error = errno != 0 ? errno : EIO;
            errno = error;
            return -1;
        }
        written += size;
        // A large file goes to the disk while it is written, so that the
        // sync at commit waits for little of it.
        constexpr std::uint64_t kWriteBackBytes = std::uint64_t(8) << 20;
        // Length 0 means up to the end of the file. The call only starts the writing and its
        // result is ignored, since durability rests on the fsync in prepare().
        if (written - writeBackFrom >= kWriteBackBytes) {
            (void)::sync_file_range(fd, off64_t(writeBackFrom), 0, SYNC_FILE_RANGE_WRITE);
            writeBackFrom = written;
        }
        return static_cast<ssize_t>(size);
    }
};

namespace {

ssize_t sinkWrite(void* cookie, const char* data, std::size_t size)
{
    return static_cast<AtomicOutputFile::Sink*>(cookie)->write(data, size);
}

// Moves the descriptor itself and stores the resulting offset, as fopencookie expects. The written
// count does not follow a seek.
int sinkSeek(void* cookie, off64_t* position, int whence)
{
    const off64_t at = ::lseek64(static_cast<AtomicOutputFile::Sink*>(cookie)->fd, *position, whence);
    if (at < 0)
        return -1;
    *position = at;
    return 0;
}

// The descriptor is closed by its owner.
int sinkClose(void*)
{
    return 0;
}

} // namespace

AtomicOutputFile::AtomicOutputFile() : mFd(-1), mLockFd(-1), mFile(nullptr), mTemporary(false), mPrepared(false), mCommitted(false) {}

AtomicOutputFile::AtomicOutputFile(const std::string& target) : AtomicOutputFile()
{
    open(target);
}

AtomicOutputFile::~AtomicOutputFile()
{
    discard();
}

namespace {

// One string per thread, so a failure on one thread does not replace the reason another is about
// to read.
std::string& lastReason()
{
    thread_local std::string reason;
    return reason;
}

} // namespace

const std::string& AtomicOutputFile::lastFailureReason()
{
    return lastReason();
}

void AtomicOutputFile::clearLastFailure()
{
    lastReason().clear();
}

// Keeps only the first failure, since later ones are usually its consequences. Returns false so
// that callers can return its result directly; an errno of 0 is reported as EIO.
bool AtomicOutputFile::setFailure(int error)
{
    if (mError.empty()) {
        mReason = std::strerror(error != 0 ? error : EIO);
        mError = "cannot write " + mTarget + ": " + mReason;
        lastReason() = mReason;
    }
    return false;
}

// Failures inside stdio are known only to the sink, so the const getters fetch them here first.
// Bytes still in the stdio buffer have not reached the sink, so their failure shows only after a
// flush or at commit.
void AtomicOutputFile::takeStreamFailure() const
{
    if (mError.empty() && mSink && mSink->error != 0)
        const_cast<AtomicOutputFile*>(this)->setFailure(mSink->error);
}

bool AtomicOutputFile::failed() const
{
    takeStreamFailure();
    return !mError.empty();
}

const std::string& AtomicOutputFile::error() const
{
    takeStreamFailure();
    return mError;
}

const std::string& AtomicOutputFile::reason() const
{
    takeStreamFailure();
    return mReason;
}

void AtomicOutputFile::fail(const std::string& why)
{
    if (mError.empty()) {
        mReason = why.empty() ? std::string("the writer failed") : why;
        mError = "cannot write " + mTarget + ": " + mReason;
        lastReason() = mReason;
    }
}

bool AtomicOutputFile::open(const std::string& target)
{
    // Must run before the sink is replaced: closing the old stream still flushes into the old sink
    // through a raw pointer.
    discard();
    mTarget = target;
    mPath.clear();
    mError.clear();
    mReason.clear();
    mPrepared = false;
    mCommitted = false;
    mSink.reset(new Sink);
    mSink->fault = faultFor(target);
    struct stat info {};
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (target.empty())
        return setFailure(ENOENT);
    if (exists && S_ISDIR(info.st_mode))
        return setFailure(EISDIR);
    if (exists && !S_ISREG(info.st_mode)) {
        // A device or a pipe takes the bytes as they come.
        mFd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (mFd < 0)
            return setFailure(errno);
        mPath = target;
        mTemporary = false;
        mSink->fd = mFd;
        return true;
    }
    // O_EXCL never takes over an existing file; a name already in use leads to another attempt
    // with a new counter value, any other error ends the search.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporaryName(target);
        mFd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (mFd >= 0) {
            mPath = name;
            break;
        }
        if (errno != EEXIST)
            return setFailure(errno);
    }
    if (mFd < 0)
        return setFailure(EEXIST);
    // Set before anything else can go wrong, so that discard() removes the file from here on.
    mTemporary = true;
    // Locked as its writer's for as long as it is a temporary.
    mLockFd = ::fcntl(mFd, F_DUPFD_CLOEXEC, 0);
    if (mLockFd >= 0)
        (void)::flock(mLockFd, LOCK_EX | LOCK_NB);
    // A replaced file keeps its permissions.
    if (exists)
        (void)::fchmod(mFd, info.st_mode & 07777);
    mSink->fd = mFd;
    return true;
}

bool AtomicOutputFile::setTarget(const std::string& target)
{
    // A rename is atomic only within one file system, hence the same folder. The folders are
    // compared as text, and a refusal also marks the file as failed, so commit() will not publish
    // it.
    if (mCommitted || folderOf(target) != folderOf(mTarget) || !mTemporary) {
        fail("not in the folder of its temporary");
        return false;
    }
    mTarget = target;
    return true;
}

std::FILE* AtomicOutputFile::file()
{
    // Created on first use, so a writer that uses path() never gets a stream. The FILE holds a raw
    // pointer to the sink and must be closed before the sink goes.
    if (!mFile && mFd >= 0) {
        cookie_io_functions_t functions{};
        functions.write = &sinkWrite;
        functions.seek = &sinkSeek;
        functions.close = &sinkClose;
        mFile = ::fopencookie(mSink.get(), "w", functions);
        if (mFile)
            std::setvbuf(mFile, nullptr, _IOFBF, 1 << 16);
        else
            setFailure(errno);
    }
    return mFile;
}

std::ostream& AtomicOutputFile::stream()
{
    if (!mStream) {
        std::FILE* f = file();
        if (f)
            mStreamBuffer.reset(new FileStreamBuffer(f));
        mStream.reset(new std::ostream(mStreamBuffer.get()));
        if (!f)
            mStream->setstate(std::ios::badbit);
    }
    return *mStream;
}

bool AtomicOutputFile::write(const void* data, std::size_t size)
{
    std::FILE* f = file();
    if (!f)
        return false;
    // Success may mean only that the bytes are buffered; the disk's answer can come as late as
    // commit().
    if (size > 0 && std::fwrite(data, 1, size, f) != size)
        return setFailure(mSink->error);
    return mError.empty();
}

// Closes from the outside in, because each layer holds a raw pointer to the next: ostream, its
// buffer, then the FILE. fclose() pushes out the last buffered bytes, so a full disk may first
// show here, and the sink's error is read after it.
void AtomicOutputFile::closeStreams()
{
    if (mStream)
        mStream->flush();
    mStream.reset();
    mStreamBuffer.reset();
    if (mFile) {
        if (std::fclose(mFile) != 0 || mSink->error != 0)
            setFailure(mSink->error);
        mFile = nullptr;
    }
}

bool AtomicOutputFile::prepare()
{
    // A second call only repeats the first result, which lets commit() follow an explicit
    // prepare().
    if (mCommitted || mPrepared)
        return mError.empty();
    if (!isOpen()) {
        if (mError.empty())
            setFailure(EBADF);
        return false;
    }
    closeStreams();
    const std::optional<Fault>& fault = mSink->fault;
    if (mError.empty() && mTemporary) {
        // A writer by path wrote the temporary itself, perhaps as a new
        // file under its name: the file under the name is synced.
        const int fd = ::open(mPath.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0)
            setFailure(errno);
        else if (fault && !fault->atCommit && mSink->written == 0 &&
                 static_cast<std::uint64_t>(info.st_size) > fault->afterBytes) {
            // Nothing went through the sink, so the bytes came from a writer by path. Its file is
            // cut to the limit to look like one that ran out of space.
            if (::truncate(mPath.c_str(), static_cast<off_t>(fault->afterBytes)) != 0)
                setFailure(errno);
            if (fault->kill)
                killProcess();
            setFailure(ENOSPC);
        } else if (::fsync(fd) != 0)
            setFailure(errno);
        if (fd >= 0)
            ::close(fd);
    }
    if (mError.empty() && fault && fault->atCommit) {
        if (fault->kill)
            killProcess();
        setFailure(ENOSPC);
    }
    // Devices and pipes may not support fsync and answer EINVAL or EROFS, which is no failure of
    // the data.
    if (mError.empty() && !mTemporary && ::fsync(mFd) != 0 && errno != EINVAL && errno != EROFS)
        setFailure(errno);
    // Closed even after a failure, and a close error counts too, as it can report a failed write.
    if (::close(mFd) != 0 && mError.empty())
        setFailure(errno);
    mFd = -1;
    mPrepared = true;
    if (!mError.empty()) {
        if (mTemporary)
            ::unlink(mPath.c_str());
        // The name is already unlinked; clearing the flag keeps discard() from unlinking it again.
        mTemporary = false;
        return false;
    }
    return true;
}

bool AtomicOutputFile::commit()
{
    if (mCommitted)
        return true;
    if (!prepare())
        return false;
    // The bytes were synced in prepare(), so after a crash the target's name does not lead to a
    // file with missing data.
    if (mTemporary && std::rename(mPath.c_str(), mTarget.c_str()) != 0) {
        setFailure(errno);
        ::unlink(mPath.c_str());
        mTemporary = false;
        return false;
    }
    if (mTemporary) {
        // The rename itself reaches the disk.
        const int folder = ::open(folderOf(mTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            (void)::fsync(folder);
            ::close(folder);
        }
    }
    mCommitted = true;
    // Released only after the rename, so the temporary name is never seen unlocked by
    // removeAbandoned() in another process.
    releaseLock();
    return true;
}

void AtomicOutputFile::releaseLock()
{
    if (mLockFd >= 0) {
        ::close(mLockFd);
        mLockFd = -1;
    }
}

std::vector<std::string> AtomicOutputFile::removeAbandoned(const std::string& folder)
{
    std::vector<std::string> removed;
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return removed;
    // ".<stem>.tmp-<pid>-<counter>-<ticks><extension>"
    const std::string mark = ".tmp-";
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        const std::size_t at = name.rfind(mark);
        if (name.size() < 2 || name[0] != '.' || at == std::string::npos || at == 0)
            continue;
        // In ".plan.tmp-4711-0-3fa2.pdf" the mark is at 5, so the id starts at 10 and reads 4711;
        // the tail after its '-' is "0-3fa2.pdf".
        const long pid = processIdAt(name, at + mark.size());
        if (pid <= 0 || !isTemporaryTail(name.substr(name.find('-', at + mark.size()) + 1)))
            continue;
        const std::string path = folder + "/" + name;
        if (removeIfAbandoned(path, pid))
            removed.push_back(path);
    }
    ::closedir(listing);
    return removed;
}

// Can be called repeatedly and on a file that was never opened. Closing the stream still flushes
// it, but any error is dropped because the temporary is removed; a committed file is not touched.
void AtomicOutputFile::discard()
{
    mStream.reset();
    mStreamBuffer.reset();
    if (mFile) {
        std::fclose(mFile);
        mFile = nullptr;
    }
    if (mFd >= 0) {
        ::close(mFd);
        mFd = -1;
    }
    if (!mCommitted && mTemporary && !mPath.empty())
        ::unlink(mPath.c_str());
    mTemporary = false;
    releaseLock();
}

// On failure the temporary is removed by the destructor of the local object, after the reason has
// been copied out.
bool AtomicOutputFile::writeFile(const std::string& target, const void* data, std::size_t size, std::string* reason)
{
    AtomicOutputFile file(target);
    if (file.write(data, size) && file.commit())
        return true;
    if (reason)
        *reason = file.reason();
    return false;
}

bool AtomicOutputFile::checkFolder(const std::string& target, std::uint64_t neededBytes, std::string* reason)
{
    const std::string folder = folderOf(target);
    const auto refuse = [reason](int error) {
        if (reason)
            *reason = std::strerror(error);
        return false;
    };
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return refuse(errno);
    if (!S_ISDIR(info.st_mode))
        return refuse(ENOTDIR);
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return refuse(errno);
    struct statvfs space {};
    // A failed statvfs does not refuse the target, since the free space is then merely unknown.
    if (neededBytes > 0 && ::statvfs(folder.c_str(), &space) == 0) {
        // Blocks reserved for root count as free only when the process runs as root.
        const std::uint64_t blocks = ::geteuid() == 0 ? space.f_bfree : space.f_bavail;
        if (blocks * static_cast<std::uint64_t>(space.f_frsize) < neededBytes)
            return refuse(ENOSPC);
    }
    if (reason)
        reason->clear();
    return true;
}

// There is one slot for the whole process: a new fault replaces the previous one, and destruction
// empties the slot. Only files opened while it is set take the fault.
AtomicOutputFile::ScopedFault::ScopedFault(const Fault& fault)
{
    std::lock_guard<std::mutex> lock(faultLock());
    scopedFault() = fault;
}

AtomicOutputFile::ScopedFault::~ScopedFault()
{
    std::lock_guard<std::mutex> lock(faultLock());
    scopedFault().reset();
}

} // namespace VeskCore

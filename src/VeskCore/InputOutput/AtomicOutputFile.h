#pragma once
// One output file that replaces its target whole or not at all. The bytes
// go to a temporary beside the target (a hidden name of its own in the same
// folder, so that the rename is atomic); commit() flushes, syncs, closes and
// renames it over the target. A file that is not committed (a failed write,
// an exception, the destructor) is removed, and a previous target stays
// byte-identical. A target that exists and is no regular file (a device,
// a pipe) is written directly.
//
//   AtomicOutputFile out(path);
//   if (!out.isOpen()) return fail(out.error());     // "cannot write ...: <reason>"
//   std::fputs("...", out.file());                   // or out.stream() << ...
//   if (!out.commit()) return fail(out.error());     // the target is unchanged
//
// A library that writes by path (libtiff, libharu, assimp, QImage) writes
// path(), the temporary; commit() then publishes what it wrote. A writer
// that finds its own failure calls fail(why) or simply does not commit.
//
// The temporary carries the writer's process id and is locked (flock)
// until it is committed or removed, so that what a killed writer left is
// told from a file that is being written (removeAbandoned).
//
// Tests inject a failure with ScopedFault (a test build of a program holds
// one from its start): a write to a matching target fails with ENOSPC once
// it holds that many bytes (or at commit for path writers), or the process
// is killed there, as a crash or a kill would stop it.
#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace VeskCore {

class AtomicOutputFile {
public:
    AtomicOutputFile();
    // Opens at once; see isOpen() and error().
    explicit AtomicOutputFile(const std::string& target);
    // Removes the temporary when not committed.
    ~AtomicOutputFile();
    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

    // Creates the temporary beside target (the folder must exist); false
    // with error() when it cannot be created. Discards an open file first.
    bool open(const std::string& target);
    bool isOpen() const { return mFd >= 0 || mFile || (mPrepared && mError.empty()); }

    const std::string& target() const { return mTarget; }
    // For a file whose name is chosen once it is written: another target
    // in the same folder before commit (false, and a failure, elsewhere).
    bool setTarget(const std::string& target);
    // The temporary, for writers that open a path themselves; the target
    // itself when that is no regular file.
    const std::string& path() const { return mPath; }

    // A buffered stream on the temporary: every failure of its writes is
    // kept and fails commit() with the system's reason.
    std::FILE* file();
    std::ostream& stream();
    // Writes through file(); false once anything failed.
    bool write(const void* data, std::size_t size);

    // The writer's own failure: commit() refuses with this reason.
    void fail(const std::string& why);
    // Once a write failed or fail() was called.
    bool failed() const;

    // Flushes, syncs, closes and renames the temporary over the target;
    // false with error() (and the temporary removed) on any failure.
    bool commit();
    // All of commit() but the rename: an output of several files prepares
    // each, then commits them all only when every one was written.
    bool prepare();
    bool committed() const { return mCommitted; }
    // Closes and removes the temporary; the target is untouched.
    void discard();

    // "cannot write <target>: <reason>" after a failure (a failed write of
    // the stream included).
    const std::string& error() const;
    // The reason alone ("No space left on device").
    const std::string& reason() const;

    // Replaces target with the bytes in one step; false with the reason
    // ("No space left on device") and the target as it was.
    static bool writeFile(const std::string& target, const void* data, std::size_t size, std::string* reason = nullptr);

    // The reason of the last file that failed on this thread, for callers
    // of writers that only say whether they succeeded; clear it first.
    static const std::string& lastFailureReason();
    static void clearLastFailure();

    // Removes the temporaries of killed writers from folder (see
    // AbandonedFile.h): never one whose process runs or whose lock is
    // held. Returns the files removed.
    static std::vector<std::string> removeAbandoned(const std::string& folder);

    // Whether a file can be written as target: its folder exists, is a
    // folder and is writable, and has at least neededBytes free (0: any).
    // False with the reason ("No space left on device", "No such file or
    // directory", "Permission denied").
    static bool checkFolder(const std::string& target, std::uint64_t neededBytes = 0, std::string* reason = nullptr);

    // A failure injected into the files whose target ends with suffix
    // (every file when empty) while it lives.
    struct Fault {
        std::string targetSuffix;
        // Fails once the file would hold more than this many bytes (0: at
        // the first write; path writers: at commit).
        std::uint64_t afterBytes = 0;
        // Fails at commit, after every byte was written.
        bool atCommit = false;
        // Kills the process instead of failing.
        bool kill = false;
    };
    class ScopedFault {
    public:
        explicit ScopedFault(const Fault& fault);
        ~ScopedFault();
        ScopedFault(const ScopedFault&) = delete;
        ScopedFault& operator=(const ScopedFault&) = delete;
    };

    // The cookie stream's sink (internal).
    struct Sink;

private:
    bool setFailure(int error);
    // The stream's first failure as the file's.
    void takeStreamFailure() const;
    void closeStreams();
    void releaseLock();

    std::string mTarget;
    std::string mPath;
    std::string mError;
    std::string mReason;
    int mFd;
    // Holds the temporary's lock past the close before the rename.
    int mLockFd;
    std::FILE* mFile;
    std::unique_ptr<Sink> mSink;
    std::unique_ptr<std::ostream> mStream;
    std::unique_ptr<std::streambuf> mStreamBuffer;
    bool mTemporary;
    bool mPrepared;
    bool mCommitted;
};

} // namespace VeskCore

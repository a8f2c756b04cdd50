/*
 * Drives AtomicOutputFile through real files in a throwaway folder and checks what is on disk
 * afterwards. The common path is to write an old target, open the writer, send bytes to its
 * temporary, then either commit or leave, and compare the target and the folder listing.
 * ScopedFault brings on a full disk or a kill at a chosen byte, so failures come at a known place.
 * Tests that need a dead writer fork a child and wait for it. The last test runs the same kind of
 * failure through CheckedOutput.
 */
#include "VeskCore/TestSupport.h"

#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskCore/InputOutput/CheckedOutput.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using VeskCore::AtomicOutputFile;

namespace {

// Process id plus a running number keeps folders apart both between test processes running at once
// and between tests of one process.
struct AtomicFolder {
    AtomicFolder()
    {
        path = fs::temp_directory_path() / ("vesk_atomic_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++));
        fs::create_directories(path);
    }
    ~AtomicFolder()
    {
        // The error_code overload reports failure without throwing, which a destructor must not
        // do.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    static int& counter()
    {
        static int n = 0;
        return n;
    }
    std::string file(const std::string& name) const { return (path / name).string(); }
    // Every name in the folder, sorted.
    std::string names() const
    {
        std::vector<std::string> all;
        for (const auto& entry : fs::directory_iterator(path))
            all.push_back(entry.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted before they are compared
        // as one string.
        std::sort(all.begin(), all.end());
        std::string joined;
        for (const std::string& n : all)
            joined += (joined.empty() ? "" : " ") + n;
        return joined;
    }
    fs::path path;
};

// A file that cannot be opened reads as an empty string, so comparing with kOld also catches a
// missing target.
std::string atomicBytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void atomicWriteFile(const std::string& path, const std::string& bytes)
{
    // The unnamed stream is destroyed at the end of the statement, so the bytes are flushed before
    // the caller looks at the file. An existing file is truncated first.
    std::ofstream(path, std::ios::binary) << bytes;
}

const std::string kOld = "the previous file\n";

} // namespace

TEST(AtomicOutputFile, CommitReplacesTheTargetAndLeavesNoTemporary)
{
    AtomicFolder folder;
    const std::string target = folder.file("out.txt");
    atomicWriteFile(target, kOld);
    ::chmod(target.c_str(), 0640);
    AtomicOutputFile out(target);
    ASSERT_TRUE(out.isOpen()) << out.error();
    EXPECT_NE(out.path(), target);
    // A sibling of the target lies in the same folder, so it can take the target's place by a
    // rename without copying between file systems.
    EXPECT_EQ(fs::path(out.path()).parent_path(), fs::path(target).parent_path());
    EXPECT_EQ(fs::path(out.path()).extension(), ".txt") << "writers that choose the format by the name";
    std::fputs("first ", out.file());
    // The C handle and the C++ stream feed the same temporary. The text expected after commit
    // needs both parts, in the order they were written.
    out.stream() << "second " << 42 << '\n';
    EXPECT_EQ(atomicBytesOf(target), kOld) << "the target is untouched until commit";
    ASSERT_TRUE(out.commit()) << out.error();
    EXPECT_EQ(atomicBytesOf(target), "first second 42\n");
    EXPECT_EQ(folder.names(), "out.txt");
    // The 0640 set on the old file must carry over to its replacement, whatever mode the temporary
    // was created with.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0640));
}

TEST(AtomicOutputFile, WhatIsNotCommittedLeavesThePreviousFileByteIdentical)
{
    AtomicFolder folder;
    const std::string target = folder.file("out.bin");
    // Larger than the 100000-byte limit used below, so that fault strikes partway through the
    // data.
    const std::string big(300000, 'x');
    struct Case {
        const char* name;
        // As used here, the values are a target name, a byte count, a flag for failing at commit
        // and a flag for killing the process.
        AtomicOutputFile::Fault fault;
        // True when the bytes go in through a separate stream opened on out.path(). The object
        // sees none of those writes, so commit has to bring the failure to light.
        bool byPath;
    };
    const Case cases[] = {
        {"at the first byte", {"out.bin", 0, false, false}, false},
        {"in the middle", {"out.bin", 100000, false, false}, false},
        {"at commit", {"out.bin", 0, true, false}, false},
        {"a path writer in the middle", {"out.bin", 100000, false, false}, true},
        {"a path writer at commit", {"out.bin", 0, true, false}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        atomicWriteFile(target, kOld);
        {
            // Declared before the writer and therefore destroyed after it, so the fault covers the
            // writer's whole life, cleanup included.
            AtomicOutputFile::ScopedFault fault(c.fault);
            AtomicOutputFile out(target);
            ASSERT_TRUE(out.isOpen());
            if (c.byPath)
                atomicWriteFile(out.path(), big);
            else
                out.write(big.data(), big.size());
            // The result of write is ignored on purpose: an earlier failure has to be remembered
            // and make commit return false.
            EXPECT_FALSE(out.commit());
            EXPECT_EQ(out.error(), "cannot write " + target + ": No space left on device");
            EXPECT_EQ(out.reason(), "No space left on device");
        }
        EXPECT_EQ(atomicBytesOf(target), kOld);
        // The writer has gone out of scope by now, so a lone out.bin shows that its destructor
        // removed the temporary.
        EXPECT_EQ(folder.names(), "out.bin");
    }
    // Another target's writes are not touched by the fault.
    {
        AtomicOutputFile::ScopedFault fault({"other.bin", 0, false, false});
        AtomicOutputFile out(target);
        out.write(big.data(), big.size());
        EXPECT_TRUE(out.commit()) << out.error();
    }
    EXPECT_EQ(atomicBytesOf(target), big);
    // Not committed: an exception, a writer's own failure.
    atomicWriteFile(target, kOld);
    // Unwinding destroys the writer without a commit, which must count as giving up, not as
    // finishing.
    try {
        AtomicOutputFile out(target);
        out.write(big.data(), big.size());
        throw std::runtime_error("the writer stopped");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(atomicBytesOf(target), kOld);
    {
        AtomicOutputFile out(target);
        out.write(big.data(), big.size());
        // All bytes were written well, yet the caller's own verdict blocks the commit and becomes
        // the reason in the message.
        out.fail("the mesh has no faces");
        EXPECT_FALSE(out.commit());
        EXPECT_EQ(out.error(), "cannot write " + target + ": the mesh has no faces");
    }
    EXPECT_EQ(atomicBytesOf(target), kOld);
    EXPECT_EQ(folder.names(), "out.bin");
}

TEST(AtomicOutputFile, AKillMidWriteLeavesThePreviousFile)
{
    AtomicFolder folder;
    const std::string target = folder.file("out.bin");
    atomicWriteFile(target, kOld);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child has to die by the signal, since reaching _exit(0) would make WIFSIGNALED false.
    // Neither way out runs destructors, so the child's copy of the folder object cannot delete the
    // directory the parent still checks.
    if (child == 0) {
        AtomicOutputFile::ScopedFault fault({"", 1000, false, true});
        AtomicOutputFile out(target);
        const std::string big(5000, 'y');
        // With a limit of 1000, the kill falls inside this 5000-byte write and before commit.
        out.write(big.data(), big.size());
        out.commit();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(atomicBytesOf(target), kOld);
}

TEST(AtomicOutputFile, OnlyTheTemporariesOfGoneWritersAreRemoved)
{
    AtomicFolder folder;
    const std::string target = folder.file("out.bin");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AtomicOutputFile::ScopedFault fault({"", 10, false, true});
        AtomicOutputFile out(target);
        // Sixteen bytes against a limit of 10: the child dies with its temporary still in the
        // folder.
        out.write("0123456789abcdef", 16);
        out.commit();
        ::_exit(0);
    }
    int status = 0;
    // Waiting also reaps the child. Until then a killed process stays as a zombie and its id still
    // exists.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // The temporary's name carries its writer's process id, which is how the leftover is found
    // here.
    const std::string dead = std::to_string(child);
    std::string left;
    for (const auto& entry : fs::directory_iterator(folder.path))
        if (entry.path().filename().string().rfind(".out.tmp-" + dead + "-", 0) == 0)
            left = entry.path().string();
    ASSERT_FALSE(left.empty()) << folder.names();
    // A writer of this process, prepared (its descriptor closed); a gone
    // writer's name whose lock someone holds; names of the user's.
    AtomicOutputFile live(folder.file("live.bin"));
    ASSERT_TRUE(live.write("x", 1) && live.prepare());
    const std::string locked = folder.file(".held.tmp-" + dead + "-3-1f.bin");
    atomicWriteFile(locked, "x");
    // The lock belongs to this open descriptor and lasts until it is closed, so the descriptor
    // stays open across the sweep. A read-only descriptor is enough for an exclusive flock.
    const int holder = ::open(locked.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    std::vector<std::string> kept{live.path(), locked};
    // Near misses of the naming pattern: a word where the numbers belong, no leading dot, and a
    // last field that is not hexadecimal.
    for (const std::string& name : {".notes.tmp-" + dead + "-draft.txt", "notes.tmp-" + dead + "-0-ab.txt",
                                    ".notes.tmp-" + dead + "-0-xyz.txt"}) {
        kept.push_back(folder.file(name));
        atomicWriteFile(kept.back(), "mine");
    }
    // Exactly one path may be removed and reported. The live, locked and user files all have to
    // survive.
    EXPECT_EQ(AtomicOutputFile::removeAbandoned(folder.path.string()), std::vector<std::string>{left});
    EXPECT_FALSE(fs::exists(left));
    for (const std::string& file : kept)
        EXPECT_TRUE(fs::exists(file)) << file;
    ::close(holder);
    // The sweep must leave a prepared writer able to finish.
    EXPECT_TRUE(live.commit());
}

TEST(AtomicOutputFile, RefusesWithTheSystemsReason)
{
    AtomicFolder folder;
    AtomicOutputFile missing(folder.file("nowhere/out.txt"));
    EXPECT_FALSE(missing.isOpen());
    EXPECT_EQ(missing.error(), "cannot write " + folder.file("nowhere/out.txt") + ": No such file or directory");
    EXPECT_FALSE(missing.commit());
    std::string reason;
    // The argument is the path of the file to be written, not of its folder, and the number is the
    // space needed in bytes.
    EXPECT_FALSE(AtomicOutputFile::checkFolder(folder.file("nowhere/out.txt"), 0, &reason));
    EXPECT_EQ(reason, "No such file or directory");
    EXPECT_TRUE(AtomicOutputFile::checkFolder(folder.file("out.txt"), 1, &reason)) << reason;
    // 2^62 - 1 bytes, far beyond the free space, while the single byte asked for above fits.
    EXPECT_FALSE(AtomicOutputFile::checkFolder(folder.file("out.txt"), ~0ull >> 2, &reason));
    EXPECT_EQ(reason, "No space left on device");
    atomicWriteFile(folder.file("plain"), "x");
    // Here the parent exists but is a regular file, which gives a different system error from a
    // missing one.
    EXPECT_FALSE(AtomicOutputFile::checkFolder(folder.file("plain/out.txt"), 0, &reason));
    EXPECT_EQ(reason, "Not a directory");
    // A device is written in place and left alone.
    if (fs::is_character_file("/dev/full")) {
        AtomicOutputFile full("/dev/full");
        ASSERT_TRUE(full.isOpen()) << full.error();
        const std::string bytes(100000, 'z');
        // The device answers writes with a full-disk error, so this needs no injected fault.
        full.write(bytes.data(), bytes.size());
        EXPECT_FALSE(full.commit());
        EXPECT_EQ(full.reason(), "No space left on device");
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
}

TEST(CheckedOutput, AFailedWriteKeepsThePreviousFileAndSaysWhy)
{
    AtomicFolder folder;
    const std::string target = folder.file("mesh.ply");
    atomicWriteFile(target, kOld);
    {
        AtomicOutputFile::ScopedFault fault({"mesh.ply", 1 << 20, false, false});
        VeskCore::CheckedOutput out;
        ASSERT_TRUE(out.open(target));
        // A line such as 0.000 takes six bytes, so 400000 lines go well past the limit of 1048576
        // bytes and the fault strikes inside the loop. The loop checks nothing, so finish has to
        // report it.
        for (int i = 0; i < 400000; ++i) {
            out.fixed(i * 0.5, 3);
            out.ch('\n');
        }
        EXPECT_FALSE(out.finish());
        EXPECT_EQ(out.error(), "cannot write " + target + ": No space left on device");
    }
    EXPECT_EQ(atomicBytesOf(target), kOld);
    EXPECT_EQ(folder.names(), "mesh.ply");
    // With the fault gone, a new writer replaces the same target, so the failed attempt left
    // nothing in the way.
    VeskCore::CheckedOutput out;
    ASSERT_TRUE(out.open(target));
    out.text("done\n");
    ASSERT_TRUE(out.finish());
    EXPECT_EQ(atomicBytesOf(target), "done\n");
}

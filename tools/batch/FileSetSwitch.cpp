/*
 * Switches a group of files in one folder so that an interruption at any step can be undone or
 * completed from what is on disk. add() and remove() only queue names; commit() orders them with
 * steps(), links the old files into the previous folder, writes the journal, then renames and
 * unlinks. Inode numbers tie the phases together: a target carrying the number noted for its
 * source has been switched. rollBack() relies on that comparison both after a failed step and when
 * recover() replays a journal in a later process. Folder syncs between the phases keep the journal
 * on disk for as long as it may be needed.
 */
#include "FileSetSwitch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "VeskCore/InputOutput/AtomicOutputFile.h"

namespace {

// A journal's lines: "<inode> <kind> <name>", kind 0 a new file, 1 a new
// file over a previous one, 2 a previous file that goes; version 1 has no
// kind 2.
const char kJournalHeader[] = "file set switch 2";
const char kJournalHeaderVersion1[] = "file set switch 1";

// The hook is one static shared by every FileSetSwitch; returning a reference lets setStepFault()
// assign through it.
FileSetSwitch::StepFault& stepFault()
{
    static FileSetSwitch::StepFault fault = nullptr;
    return fault;
}

bool faultAt(std::size_t step)
{
    if (!stepFault() || !stepFault()(step))
        return false;
    // Sets errno as a real I/O error would, so systemReason() words an injected failure the same
    // way.
    errno = EIO;
    return true;
}

unsigned long long inodeOf(const std::string& path)
{
    // stat() follows symbolic links, and 0 stands for a file that cannot be read, which commit()
    // refuses to switch.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<unsigned long long>(info.st_ino) : 0ULL;
}

bool exists(const std::string& path)
{
    // lstat() also counts a dangling symbolic link as existing, since its name is still taken.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

void syncFolder(const std::string& folder)
{
    // Syncing the directory itself makes renames and unlinks in it durable. This is best effort: a
    // folder that cannot be opened is passed over.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

std::string systemReason()
{
    return std::strerror(errno != 0 ? errno : EIO);
}

} // namespace

void FileSetSwitch::setStepFault(StepFault fault)
{
    stepFault() = fault;
}

FileSetSwitch::FileSetSwitch(const std::string& folder, const std::string& name) : mFolder(folder), mName(name) {}

std::string FileSetSwitch::journalPath() const
{
    return mFolder + "/." + mName + ".switch";
}

std::string FileSetSwitch::previousFolder() const
{
    return mFolder + "/." + mName + ".previous";
}

void FileSetSwitch::add(const std::string& source, const std::string& name)
{
    Entry entry;
    entry.source = source;
    entry.name = name;
    mEntries.push_back(entry);
}

void FileSetSwitch::remove(const std::string& name)
{
    mRemovals.push_back(name);
}

std::vector<FileSetSwitch::Entry> FileSetSwitch::steps() const
{
    // Needs at least one added file, which commit() checks first. Adding a and c and removing b
    // gives a, b, c.
    std::vector<Entry> entries(mEntries.begin(), mEntries.end() - 1);
    for (const std::string& name : mRemovals) {
        bool added = false;
        for (const Entry& entry : mEntries)
            added = added || entry.name == name;
        // A name that is also added is simply replaced, and an absent one has nothing to keep or
        // unlink.
        if (added || !exists(target(name)))
            continue;
        Entry entry;
        entry.name = name;
        entry.removal = true;
        entries.push_back(entry);
    }
    entries.push_back(mEntries.back());
    return entries;
}

void FileSetSwitch::removeLeftovers()
{
    // The error_code overload keeps remove_all() from throwing; a folder that survives makes the
    // mkdir() in commit() fail.
    std::error_code ignored;
    std::filesystem::remove_all(previousFolder(), ignored);
}

// Judges each entry by what is in the folder, not by a step count, so entries never reached are
// skipped and a repeated run does no harm.
bool FileSetSwitch::rollBack(const std::vector<Entry>& entries, std::string& why)
{
    bool whole = true;
    for (const Entry& entry : entries) {
        const std::string file = target(entry.name);
        const std::string kept = previousFolder() + "/" + entry.name;
        bool back = true;
        if (entry.removal) {
            // Only a file that was removed comes back.
            if (exists(file))
                continue;
            back = std::rename(kept.c_str(), file.c_str()) == 0;
        } else {
            // Only a file that was switched is the new one.
            if (entry.inode == 0 || inodeOf(file) != entry.inode)
                continue;
            // Renaming the kept link replaces the new file in one step; with no previous file,
            // undoing means deleting the new one.
            back = entry.hadPrevious ? std::rename(kept.c_str(), file.c_str()) == 0 : ::unlink(file.c_str()) == 0;
        }
        // Only the first failure is reported, but the loop goes on to restore as many files as it
        // can.
        if (!back && whole) {
            why = "cannot put back the previous " + file + ": " + systemReason();
            whole = false;
        }
    }
    syncFolder(mFolder);
    return whole;
}

std::string FileSetSwitch::recover()
{
    const std::string journal = journalPath();
    if (!exists(journal)) {
        // Without a journal no switch is half done: what is left of the
        // previous files goes.
        if (!exists(previousFolder()))
            return std::string();
        removeLeftovers();
        return "removed the previous files of an earlier switch, " + previousFolder();
    }
    std::ifstream in(journal);
    std::string line;
    std::vector<Entry> entries;
    bool readable = std::getline(in, line) && (line == kJournalHeader || line == kJournalHeaderVersion1);
    while (readable && std::getline(in, line)) {
        std::istringstream fields(line);
        Entry entry;
        int kind = 0;
        // get() consumes the single separating space, so getline() keeps names containing spaces
        // whole. A slash is refused because the name must stay inside the folder.
        if (!(fields >> entry.inode >> kind) || kind < 0 || kind > 2 || fields.get() != ' ' ||
            !std::getline(fields, entry.name) || entry.name.empty() || entry.name.find('/') != std::string::npos) {
            readable = false;
            break;
        }
        entry.hadPrevious = kind != 0;
        entry.removal = kind == 2;
        entries.push_back(entry);
    }
    // The last line must be a new file, because its rename decides between finishing and rolling
    // back.
    if (!readable || entries.empty() || entries.back().removal)
        return "cannot read the journal " + journal + " of an interrupted switch; the files are left as they are";
    std::string message;
    // The last rename runs after all other steps, so its inode in place proves they were done.
    // Killed after step 2 of a, b, c, the target c still has its old inode and the set is rolled
    // back.
    if (inodeOf(target(entries.back().name)) == entries.back().inode) {
        // The removals came before the last rename.
        for (const Entry& entry : entries)
            if (entry.removal && inodeOf(target(entry.name)) == entry.inode)
                ::unlink(target(entry.name).c_str());
        message = "finished the switch of the files of an interrupted run (" + journal + ")";
    } else {
        std::string why;
        if (!rollBack(entries, why))
            return why + "; the journal " + journal + " and the folder " + previousFolder() + " are kept";
        message = "put back the previous files of an interrupted run (" + journal + ")";
    }
    ::unlink(journal.c_str());
    // The journal's removal is synced before the previous files go; otherwise a crash could bring
    // back a journal whose kept files are gone.
    syncFolder(mFolder);
    removeLeftovers();
    return message;
}

bool FileSetSwitch::commit()
{
    mError.clear();
    // Stays true for failures before the first step, when no target has been touched.
    mRestored = true;
    mRemoved.clear();
    if (mEntries.empty())
        return true;
    if (exists(journalPath()))
        recover();
    removeLeftovers();
    // The previous files are kept by a second name each.
    const std::string previous = previousFolder();
    if (::mkdir(previous.c_str(), 0700) != 0) {
        mError = "cannot create the folder " + previous + ": " + systemReason();
        return false;
    }
    std::vector<Entry> entries = steps();
    for (Entry& entry : entries) {
        const std::string file = target(entry.name);
        entry.hadPrevious = exists(file);
        // A hard link leaves the target in place while keeping its old content reachable after the
        // rename. link() never overwrites, so an existing file queued twice fails here.
        if (entry.hadPrevious && ::link(file.c_str(), (previous + "/" + entry.name).c_str()) != 0) {
            mError = "cannot keep the previous " + file + ": " + systemReason();
            removeLeftovers();
            return false;
        }
        // A rename within a file system keeps the inode, so the source's number identifies the
        // target afterwards.
        entry.inode = inodeOf(entry.removal ? file : entry.source);
        if (entry.inode == 0) {
            mError = "cannot read " + (entry.removal ? file : entry.source) + ": " + systemReason();
            removeLeftovers();
            return false;
        }
    }
    // The links must be durable before a journal exists that relies on them for rolling back.
    syncFolder(previous);
    // A new job.cvn with inode 812 over an existing one becomes the line "812 1 job.cvn".
    std::string journal = std::string(kJournalHeader) + "\n";
    for (const Entry& entry : entries)
        journal += std::to_string(entry.inode) + (entry.removal ? " 2 " : entry.hadPrevious ? " 1 " : " 0 ") +
                   entry.name + "\n";
    std::string reason;
    if (!VeskCore::AtomicOutputFile::writeFile(journalPath(), journal.data(), journal.size(), &reason)) {
        mError = "cannot write " + journalPath() + ": " + reason;
        removeLeftovers();
        return false;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        const std::string file = target(entry.name);
        // Cleared so that a stale error is not reported for this step.
        errno = 0;
        // An injected fault short-circuits the real operation, leaving this step's file untouched.
        const bool done = !faultAt(i + 1) && (entry.removal ? ::unlink(file.c_str()) == 0
                                                            : std::rename(entry.source.c_str(), file.c_str()) == 0);
        if (!done) {
            mError = (entry.removal ? "cannot remove " : "cannot replace ") + file + ": " + systemReason();
            std::string why;
            mRestored = rollBack(entries, why);
            if (!mRestored) {
                // The journal and the previous files stay for the next run.
                mError += "; " + why;
                return false;
            }
            ::unlink(journalPath().c_str());
            syncFolder(mFolder);
            removeLeftovers();
            return false;
        }
    }
    // The renames must reach the disk before the journal goes, or a crash could leave a mixed set
    // with nothing to repair it from.
    syncFolder(mFolder);
    // Every file is the new one; the journal's removal completes the
    // switch (a run that still finds it finishes it).
    errno = 0;
    // With three entries this is step 4. A fault here only leaves the journal behind, and commit()
    // still succeeds.
    if (!faultAt(entries.size() + 1))
        ::unlink(journalPath().c_str());
    syncFolder(mFolder);
    removeLeftovers();
    for (const Entry& entry : entries)
        if (entry.removal)
            mRemoved.push_back(entry.name);
    return true;
}

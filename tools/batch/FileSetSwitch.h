#pragma once
// Replaces a set of files in one folder (a job's exports and its project)
// as one switch: after commit() either every file is the new one or every
// file is as it was. Each previous file is first hard-linked into a hidden
// folder beside the set, then a journal naming the new files is written
// (synced, renamed into place), and the new files are renamed over their
// targets, the last one (the project) last; removing the journal completes
// the switch. A file of the previous set that the new one does not have
// (remove()) is kept with the previous files and removed before the last
// rename. A step that fails puts the previous files back. A run that finds
// a journal (its predecessor was killed during the switch) finishes it when
// the last file was already renamed and rolls it back otherwise.
//
//   FileSetSwitch change(folder, "job.cvn");
//   change.recover();                       // what a killed run left
//   change.add(staging + "/job-sparse.ply", "job-sparse.ply");
//   change.remove("job-dense.ply");         // not in the new set
//   change.add(folder + "/job.partial.cvn", "job.cvn");
//   if (!change.commit()) ... change.error(), change.restored()
//
// Tests inject a failure of the k-th step (the renames but the last, the
// removals, the last rename, then the journal's removal) with setStepFault: the step fails with an I/O error when the
// hook returns true (a hook may also end the process there).
#include <cstddef>
#include <string>
#include <vector>

class FileSetSwitch {
public:
    // name: the set's own name (the project's file name), which the journal
    // and the folder of the previous files carry.
    FileSetSwitch(const std::string& folder, const std::string& name);

    // Finishes or rolls back a switch that a killed run left, and removes
    // what is left of earlier switches. Returns what it did, for the log
    // (empty when there was nothing).
    std::string recover();

    // A new file and the name it takes in the folder; the last one added
    // is switched last.
    void add(const std::string& source, const std::string& name);
    // A file of the folder that the new set does not have: gone once the
    // set is switched, back when it is rolled back (nothing when there is
    // no such file).
    void remove(const std::string& name);
    // The files remove() took away in the last commit().
    const std::vector<std::string>& removed() const { return mRemoved; }

    // Switches the set; false with error() when it could not, the previous
    // files then in place (restored() false when one could not be put
    // back: error() says which).
    bool commit();
    const std::string& error() const { return mError; }
    bool restored() const { return mRestored; }

    // Called before each step k (from 1) of every commit; true fails the
    // step. Only test builds set one.
    using StepFault = bool (*)(std::size_t step);
    static void setStepFault(StepFault fault);

    // "<folder>/.<name>.switch" and "<folder>/.<name>.previous".
    std::string journalPath() const;
    std::string previousFolder() const;

private:
    struct Entry {
        std::string source;
        std::string name;
        unsigned long long inode = 0;
        bool hadPrevious = false;
        // A file of the previous set that goes (no source).
        bool removal = false;
    };
    std::string target(const std::string& name) const { return mFolder + "/" + name; }
    // Puts the previous file back wherever an entry's new file is in
    // place; false with why when one could not be.
    bool rollBack(const std::vector<Entry>& entries, std::string& why);
    void removeLeftovers();
    // The entries in the order of the switch's steps: the new files but
    // the last, the removals, the last new file.
    std::vector<Entry> steps() const;

    std::string mFolder;
    std::string mName;
    std::vector<Entry> mEntries;
    std::vector<std::string> mRemovals;
    std::vector<std::string> mRemoved;
    std::string mError;
    bool mRestored = true;
};

#pragma once
// The file a project save writes before it renames it over the project:
// "<project>.saving-<unique>", created exclusively, so that two saves of
// one project at once never share it, and locked (flock) before it has its
// name until the save has ended, so that what a killed save left can be
// told from a save that runs now.
//
//   SavingFile saving(target);
//   if (!saving.isOpen()) ... saving.error()
//   write(saving.fd()) ... rename(saving.path(), target)
//
// interruptedSaves(target) lists what killed saves left: every unlocked
// "<project>.saving-<unique>", and "<project>.saving", the fixed name
// older versions wrote.
#include <string>
#include <vector>

class SavingFile {
public:
    explicit SavingFile(const std::string& target);
    // Closes the descriptors (the lock last); the file itself stays.
    ~SavingFile();
    SavingFile(const SavingFile&) = delete;
    SavingFile& operator=(const SavingFile&) = delete;

    bool isOpen() const { return mFd >= 0; }
    // The descriptor to write (the caller may close it: the lock is held
    // by another one).
    int fd() const { return mFd; }
    // Hands the write descriptor over to the caller, who closes it.
    int release();
    const std::string& path() const { return mPath; }
    // errno of the failed creation.
    int error() const { return mError; }

    // The files killed saves of target left, the oldest first; a file
    // whose save runs now is not among them.
    static std::vector<std::string> interruptedSaves(const std::string& target);

private:
    std::string mPath;
    int mFd = -1;
    int mLockFd = -1;
    int mError = 0;
};

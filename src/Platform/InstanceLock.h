#pragma once
// Tells running instances apart: each instance holds an exclusive advisory
// lock (flock) on a file in its own folder for as long as it runs. Another
// process (or another lock object in the same process) sees the lock as
// held until the holder releases it, exits or crashes. The descriptor is
// closed on exec, except by the crash handler, whose report keeps the lock.
#include <string>

namespace Platform {

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Creates the file when missing and locks it; false when it cannot be
    // opened or another holder has it.
    bool acquire(const std::string& path);
    void release();
    bool isHeld() const { return mFd >= 0; }
    const std::string& path() const { return mPath; }
    int descriptor() const { return mFd; }

    // Whether some holder has the lock on the file now. A missing file is
    // not held.
    static bool isLocked(const std::string& path);

private:
    int mFd = -1;
    std::string mPath;
};

} // namespace Platform

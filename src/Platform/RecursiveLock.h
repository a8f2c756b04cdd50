#pragma once
// Recursive lock owned by one thread at a time; nested locks by the owner
// succeed at once and ownership is counted.

namespace Platform {

class RecursiveLock {
public:
    RecursiveLock();
    ~RecursiveLock();
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;

    // False when the lock could not be created.
    bool isValid() const { return mImpl != nullptr; }
    void lock();
    void unlock();

private:
    struct Impl;
    Impl* mImpl;
};

} // namespace Platform

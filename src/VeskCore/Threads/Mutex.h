#pragma once
// The core library's recursive lock, locked and unlocked by explicit calls.

namespace Platform {
class RecursiveLock;
}

namespace VeskCore {

class Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock();
    void unlock();

private:
    Platform::RecursiveLock* mCriticalSection;
};

// Scoped lock over a Mutex.
class MutexLocker {
public:
    explicit MutexLocker(Mutex& m) : mMutex(m) { mMutex.lock(); }
    ~MutexLocker() { mMutex.unlock(); }
    MutexLocker(const MutexLocker&) = delete;
    MutexLocker& operator=(const MutexLocker&) = delete;

private:
    Mutex& mMutex;
};

} // namespace VeskCore

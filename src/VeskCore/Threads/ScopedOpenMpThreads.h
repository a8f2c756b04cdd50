#pragma once
// Sets the calling thread's OpenMP thread count for later parallel regions
// and puts the previous count back when it goes. For work that runs on a
// pooled thread: the count is per thread, and the pool hands the thread on
// to unrelated tasks afterwards.
namespace VeskCore {
namespace Threads {

class ScopedOpenMpThreads {
public:
    explicit ScopedOpenMpThreads(int count);
    ~ScopedOpenMpThreads();
    ScopedOpenMpThreads(const ScopedOpenMpThreads&) = delete;
    ScopedOpenMpThreads& operator=(const ScopedOpenMpThreads&) = delete;

private:
    int mPrevious;
};

} // namespace Threads
} // namespace VeskCore

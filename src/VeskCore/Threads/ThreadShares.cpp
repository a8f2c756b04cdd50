/*
 * Splits a thread budget over parallel runs and hands on the share of each run that finishes.
 * Shares are atomics, so share() reads without the lock, while mMutex keeps two finishing runs
 * from redistributing at once.
 */
#include "VeskCore/Threads/ThreadShares.h"

#include <algorithm>

#include "VeskCore/Assert.h"

namespace VeskCore {
namespace Threads {

ThreadShares::ThreadShares(int runs, int budget)
    : mRuns(runs), mShares(new std::atomic<int>[static_cast<std::size_t>(std::max(runs, 0))]),
      mRunning(static_cast<std::size_t>(std::max(runs, 0)), 1)
{
    VESK_THROW_CHECK(runs >= 1, "A thread budget needs at least one run.");
    const int threads = std::max(budget, runs);
    // Budget 8 over 3 runs: 8 / 3 = 2 with remainder 2, so the shares are 3, 3, 2.
    for (int k = 0; k < runs; ++k)
        mShares[static_cast<std::size_t>(k)].store(threads / runs + (k < threads % runs ? 1 : 0));
}

int ThreadShares::share(int run) const
{
    VESK_THROW_CHECK(run >= 0 && run < mRuns, "No run %d of %d.", run, mRuns);
    return mShares[static_cast<std::size_t>(run)].load(std::memory_order_relaxed);
}

void ThreadShares::finish(int run)
{
    VESK_THROW_CHECK(run >= 0 && run < mRuns, "No run %d of %d.", run, mRuns);
    std::lock_guard<std::mutex> lock(mMutex);
    const std::size_t r = static_cast<std::size_t>(run);
    if (!mRunning[r])
        return;
    mRunning[r] = 0;
    int spare = mShares[r].exchange(0);
    // From 3, 3, 2, finishing run 0 frees 3 threads: run 2, then run 1 (the lower index wins a
    // tie), then run 2, giving 0, 4, 4.
    while (spare > 0) {
        int fewest = -1;
        for (int k = 0; k < mRuns; ++k)
            if (mRunning[static_cast<std::size_t>(k)] &&
                (fewest < 0 || mShares[static_cast<std::size_t>(k)].load() < mShares[static_cast<std::size_t>(fewest)].load()))
                fewest = k;
        if (fewest < 0)
            break;
        mShares[static_cast<std::size_t>(fewest)].fetch_add(1);
        --spare;
    }
}

} // namespace Threads
} // namespace VeskCore

#pragma once
// One thread budget shared by runs that go side by side, each on a thread of
// its own: every run starts with its share (the budget split evenly, the
// remainder to the first runs), and the threads of a finished run go to the
// runs still going, one at a time to the one with the fewest. A run reads
// its share where its work may change its thread count (between steps) and
// calls finish once at its end. Any thread.
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace VeskCore {
namespace Threads {

class ThreadShares {
public:
    // runs >= 1; a budget below runs gives every run one thread.
    ThreadShares(int runs, int budget);
    ThreadShares(const ThreadShares&) = delete;
    ThreadShares& operator=(const ThreadShares&) = delete;

    int runs() const { return mRuns; }
    // The run's current share, at least 1 until it finishes (0 after).
    int share(int run) const;
    // The run is done: its threads go to the others. A second call is
    // ignored.
    void finish(int run);

private:
    int mRuns;
    std::unique_ptr<std::atomic<int>[]> mShares;
    std::vector<char> mRunning;
    std::mutex mMutex;
};

} // namespace Threads
} // namespace VeskCore

/*
 * Runs a function for the indices 0 to count - 1, one pool worker per index, or directly on the
 * calling thread when there is just one.
 */
#include "MarkerDetector/MarkerParallel.h"

#include <memory>
#include <vector>

#include "VeskCore/Threads/WorkerThread.h"
#include "VeskCore/Threads/WorkerThreadPool.h"

namespace {
class IndexWorker : public VeskCore::WorkerThread {
public:
    IndexWorker(const std::function<void(int)>& fn, int index) : mFn(fn), mIndex(index) {}
    void run() override { mFn(mIndex); }

private:
    // A reference, not a copy: the caller's function must outlive the worker.
    const std::function<void(int)>& mFn;
    int mIndex;
};
} // namespace

namespace MarkerParallel {
void run(int count, const std::function<void(int)>& fn)
{
    if (count <= 0)
        return;
    if (count == 1) {
        fn(0);
        return;
    }
    std::vector<std::unique_ptr<IndexWorker>> workers;
    workers.reserve(static_cast<std::size_t>(count));
    // Declared after workers, so it is destroyed before the objects whose raw pointers it was
    // given.
    VeskCore::WorkerThreadPool pool(VeskCore::WorkerThreadPool::Schedule::Dynamic);
    for (int i = 0; i < count; ++i) {
        workers.push_back(std::make_unique<IndexWorker>(fn, i));
        pool.add(workers.back().get());
    }
    pool.run();
}
} // namespace MarkerParallel

// Cost per job of the hybrid scheduler: 10,000 trivial jobs on 8 CPU
// devices, beside a plain pool of 8 std::threads with one locked queue doing
// the same work. The counter "us_per_job" is wall time per job.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Cuda/HybridPool.h"
#include "Cuda/HybridWorker.h"

namespace {

constexpr int kJobs = 10000;
constexpr int kDevices = 8;

// A shared total gives the jobs a visible effect. Relaxed order is enough because no other data
// depends on it.
std::atomic<long> gSink{0};

void trivialWork(int i)
{
    gSink.fetch_add(i, std::memory_order_relaxed);
}

class TrivialWorker : public Cuda::HybridWorker {
public:
    explicit TrivialWorker(int i) : mI(i) {}
    unsigned run() override
    {
        trivialWork(mI);
        return 0;
    }

private:
    int mI;
};

void perJob(benchmark::State& state)
{
    // The rate is jobs in millions per second, and inverting it gives microseconds per job: 5 ms
    // per iteration is 0.01 / 0.005 = 2, shown as 0.5.
    state.counters["us_per_job"] =
        benchmark::Counter(kJobs * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_HybridPool(benchmark::State& state)
{
    Cuda::HybridPool pool;
    for (int i = 0; i < kDevices; ++i)
        pool.addCpuDevice(); // -1 .. -8 work, -9 is reserved
    // The pool receives raw pointers, so this vector keeps the jobs alive; the same objects are
    // pushed again in each iteration.
    std::vector<std::unique_ptr<TrivialWorker>> workers;
    for (int i = 0; i < kJobs; ++i)
        workers.emplace_back(new TrivialWorker(i));
    for (auto _ : state) {
        for (auto& w : workers)
            pool.pushTask(w.get());
        pool.run();
    }
    if (!pool.allJobsDone())
        state.SkipWithError("not every job ran");
    perJob(state);
}

// A fixed set of threads taking jobs from one locked queue.
class PlainPool {
public:
    // Threads start in the body, when the lock, queue and flags already exist. Starting them in
    // the initializer of mThreads, the first member, would let loop() use unbuilt members.
    explicit PlainPool(int threads)
    {
        for (int i = 0; i < threads; ++i)
            mThreads.emplace_back([this] { loop(); });
    }
    ~PlainPool()
    {
        {
            // The lock must be released before the joins, since workers need it to wake and leave.
            std::lock_guard<std::mutex> lock(mLock);
            mStop = true;
        }
        mWork.notify_all();
        for (auto& t : mThreads)
            t.join();
    }
    void push(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> lock(mLock);
            mQueue.push_back(std::move(job));
            // Counted under the same lock as the push, so wait() cannot see zero while a job is
            // queued.
            ++mOpen;
        }
        mWork.notify_one();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(mLock);
        mDone.wait(lock, [this] { return mOpen == 0; });
    }

private:
    void loop()
    {
        std::unique_lock<std::mutex> lock(mLock);
        for (;;) {
            mWork.wait(lock, [this] { return mStop || !mQueue.empty(); });
            // Awake with an empty queue means stop; jobs still queued are finished first.
            if (mQueue.empty())
                return;
            std::function<void()> job = std::move(mQueue.front());
            mQueue.pop_front();
            // Unlocked while the job runs, or the threads would work one at a time.
            lock.unlock();
            job();
            lock.lock();
            // Lowered after the job, not when it is taken, so wait() also covers running jobs.
            if (--mOpen == 0)
                mDone.notify_all();
        }
    }

    std::vector<std::thread> mThreads;
    std::mutex mLock;
    std::condition_variable mWork, mDone;
    std::deque<std::function<void()>> mQueue;
    int mOpen = 0;
    bool mStop = false;
};

void BM_PlainThreadPool(benchmark::State& state)
{
    PlainPool pool(kDevices);
    for (auto _ : state) {
        for (int i = 0; i < kJobs; ++i)
            pool.push([i] { trivialWork(i); });
        pool.wait();
    }
    perJob(state);
}

} // namespace

// Wall time is used because the jobs run on other threads, which the main thread's CPU time would
// miss.
BENCHMARK(BM_HybridPool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainThreadPool)->Unit(benchmark::kMillisecond)->UseRealTime();

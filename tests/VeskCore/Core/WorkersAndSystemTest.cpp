/*
 * Exercises the worker pool, the system helpers, the box transform and the random generator. The
 * pool tests hand out bands of one array: each worker adds up its own half-open range and writes
 * the sum to a slot no other worker touches, so the results need no lock. Ticks and deletions go
 * through atomic counters, whichever thread a worker runs on. Together the slots and counters show
 * which workers ran and which were deleted.
 */
#include "TestSupport.h"

#include "VeskCore/ProgressBar.h"
#include "VeskCore/Random.h"
#include "VeskCore/SystemUtils.h"
#include "VeskCore/Threads/WorkerThread.h"
#include "VeskCore/Threads/WorkerThreadPool.h"

#include "Platform/SystemInfo.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <thread>

using VeskTest::CapturingListener;

namespace {

// Counts update() calls as finished ticks. The counter is atomic so that ticks arriving from
// several threads are not lost; the plain fields are meant to be set outside the run.
class CountingProgress : public VeskCore::ProgressBar {
public:
    void start(const char*, bool withGlobal, bool) override { global = withGlobal; }
    void finish() override {}
    void resetTicks(unsigned int t, const char*) override
    {
        ticks = t;
        done = 0;
    }
    void resetGlobalTicks(unsigned int, const char*) override {}
    void update(const char*) override { ++done; }
    void updateGlobal(const char*) override {}
    std::atomic<unsigned> done{0};
    unsigned ticks = 0;
    bool global = false;
};

// Sums a band of a shared array and reports one tick.
class BandWorker : public VeskCore::WorkerThread {
public:
    // The worker keeps references and pointers only, so the data, the output slot and the counters
    // must outlive it. progress and deaths may be null and are then skipped.
    BandWorker(const std::vector<int>& data, std::size_t begin, std::size_t end, long* out,
               VeskCore::ProgressBar* progress, std::atomic<int>* deaths)
        : mData(data), mBegin(begin), mEnd(end), mOut(out), mProgress(progress), mDeaths(deaths)
    {
    }
    // Counting in the destructor lets a test see how many workers the pool deleted itself.
    ~BandWorker() override
    {
        if (mDeaths)
            ++*mDeaths;
    }
    void run() override
    {
        // The sum is built locally and stored once at the end, so a worker that never ran leaves
        // the caller's initial value in the slot.
        long sum = 0;
        for (std::size_t i = mBegin; i < mEnd; ++i)
            sum += mData[i];
        *mOut = sum;
        if (mProgress)
            mProgress->update("");
    }

private:
    const std::vector<int>& mData;
    std::size_t mBegin, mEnd;
    long* mOut;
    VeskCore::ProgressBar* mProgress;
    std::atomic<int>* mDeaths;
};

class ThrowingWorker : public VeskCore::WorkerThread {
public:
    void run() override { throw std::runtime_error("band failed"); }
};

} // namespace

TEST(WorkerThreadPool, RunsEveryWorkerOnceAndDeletesTheAutoDeleteOnes)
{
    std::vector<int> data(10000);
    // The values cycle through 0 to 6: 1428 full cycles of 21 plus 0+1+2+3 give a total of 29994.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<int>(i % 7);
    for (int mode : {0, 1}) {
        CountingProgress progress;
        progress.resetTicks(5, "bands");
        std::atomic<int> deaths{0};
        // A band that is skipped leaves its -1 and spoils the total. The vector must not be
        // resized afterwards, because the workers hold pointers to its elements.
        std::vector<long> sums(5, -1);
        VeskCore::WorkerThreadPool pool(mode);
        // This worker is not marked for auto-delete and gets no death counter, which is why four
        // deaths are expected from five workers.
        BandWorker* kept = new BandWorker(data, 0, 2000, &sums[0], &progress, nullptr);
        pool.add(kept);
        std::list<VeskCore::WorkerThread*> more;
        for (int b = 1; b < 5; ++b) {
            // Bands 1 to 4 cover 2000 up to 10000, so with the kept worker's 0 to 2000 each
            // element is summed exactly once.
            auto* w = new BandWorker(data, b * 2000u, (b + 1) * 2000u, &sums[b], &progress, &deaths);
            w->setAutoDelete(true);
            more.push_back(w);
        }
        pool.add(more);
        pool.run();
        EXPECT_EQ(pool.size(), 0u);
        EXPECT_EQ(deaths.load(), 4);
        EXPECT_EQ(progress.done.load(), 5u);
        long total = 0;
        for (long s : sums)
            total += s;
        long expected = 0;
        for (int v : data)
            expected += v;
        EXPECT_EQ(total, expected);
        EXPECT_FALSE(kept->isAutoDelete());
        delete kept; // still alive and ours
        pool.run();  // empty: nothing happens
    }
}

TEST(WorkerThreadPool, OtherModesRunNothingAndDestructionRunsTheQueue)
{
    std::vector<int> data(10, 1);
    long sum = -1;
    std::atomic<int> deaths{0};
    {
        VeskCore::WorkerThreadPool pool(7);
        auto* w = new BandWorker(data, 0, 10, &sum, nullptr, &deaths);
        w->setAutoDelete(true);
        pool.add(w);
        pool.run();
        // In mode 7 the worker is deleted without having run: the sum is still -1, yet one death
        // is counted.
        EXPECT_EQ(sum, -1);
        EXPECT_EQ(deaths.load(), 1);
    }
    {
        VeskCore::WorkerThreadPool pool(0);
        auto* w = new BandWorker(data, 0, 10, &sum, nullptr, &deaths);
        w->setAutoDelete(true);
        // There is no run() here; leaving the block destroys the pool, and that must run and
        // delete the worker before the checks below.
        pool.add(w);
    }
    EXPECT_EQ(sum, 10);
    EXPECT_EQ(deaths.load(), 2);
}

TEST(WorkerThreadPool, AnExceptionInAWorkerIsReportedNotFatal)
{
    CapturingListener listener;
    std::vector<int> data(10, 2);
    long sum = 0;
    VeskCore::WorkerThreadPool pool(1);
    auto* bad = new ThrowingWorker;
    bad->setAutoDelete(true);
    auto* good = new BandWorker(data, 0, 10, &sum, nullptr, nullptr);
    good->setAutoDelete(true);
    pool.add(bad);
    pool.add(good);
    pool.run();
    EXPECT_EQ(pool.failedCount(), 1);
    // The good worker was queued after the throwing one and still delivers 10 * 2 = 20.
    EXPECT_EQ(sum, 20);
    EXPECT_TRUE(listener.contains("band failed"));
}

TEST(SystemUtils, MemoryVersionThreadNameAndCpu)
{
    // The kB figure comes back in bytes, 2048 * 1024 = 2097152; a text without the MemAvailable
    // line gives 0.
    EXPECT_EQ(Platform::parseMemAvailable("MemTotal: 100 kB\nMemAvailable:    2048 kB\n"), 2048u * 1024u);
    EXPECT_EQ(Platform::parseMemAvailable("MemTotal: 100 kB\n"), 0u);
    Platform::setMemoryProvider([] { return std::uint64_t(12345); });
    EXPECT_EQ(VeskCore::getAvailablePhysicalMemory(), 12345u);
    Platform::setMemoryProvider(nullptr);
    EXPECT_GT(VeskCore::getAvailablePhysicalMemory(), 0u);

    VeskTest::TempDir dir;
    EXPECT_EQ(VeskCore::getFileVersion(dir.file("missing.so")), "");

    std::thread named([] {
        // The name has 23 characters, and Linux keeps 15 plus the terminator. A separate thread is
        // used so that the test runner's own thread is not renamed.
        VeskCore::setThreadName("vesk-worker-thread-long");
        EXPECT_EQ(Platform::currentThreadName(), "vesk-worker-thr");
    });
    named.join();
#if defined(__x86_64__)
    EXPECT_EQ(VeskCore::hasSse42(), __builtin_cpu_supports("sse4.2") != 0);
#endif
}

TEST(SystemUtils, StackTraceGoesToTheLogWithoutPrefixes)
{
    CapturingListener listener;
    EXPECT_TRUE(VeskCore::printStackTrace());
    EXPECT_FALSE(listener.pieces.empty());
    EXPECT_FALSE(listener.contains("["));
    // Turns the time prefix on for the tests that follow, whatever state the trace call left it
    // in.
    VeskCore::Logger::instance().setShowTime(true);
}

TEST(SystemUtils, BoxTransformMatrices)
{
    VeskCore::BoxTransform box;
    EXPECT_EQ(box.getScale(), Eigen::Vector3d(1, 1, 1));
    EXPECT_EQ(box.getTranslation(), Eigen::Vector3d(0, 0, 0));
    EXPECT_EQ(box.getRotation(), Eigen::Vector4d(1, 0, 0, 0));
    box.setTranslation(1, 2, 3);
    box.setRotation(0, 0, 1, M_PI / 2);
    box.setScale(4, 5, 6);
    const Eigen::Matrix4d m = box.getMatrix();
    // The translation is applied first, (1,0,0) to (2,2,3), and the quarter turn then gives
    // (-2,2,3). The scale does not enter the matrix: applied first, it would make y 5 instead of
    // 2.
    const Eigen::Vector4d p = m * Eigen::Vector4d(1, 0, 0, 1); // (2,2,3) rotated about z
    EXPECT_NEAR(p.x(), -2.0, 1e-12);
    EXPECT_NEAR(p.y(), 2.0, 1e-12);
    EXPECT_NEAR(p.z(), 3.0, 1e-12);
    EXPECT_TRUE((box.getInverseMatrix() * m).isApprox(Eigen::Matrix4d::Identity(), 1e-12));
}

TEST(Random, ClassicSequenceAndRange)
{
    VeskCore::Random random(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int e : expected)
        EXPECT_EQ(random.next(), e);
    // Two generators stepped in turn must agree, which fails if they share one state instead of
    // holding their own.
    VeskCore::Random a(99), b(99);
    for (int i = 0; i < 1000; ++i) {
        const int v = a.next();
        EXPECT_EQ(v, b.next());
        EXPECT_GE(v, 0);
        EXPECT_LE(v, VeskCore::Random::kMax);
    }
}

#include "VeskCore/Threads/WorkerThread.h"
#include "VeskCore/Threads/WorkerThreadPool.h"

#include "support/LogCapture.h"

#include "VeskCore/ProgressBar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

using VeskCore::WorkerThread;
using VeskCore::WorkerThreadPool;
using Schedule = WorkerThreadPool::Schedule;
using Execution = WorkerThreadPool::Execution;

namespace {

// Shared record of what the jobs did.
struct Journal {
    std::mutex mutex;
    std::vector<int> runs;
    std::vector<int> destroyed;
    std::vector<std::thread::id> threads;
};

class Job : public WorkerThread {
public:
    Job(Journal& j, int id, bool autoDelete, bool throws = false) : mJournal(j), mId(id), mThrows(throws)
    {
        setAutoDelete(autoDelete);
    }
    ~Job() override
    {
        std::lock_guard<std::mutex> lock(mJournal.mutex);
        mJournal.destroyed.push_back(mId);
    }
    void run() override
    {
        {
            std::lock_guard<std::mutex> lock(mJournal.mutex);
            mJournal.runs.push_back(mId);
            mJournal.threads.push_back(std::this_thread::get_id());
        }
        ++mRunCount;
        if (mThrows)
            throw std::runtime_error("job " + std::to_string(mId) + " broke");
    }
    int runCount() const { return mRunCount; }

private:
    Journal& mJournal;
    int mId;
    bool mThrows;
    std::atomic<int> mRunCount{0};
};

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
    BandWorker(const std::vector<int>& data, std::size_t begin, std::size_t end, long* out,
               VeskCore::ProgressBar* progress, std::atomic<int>* deaths)
        : mData(data), mBegin(begin), mEnd(end), mOut(out), mProgress(progress), mDeaths(deaths)
    {
    }
    ~BandWorker() override
    {
        if (mDeaths)
            ++*mDeaths;
    }
    void run() override
    {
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

std::vector<int> sorted(std::vector<int> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

// A flag or a number no longer chooses the schedule by conversion.
static_assert(!std::is_constructible<WorkerThreadPool, bool>::value, "no pool from a bool");
static_assert(!std::is_constructible<WorkerThreadPool, int>::value, "no pool from an int");
static_assert(!std::is_constructible<WorkerThreadPool, bool, int>::value, "no pool from a flag and a mode");

TEST(WorkerThreadPool, EmptyPoolReturnsAtOnce)
{
    WorkerThreadPool pool;
    pool.run();
    EXPECT_EQ(pool.size(), 0u);
    EXPECT_EQ(pool.failedCount(), 0);
}

TEST(WorkerThreadPool, AutoDeleteJobsRunOnceThenAreDestroyedInListOrder)
{
    for (Schedule mode : {Schedule::Static, Schedule::Dynamic}) {
        Journal j;
        WorkerThreadPool pool(mode);
        for (int i = 0; i < 5; ++i)
            pool.add(new Job(j, i, true));
        pool.run();
        EXPECT_EQ(sorted(j.runs), (std::vector<int>{0, 1, 2, 3, 4})) << static_cast<int>(mode);
        EXPECT_EQ(j.destroyed, (std::vector<int>{0, 1, 2, 3, 4})) << static_cast<int>(mode);
        EXPECT_EQ(pool.size(), 0u);
    }
}

TEST(WorkerThreadPool, CallerOwnedJobsStayAliveAndCanRunAgain)
{
    Journal j;
    Job keep(j, 7, false);
    {
        WorkerThreadPool pool;
        pool.add(&keep);
        pool.run();
        EXPECT_EQ(keep.runCount(), 1);
        EXPECT_TRUE(j.destroyed.empty());
        // Refilled after a run, and run again by another pool.
        pool.add(&keep);
        pool.run();
        WorkerThreadPool other(Schedule::Dynamic);
        other.add(&keep);
    }
    EXPECT_EQ(keep.runCount(), 3);
    EXPECT_TRUE(j.destroyed.empty());
}

TEST(WorkerThreadPool, DestructorRunsQueuedJobs)
{
    Journal j;
    {
        WorkerThreadPool pool;
        pool.add(new Job(j, 1, true));
        pool.add(new Job(j, 2, true));
    }
    EXPECT_EQ(sorted(j.runs), (std::vector<int>{1, 2}));
    EXPECT_EQ(j.destroyed, (std::vector<int>{1, 2}));
}

TEST(WorkerThreadPool, ListAddAppendsInListOrder)
{
    Journal j;
    WorkerThreadPool pool(Schedule::Static, Execution::Serial); // list order is run order
    pool.add(new Job(j, 0, true));
    std::list<WorkerThread*> more{new Job(j, 1, true), new Job(j, 2, true)};
    pool.add(more);
    pool.add(new Job(j, 3, true));
    pool.run();
    EXPECT_EQ(j.runs, (std::vector<int>{0, 1, 2, 3}));
    for (const auto& id : j.threads)
        EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(WorkerThreadPool, UnknownModeRunsNothingButStillCleansUp)
{
    Journal j;
    Job keep(j, 9, false);
    WorkerThreadPool pool(static_cast<Schedule>(2));
    pool.add(new Job(j, 1, true));
    pool.add(&keep);
    pool.run();
    EXPECT_TRUE(j.runs.empty());
    EXPECT_EQ(j.destroyed, std::vector<int>{1});
    EXPECT_EQ(pool.size(), 0u);
}

TEST(WorkerThreadPool, ExceptionsInWorkersAreCaughtAndReportedAfterTheLoop)
{
    for (Schedule mode : {Schedule::Static, Schedule::Dynamic}) {
        VeskTest::LogCapture log;
        Journal j;
        WorkerThreadPool pool(mode);
        for (int i = 0; i < 8; ++i)
            pool.add(new Job(j, i, true, i == 2 || i == 5));
        EXPECT_NO_THROW(pool.run());
        // Every job ran and was destroyed, the failures are counted and
        // logged with their messages.
        EXPECT_EQ(sorted(j.runs).size(), 8u);
        EXPECT_EQ(j.destroyed.size(), 8u);
        EXPECT_EQ(pool.failedCount(), 2);
        EXPECT_TRUE(log.contains("job 2 broke"));
        EXPECT_TRUE(log.contains("job 5 broke"));
        EXPECT_TRUE(log.contains("Warning: "));
    }
}

TEST(WorkerThreadPool, RunsEveryWorkerOnceAndDeletesTheAutoDeleteOnes)
{
    std::vector<int> data(10000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<int>(i % 7);
    for (Schedule mode : {Schedule::Static, Schedule::Dynamic}) {
        CountingProgress progress;
        progress.resetTicks(5, "bands");
        std::atomic<int> deaths{0};
        std::vector<long> sums(5, -1);
        WorkerThreadPool pool(mode);
        BandWorker* kept = new BandWorker(data, 0, 2000, &sums[0], &progress, nullptr);
        pool.add(kept);
        std::list<VeskCore::WorkerThread*> more;
        for (int b = 1; b < 5; ++b) {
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
        WorkerThreadPool pool(static_cast<Schedule>(7));
        auto* w = new BandWorker(data, 0, 10, &sum, nullptr, &deaths);
        w->setAutoDelete(true);
        pool.add(w);
        pool.run();
        EXPECT_EQ(sum, -1);
        EXPECT_EQ(deaths.load(), 1);
    }
    {
        VeskCore::WorkerThreadPool pool;
        auto* w = new BandWorker(data, 0, 10, &sum, nullptr, &deaths);
        w->setAutoDelete(true);
        pool.add(w);
    }
    EXPECT_EQ(sum, 10);
    EXPECT_EQ(deaths.load(), 2);
}

TEST(WorkerThreadPool, AnExceptionInAWorkerIsReportedNotFatal)
{
    VeskTest::LogCapture listener;
    std::vector<int> data(10, 2);
    long sum = 0;
    WorkerThreadPool pool(Schedule::Dynamic);
    auto* bad = new ThrowingWorker;
    bad->setAutoDelete(true);
    auto* good = new BandWorker(data, 0, 10, &sum, nullptr, nullptr);
    good->setAutoDelete(true);
    pool.add(bad);
    pool.add(good);
    pool.run();
    EXPECT_EQ(pool.failedCount(), 1);
    EXPECT_EQ(sum, 20);
    EXPECT_TRUE(listener.contains("band failed"));
}

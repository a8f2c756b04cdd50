/*
 * Runs small recording jobs through a pool and checks from a shared journal which jobs ran, on
 * which thread, and in what order they were destroyed. Jobs append to the journal under its mutex,
 * as several workers may be running at once. The tests read it without the lock, so they do so
 * only after the pool's run or its destructor has returned. A job's destructor writes to the
 * journal too, so the journal is declared before the pool and the jobs and outlives them.
 */
#include "VeskCore/Threads/WorkerThread.h"
#include "VeskCore/Threads/WorkerThreadPool.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using VeskCore::WorkerThread;
using VeskCore::WorkerThreadPool;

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
            // Recorded before the throw below, so a job that fails still counts as run.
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

// Sorts a copy, so the journal keeps its recorded order. Used where parallel workers may record
// their runs in any order.
std::vector<int> sorted(std::vector<int> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

TEST(WorkerThreadPool, EmptyPoolReturnsAtOnce)
{
    WorkerThreadPool pool(0);
    pool.run();
    EXPECT_EQ(pool.size(), 0u);
    EXPECT_EQ(pool.failedCount(), 0);
}

TEST(WorkerThreadPool, AutoDeleteJobsRunOnceThenAreDestroyedInListOrder)
{
    for (int mode : {0, 1}) {
        Journal j;
        WorkerThreadPool pool(false, mode);
        for (int i = 0; i < 5; ++i)
            pool.add(new Job(j, i, true));
        pool.run();
        EXPECT_EQ(sorted(j.runs), (std::vector<int>{0, 1, 2, 3, 4})) << mode;
        // Compared unsorted, unlike the runs: destruction has to follow the order of adding even
        // when the jobs ran in another order.
        EXPECT_EQ(j.destroyed, (std::vector<int>{0, 1, 2, 3, 4})) << mode;
        EXPECT_EQ(pool.size(), 0u);
    }
}

TEST(WorkerThreadPool, CallerOwnedJobsStayAliveAndCanRunAgain)
{
    Journal j;
    // Lives on the stack, so auto-delete must be off; a pool that deleted it would free memory
    // that was never allocated with new.
    Job keep(j, 7, false);
    {
        WorkerThreadPool pool(0);
        pool.add(&keep);
        pool.run();
        EXPECT_EQ(keep.runCount(), 1);
        EXPECT_TRUE(j.destroyed.empty());
        // Refilled after a run, and run again by another pool.
        pool.add(&keep);
        pool.run();
        WorkerThreadPool other(1);
        // This pool gets no run call: its destructor at the closing brace runs the job, which is
        // the third run counted below.
        other.add(&keep);
    }
    EXPECT_EQ(keep.runCount(), 3);
    EXPECT_TRUE(j.destroyed.empty());
}

TEST(WorkerThreadPool, DestructorRunsQueuedJobs)
{
    Journal j;
    {
        WorkerThreadPool pool(0);
        pool.add(new Job(j, 1, true));
        pool.add(new Job(j, 2, true));
    }
    EXPECT_EQ(sorted(j.runs), (std::vector<int>{1, 2}));
    EXPECT_EQ(j.destroyed, (std::vector<int>{1, 2}));
}

TEST(WorkerThreadPool, ListAddAppendsInListOrder)
{
    Journal j;
    WorkerThreadPool pool(true, 0); // serial: list order is run order
    pool.add(new Job(j, 0, true));
    std::list<WorkerThread*> more{new Job(j, 1, true), new Job(j, 2, true)};
    pool.add(more);
    pool.add(new Job(j, 3, true));
    pool.run();
    EXPECT_EQ(j.runs, (std::vector<int>{0, 1, 2, 3}));
    // In serial mode the jobs run on the thread that called run, so no worker's id may appear.
    for (const auto& id : j.threads)
        EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(WorkerThreadPool, UnknownModeRunsNothingButStillCleansUp)
{
    Journal j;
    Job keep(j, 9, false);
    WorkerThreadPool pool(false, 2);
    pool.add(new Job(j, 1, true));
    pool.add(&keep);
    pool.run();
    EXPECT_TRUE(j.runs.empty());
    // Only the auto-delete job is listed. Job 9 belongs to the test and records its own
    // destruction after this check, when it leaves scope.
    EXPECT_EQ(j.destroyed, std::vector<int>{1});
    EXPECT_EQ(pool.size(), 0u);
}

TEST(WorkerThreadPool, ExceptionsInWorkersAreCaughtAndReportedAfterTheLoop)
{
    for (int mode : {0, 1}) {
        VeskTest::LogCapture log;
        Journal j;
        WorkerThreadPool pool(false, mode);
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

#include "VeskCore/Threads/WorkerThread.h"
#include "VeskCore/Threads/WorkerThreadPool.h"

#include "support/LogCapture.h"

#include "VeskCore/ProgressBar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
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

// A job that records its runs, its thread and its destruction in the
// journal, ticks the progress display once per run, and throws when asked.
class Job : public WorkerThread {
public:
    Job(Journal& j, int id, bool autoDelete, bool throws = false, VeskCore::ProgressBar* progress = nullptr)
        : mJournal(j), mId(id), mThrows(throws), mProgress(progress)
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
        if (mProgress)
            mProgress->update("");
        if (mThrows)
            throw std::runtime_error("job " + std::to_string(mId) + " broke");
    }
    int runCount() const { return mRunCount; }

private:
    Journal& mJournal;
    int mId;
    bool mThrows;
    VeskCore::ProgressBar* mProgress;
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

std::vector<int> sorted(std::vector<int> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

std::vector<int> firstIds(int n)
{
    std::vector<int> ids(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        ids[static_cast<std::size_t>(i)] = i;
    return ids;
}

const char* poolScheduleName(Schedule mode)
{
    return mode == Schedule::Static ? "static" : mode == Schedule::Dynamic ? "dynamic" : "unknown";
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

// Each queued job runs once; the auto-delete ones are destroyed in queue
// order, the caller's stay alive; the queue is empty afterwards and a second
// run does nothing.
TEST(WorkerThreadPool, EveryJobRunsOnceAndTheAutoDeleteOnesAreDestroyedInListOrder)
{
    struct Case {
        const char* what;
        Schedule mode;
        int jobs;
        int callerOwned; // the first this many jobs are the caller's
        bool asList;     // the jobs after the first are added as one list
    };
    const Case cases[] = {
        {"five auto-delete jobs added one by one", Schedule::Static, 5, 0, false},
        {"five auto-delete jobs added one by one", Schedule::Dynamic, 5, 0, false},
        {"one job of the caller, then four auto-delete ones as a list", Schedule::Static, 5, 1, true},
        {"one job of the caller, then four auto-delete ones as a list", Schedule::Dynamic, 5, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + poolScheduleName(c.mode));
        Journal j;
        CountingProgress progress;
        progress.resetTicks(static_cast<unsigned>(c.jobs), "jobs");
        std::vector<std::unique_ptr<Job>> kept;
        std::list<WorkerThread*> more;
        WorkerThreadPool pool(c.mode);
        for (int i = 0; i < c.jobs; ++i) {
            const bool autoDelete = i >= c.callerOwned;
            Job* job = new Job(j, i, autoDelete, false, &progress);
            if (!autoDelete)
                kept.emplace_back(job);
            if (c.asList && i > 0)
                more.push_back(job);
            else
                pool.add(job);
        }
        pool.add(more);
        pool.run();
        EXPECT_EQ(sorted(j.runs), firstIds(c.jobs));
        EXPECT_EQ(progress.done.load(), static_cast<unsigned>(c.jobs));
        std::vector<int> autoDeleted;
        for (int i = c.callerOwned; i < c.jobs; ++i)
            autoDeleted.push_back(i);
        EXPECT_EQ(j.destroyed, autoDeleted);
        EXPECT_EQ(pool.size(), 0u);
        for (const auto& job : kept) {
            EXPECT_FALSE(job->isAutoDelete());
            EXPECT_EQ(job->runCount(), 1);
        }
        kept.clear(); // still alive and ours
        pool.run();   // empty: nothing happens
        EXPECT_EQ(j.runs.size(), static_cast<std::size_t>(c.jobs));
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

// A pool destroyed with jobs still queued runs them, then destroys the
// auto-delete ones in queue order.
TEST(WorkerThreadPool, DestructorRunsQueuedJobs)
{
    struct Case {
        const char* what;
        std::vector<int> ids;
    };
    const Case cases[] = {{"one job", {1}}, {"two jobs", {1, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Journal j;
        {
            WorkerThreadPool pool;
            for (int id : c.ids)
                pool.add(new Job(j, id, true));
        }
        EXPECT_EQ(sorted(j.runs), c.ids);
        EXPECT_EQ(j.destroyed, c.ids);
    }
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

// A schedule other than the two runs nothing, yet destroys the auto-delete
// jobs, leaves the caller's alone and empties the queue.
TEST(WorkerThreadPool, UnknownModesRunNothingButStillCleanUp)
{
    for (const int mode : {2, 7}) {
        SCOPED_TRACE("schedule " + std::to_string(mode));
        Journal j;
        Job keep(j, 9, false);
        WorkerThreadPool pool(static_cast<Schedule>(mode));
        pool.add(new Job(j, 1, true));
        pool.add(&keep);
        pool.run();
        EXPECT_TRUE(j.runs.empty());
        EXPECT_EQ(keep.runCount(), 0);
        EXPECT_EQ(j.destroyed, std::vector<int>{1});
        EXPECT_EQ(pool.size(), 0u);
    }
}

// An exception leaving a job is caught: every other job still runs, every
// job is destroyed, and the failures are counted and logged after the loop
// with their messages.
TEST(WorkerThreadPool, ExceptionsInWorkersAreCaughtAndReportedAfterTheLoop)
{
    struct Case {
        const char* what;
        Schedule mode;
        int jobs;
        std::vector<int> throwing;
    };
    const Case cases[] = {
        {"two of eight jobs throw", Schedule::Static, 8, {2, 5}},
        {"two of eight jobs throw", Schedule::Dynamic, 8, {2, 5}},
        {"the first of two jobs throws", Schedule::Dynamic, 2, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + poolScheduleName(c.mode));
        VeskTest::LogCapture log;
        Journal j;
        WorkerThreadPool pool(c.mode);
        for (int i = 0; i < c.jobs; ++i)
            pool.add(new Job(j, i, true,
                             std::find(c.throwing.begin(), c.throwing.end(), i) != c.throwing.end()));
        EXPECT_NO_THROW(pool.run());
        EXPECT_EQ(sorted(j.runs), firstIds(c.jobs));
        EXPECT_EQ(sorted(j.destroyed), firstIds(c.jobs));
        EXPECT_EQ(pool.failedCount(), static_cast<int>(c.throwing.size()));
        for (int i : c.throwing)
            EXPECT_TRUE(log.contains("job " + std::to_string(i) + " broke")) << i;
        EXPECT_TRUE(log.contains("Warning: "));
    }
}

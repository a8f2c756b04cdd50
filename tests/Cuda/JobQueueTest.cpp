/*
 * Drives a job queue by hand, without worker threads, and checks which job it hands out next. The
 * tests build tasks from lists of names, take a job for a device and then set job states
 * themselves, as a worker would. Taking a job leaves it Queued, so a test marks it Running before
 * it takes the next one. The first job taken from a task also gives access to the rest of that
 * task, whose states decide what the queue counts, cancels or removes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Cuda/JobQueue.h"

using Cuda::Job;
using Cuda::JobQueue;

namespace {

// One addJobs call makes one task, with its jobs in the order of the names: {"a", "b"} is a task
// whose job b waits for a. The functions return 0 at once and are there to fill the slot.
void addTask(JobQueue& queue, const std::vector<std::string>& names)
{
    std::vector<JobQueue::NamedTask> jobs;
    for (const std::string& n : names)
        jobs.emplace_back(n, [](int) { return 0u; });
    queue.addJobs(jobs);
}

// The jobs of the task whose first job is given.
std::vector<Job*> jobsOf(const JobQueue& queue, Job* first)
{
    // The walk ends when nextJobInTask gives null after the last job. A null first job gives an
    // empty list.
    std::vector<Job*> out;
    for (Job* j = first; j; j = queue.nextJobInTask(j->id()))
        out.push_back(j);
    return out;
}

} // namespace

TEST(JobQueue, LaterStagesComeFirstThenRetriesThenNewTasks)
{
    JobQueue queue;
    for (int t = 0; t < 3; ++t)
        addTask(queue, {"a", "b"});
    queue.allowDeviceForAll(0);
    queue.allowDeviceForAll(1);
    EXPECT_EQ(queue.takeJob(7), nullptr); // no job allows device 7

    const std::vector<Job*> t1 = jobsOf(queue, queue.takeJob(0));
    ASSERT_EQ(t1.size(), 2u);
    EXPECT_EQ(t1[0]->name(), "a");
    EXPECT_EQ(t1[0]->state(), Job::Queued);
    EXPECT_EQ(t1[1]->state(), Job::Waiting);
    t1[0]->setState(Job::Running);
    const std::vector<Job*> t2 = jobsOf(queue, queue.takeJob(1));
    ASSERT_NE(t2[0], t1[0]);
    t2[0]->setState(Job::Running);
    EXPECT_TRUE(queue.hasRunningJobs());

    // Task 1's second stage goes before any other queued job.
    t1[0]->setState(Job::Done);
    t1[0]->release();
    // The exchange succeeds only from Waiting, so it also shows that marking the first stage Done
    // did not queue the second by itself. The test has to do that step.
    EXPECT_TRUE(t1[1]->compareAndSetState(Job::Waiting, Job::Queued));
    EXPECT_EQ(queue.takeJob(1), t1[1]);
    t1[1]->setState(Job::Running);

    // A first stage put back to Queued goes before the third, pending task.
    t2[0]->setState(Job::Queued);
    EXPECT_EQ(queue.takeJob(0), t2[0]);
    t2[0]->setState(Job::Running);
    const std::vector<Job*> t3 = jobsOf(queue, queue.takeJob(0));
    EXPECT_NE(t3[0], t2[0]);
    EXPECT_NE(t3[0], t1[1]);

    // A task all of whose jobs are Done goes at the next walk.
    t1[1]->setState(Job::Done);
    EXPECT_EQ(queue.findJob(t1[0]->id()), t1[0]);
    // The id is copied first because the next takeJob drops the task, after which the pointers in
    // t1 must not be read.
    const std::uint64_t gone = t1[0]->id();
    queue.takeJob(0);
    EXPECT_EQ(queue.findJob(gone), nullptr);
}

TEST(JobQueue, CountsTasksInProgress)
{
    struct Row {
        std::vector<Job::State> states;
        unsigned active;
    };
    // A started task counts while a job is Running, or when one is Done and a later one still
    // Waiting, as between two stages. A Failed job ends the task even with a job Waiting behind
    // it, and a Queued first job does not count yet.
    const Row rows[] = {
        {{Job::Done, Job::Waiting}, 1},
        {{Job::Done, Job::Done}, 0},
        {{Job::Failed, Job::Waiting}, 0},
        {{Job::Running}, 1},
        {{Job::Queued, Job::Waiting}, 0},
    };
    for (const Row& row : rows) {
        JobQueue queue;
        addTask(queue, std::vector<std::string>(row.states.size(), "x"));
        queue.allowDeviceForAll(0);
        const std::vector<Job*> jobs = jobsOf(queue, queue.takeJob(0)); // now started
        for (std::size_t i = 0; i < jobs.size(); ++i)
            jobs[i]->setState(row.states[i]);
        EXPECT_EQ(queue.countActiveTasks(), row.active) << "row " << (&row - rows);
    }
    JobQueue pending;
    addTask(pending, {"x"});
    EXPECT_EQ(pending.countActiveTasks(), 0u); // tasks never started do not count
}

TEST(JobQueue, CancelAllFailsOnlyQueuedJobs)
{
    JobQueue queue;
    addTask(queue, {"a", "b"});
    addTask(queue, {"a", "b"});
    queue.allowDeviceForAll(0);
    const std::vector<Job*> started = jobsOf(queue, queue.takeJob(0));
    started[0]->setState(Job::Running);
    // The started task has one Running and one Waiting job, so nothing in it changes. The pending
    // task's first job is Queued and becomes Failed.
    queue.cancelAll();
    EXPECT_EQ(started[0]->state(), Job::Running);
    EXPECT_EQ(started[1]->state(), Job::Waiting);
    EXPECT_TRUE(queue.hasNoQueuedJobs());
    EXPECT_EQ(queue.takeJob(0), nullptr); // the pending task's first job is Failed
    started[0]->setState(Job::Done);
    started[1]->setState(Job::Done);
    EXPECT_TRUE(queue.allStartedJobsDone());
    EXPECT_FALSE(queue.allJobsDone()); // the cancelled task counts too
}

TEST(JobQueue, AllowAndDisallowByNameAndByJob)
{
    JobQueue queue;
    addTask(queue, {"Compute Keypoints", "Compute Descriptors"});
    addTask(queue, {"Compute Keypoints"});
    queue.allowDeviceForAll(0);
    queue.allowDeviceForAll(0);
    queue.allowDeviceForAll(-1);
    Job* first = queue.takeJob(0);
    Job* second = queue.nextJobInTask(first->id());
    first->setState(Job::Running);
    Job* other = queue.takeJob(0);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->name(), "Compute Keypoints");

    // Device 0 was allowed twice but is listed once.
    queue.disallowDeviceForJob(0, first->id());
    EXPECT_FALSE(queue.isDeviceAllowed(first, 0));
    EXPECT_TRUE(queue.isDeviceAllowed(other, 0));
    // With device 0 gone the job is left with -1, which counts as a CPU device and not as a GPU.
    EXPECT_FALSE(queue.hasGpuDeviceAllowed(first->id()));
    EXPECT_TRUE(queue.hasCpuDeviceAllowed(first->id()));

    // A name reaches jobs across tasks, started or not: first and other share this one although
    // they belong to different tasks.
    queue.disallowDeviceForName(-1, "Compute Keypoints");
    EXPECT_FALSE(queue.hasCpuDeviceAllowed(first->id()));
    EXPECT_FALSE(queue.isDeviceAllowed(other, -1));
    EXPECT_TRUE(queue.isDeviceAllowed(second, -1)); // another name keeps it

    queue.allowDeviceForName(-2, "Compute Keypoints");
    EXPECT_TRUE(queue.isDeviceAllowed(first, -2));
    EXPECT_TRUE(queue.isDeviceAllowed(other, -2));
    EXPECT_FALSE(queue.isDeviceAllowed(second, -2));
    queue.allowDeviceForJob(3, second->id());
    EXPECT_TRUE(queue.hasGpuDeviceAllowed(second->id()));
    EXPECT_FALSE(queue.hasGpuDeviceAllowed(123456789)); // no such job
}

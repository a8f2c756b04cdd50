#pragma once
// The jobs of the hybrid scheduler, grouped in tasks (the jobs of one worker
// in stage order), with the devices each job may run on. It chooses the job
// a device runs next and carries out the list changes of the failure policy.
// The scheduler uses it from one thread at a time, so it has no lock of its
// own; each job has its own.
#include <atomic>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Cuda/Job.h"

namespace Cuda {

class JobQueue {
public:
    using NamedTask = std::pair<std::string, Job::Task>;

    JobQueue();
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // One task of these jobs, appended to the pending tasks: the first job
    // Queued, the others Waiting, each allowing no device yet.
    void addJobs(std::vector<NamedTask> jobs);
    // The job the device runs next, or null: a later stage of a started
    // task, then a queued job of a started task, then the first job of the
    // first pending task that has one for it. The state is left unchanged.
    Job* takeJob(int device);
    Job* findJob(std::uint64_t id) const;
    Job* nextJobInTask(std::uint64_t id) const;

    bool hasRunningJobs() const;
    bool hasNoQueuedJobs() const;
    bool allStartedJobsDone() const;
    // Every job of both task lists is Done.
    bool allJobsDone() const;
    unsigned countActiveTasks() const;
    // Every Queued job becomes Failed.
    void cancelAll();

    void allowDeviceForAll(int device);
    void allowDeviceForName(int device, const std::string& name);
    void allowDeviceForJob(int device, std::uint64_t jobId);
    void disallowDeviceForName(int device, const std::string& name);
    void disallowDeviceForJob(int device, std::uint64_t jobId);
    bool isDeviceAllowed(const Job* job, int device) const;
    bool hasCpuDeviceAllowed(std::uint64_t jobId) const;
    bool hasGpuDeviceAllowed(std::uint64_t jobId) const;

private:
    using Task = std::vector<Job*>;
    struct Entry {
        Job* job;
        Job* next;        // the job after it in its task
        std::string name; // the job's name when it was made
        std::vector<int> devices;
    };

    void destroy(Task& task);
    const Entry* entry(std::uint64_t id) const;

    std::list<Task> mStarted;
    std::list<Task> mPending;
    std::unordered_map<std::uint64_t, Entry> mEntries;
    std::atomic<int> mStateCounts[Job::StateCount];
};

} // namespace Cuda

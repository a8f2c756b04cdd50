#include "Cuda/JobQueue.h"

#include <algorithm>

namespace Cuda {

namespace {

bool allDone(const std::vector<Job*>& task)
{
    for (const Job* job : task)
        if (job->state() != Job::Done)
            return false;
    return true;
}

void addOnce(std::vector<int>& devices, int device)
{
    if (std::find(devices.begin(), devices.end(), device) == devices.end())
        devices.push_back(device);
}

void removeAll(std::vector<int>& devices, int device)
{
    devices.erase(std::remove(devices.begin(), devices.end(), device), devices.end());
}

} // namespace

JobQueue::JobQueue()
{
    for (auto& c : mStateCounts)
        c.store(0);
}

JobQueue::~JobQueue()
{
    for (Task& task : mStarted)
        destroy(task);
    for (Task& task : mPending)
        destroy(task);
}

void JobQueue::destroy(Task& task)
{
    for (Job* job : task) {
        mEntries.erase(job->id());
        delete job;
    }
    task.clear();
}

const JobQueue::Entry* JobQueue::entry(std::uint64_t id) const
{
    const auto it = mEntries.find(id);
    return it == mEntries.end() ? nullptr : &it->second;
}

void JobQueue::addJobs(std::vector<NamedTask> jobs)
{
    if (jobs.empty())
        return;
    Task task;
    task.reserve(jobs.size());
    for (NamedTask& named : jobs) {
        Job* job = new Job(named.first, std::move(named.second), task.empty() ? Job::Queued : Job::Waiting,
                           mStateCounts);
        if (!task.empty())
            mEntries.at(task.back()->id()).next = job;
        mEntries.emplace(job->id(), Entry{job, nullptr, std::move(named.first), {}});
        task.push_back(job);
    }
    mPending.push_back(std::move(task));
}

Job* JobQueue::takeJob(int device)
{
    for (auto it = mStarted.begin(); it != mStarted.end();) {
        if (allDone(*it)) {
            destroy(*it);
            it = mStarted.erase(it);
            continue;
        }
        const Task& task = *it;
        if (task.front()->state() == Job::Done)
            for (std::size_t i = 1; i < task.size(); ++i)
                if (task[i]->state() == Job::Queued && isDeviceAllowed(task[i], device))
                    return task[i];
        ++it;
    }
    for (const Task& task : mStarted)
        for (Job* job : task)
            if (job->state() == Job::Queued && isDeviceAllowed(job, device))
                return job;
    for (auto it = mPending.begin(); it != mPending.end(); ++it)
        for (Job* job : *it)
            if (job->state() == Job::Queued && isDeviceAllowed(job, device)) {
                mStarted.splice(mStarted.end(), mPending, it);
                return job;
            }
    return nullptr;
}

Job* JobQueue::findJob(std::uint64_t id) const
{
    const Entry* e = entry(id);
    return e ? e->job : nullptr;
}

Job* JobQueue::nextJobInTask(std::uint64_t id) const
{
    const Entry* e = entry(id);
    return e ? e->next : nullptr;
}

bool JobQueue::hasRunningJobs() const
{
    return mStateCounts[Job::Running].load(std::memory_order_relaxed) > 0;
}

bool JobQueue::hasNoQueuedJobs() const
{
    return mStateCounts[Job::Queued].load(std::memory_order_relaxed) == 0;
}

bool JobQueue::allStartedJobsDone() const
{
    for (const Task& task : mStarted)
        if (!allDone(task))
            return false;
    return true;
}

bool JobQueue::allJobsDone() const
{
    if (!allStartedJobsDone())
        return false;
    for (const Task& task : mPending)
        if (!allDone(task))
            return false;
    return true;
}

unsigned JobQueue::countActiveTasks() const
{
    unsigned active = 0;
    for (const Task& task : mStarted) {
        for (std::size_t i = 0; i < task.size(); ++i) {
            const Job::State s = task[i]->state();
            if (s == Job::Running || (s == Job::Done && i + 1 < task.size() && task[i + 1]->state() != Job::Done)) {
                ++active;
                break;
            }
        }
    }
    return active;
}

void JobQueue::cancelAll()
{
    for (auto* list : {&mStarted, &mPending})
        for (const Task& task : *list)
            for (Job* job : task)
                job->compareAndSetState(Job::Queued, Job::Failed);
}

void JobQueue::allowDeviceForAll(int device)
{
    for (auto& item : mEntries)
        addOnce(item.second.devices, device);
}

void JobQueue::allowDeviceForName(int device, const std::string& name)
{
    for (auto& item : mEntries)
        if (item.second.name == name)
            addOnce(item.second.devices, device);
}

void JobQueue::allowDeviceForJob(int device, std::uint64_t jobId)
{
    const auto it = mEntries.find(jobId);
    if (it != mEntries.end())
        addOnce(it->second.devices, device);
}

void JobQueue::disallowDeviceForName(int device, const std::string& name)
{
    for (auto& item : mEntries)
        if (item.second.name == name)
            removeAll(item.second.devices, device);
}

void JobQueue::disallowDeviceForJob(int device, std::uint64_t jobId)
{
    const auto it = mEntries.find(jobId);
    if (it != mEntries.end())
        removeAll(it->second.devices, device);
}

bool JobQueue::isDeviceAllowed(const Job* job, int device) const
{
    const Entry* e = job ? entry(job->id()) : nullptr;
    return e && std::find(e->devices.begin(), e->devices.end(), device) != e->devices.end();
}

bool JobQueue::hasCpuDeviceAllowed(std::uint64_t jobId) const
{
    const Entry* e = entry(jobId);
    return e && std::any_of(e->devices.begin(), e->devices.end(), [](int d) { return d < 0; });
}

bool JobQueue::hasGpuDeviceAllowed(std::uint64_t jobId) const
{
    const Entry* e = entry(jobId);
    return e && std::any_of(e->devices.begin(), e->devices.end(), [](int d) { return d >= 0; });
}

} // namespace Cuda

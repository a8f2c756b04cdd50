#include "Cuda/HybridPool.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

#include "Cuda/GPUWorker.h"
#include "Cuda/HybridWorker.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Threads/Threads.h"

namespace Dev = Platform::Device;

namespace Cuda {

// Shared by the task of one job: the worker and its stage's function;
// deletes the worker with the last reference when asked to.
struct HybridPool::Holder {
    Holder(HybridWorker* w, bool del, HybridWorker::StageFunction f)
        : worker(w), deleteWorker(del), function(std::move(f))
    {
    }
    ~Holder()
    {
        if (deleteWorker)
            delete worker;
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    HybridWorker* worker;
    bool deleteWorker;
    HybridWorker::StageFunction function;
};

namespace {

// The runs of decimal digits of a "major.minor" text; a missing run is 0.
void parseCapability(const std::string& text, int& major, int& minor)
{
    int values[2] = {0, 0};
    int run = 0;
    for (std::size_t i = 0; i < text.size() && run < 2;) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        long long v = 0;
        for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
            v = std::min<long long>(v * 10 + (text[i] - '0'), INT_MAX);
        values[run++] = static_cast<int>(v);
    }
    major = values[0];
    minor = values[1];
}

// A leading int of the word (sign, digits up to the first other character);
// false when the word has none or it is out of range.
bool parseDeviceId(const std::string& word, int& id)
{
    const char* begin = word.c_str();
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    id = static_cast<int>(v);
    return true;
}

} // namespace

HybridPool::HybridPool()
{
    addCpuDevice();
}

HybridPool::~HybridPool()
{
    for (auto& device : mDevices)
        device.second.worker.reset();
}

void HybridPool::setMode(int level)
{
    std::lock_guard<std::mutex> pool(mPoolLock);
    std::lock_guard<std::mutex> lock(mLevelLock);
    mLevel.store(level);
}

bool HybridPool::addGpuDevices(const std::string& list, const std::string& minimumCapability)
{
    std::istringstream words(list);
    std::string word;
    while (words >> word) {
        int id = 0;
        if (!parseDeviceId(word, id)) {
            VESK_ASSERT(false, "HybridPool::addGpuDevices - Skipping \"%s\": not a device id.", word.c_str());
            continue;
        }
        addGpuDevice(id, minimumCapability);
    }
    return true;
}

bool HybridPool::addGpuDevice(int id, const std::string& minimumCapability)
{
    std::lock_guard<std::mutex> pool(mPoolLock);
    if (id < 0 || mDevices.count(id))
        return false;
    int count = 0;
    if (Dev::getDeviceCount(&count) != Dev::Success)
        count = 0;
    if (id >= count)
        return false;
    Dev::DeviceProperties properties;
    const Dev::Error error = Dev::getDeviceProperties(&properties, id);
    VESK_CHECK(error == Dev::Success, false, "HybridPool::addGpuDevice - Device %d: CUDA Error: %s", id,
               Dev::errorString(error));
    int major = 0, minor = 0;
    parseCapability(minimumCapability, major, minor);
    if (properties.major < major || (properties.major == major && properties.minor < minor))
        return false;
    try {
        mDevices[id].id = id;
        mDevices[id].worker = std::make_unique<GPUWorker>(id);
    } catch (const std::exception& e) {
        mDevices.erase(id);
        VESK_ASSERT(false, "HybridPool::addGpuDevice - Device %d: %s", id, e.what());
        return false;
    }
    return true;
}

bool HybridPool::addCpuDevice()
{
    std::lock_guard<std::mutex> pool(mPoolLock);
    const int id = (mDevices.empty() || mDevices.begin()->first >= 0) ? -1 : mDevices.begin()->first - 1;
    mDevices[id].id = id;
    mDevices[id].worker = std::make_unique<GPUWorker>(id);
    mReservedDevice = mDevices.begin()->first;
    return true;
}

unsigned HybridPool::getGpuCount()
{
    std::lock_guard<std::mutex> pool(mPoolLock);
    unsigned n = 0;
    for (const auto& device : mDevices)
        n += device.first >= 0 && device.first != mReservedDevice;
    return n;
}

int HybridPool::getCpuCount()
{
    std::lock_guard<std::mutex> pool(mPoolLock);
    int n = 0;
    for (const auto& device : mDevices)
        n += device.first < 0 && device.first != mReservedDevice;
    return n;
}

std::vector<int> HybridPool::deviceIds()
{
    std::lock_guard<std::mutex> pool(mPoolLock);
    std::vector<int> ids;
    for (const auto& device : mDevices)
        ids.push_back(device.first);
    return ids;
}

int HybridPool::reservedDeviceId()
{
    std::lock_guard<std::mutex> pool(mPoolLock);
    return mReservedDevice;
}

void HybridPool::setMaxActiveTasks(int n)
{
    std::lock_guard<std::mutex> pool(mPoolLock);
    mMaxActiveTasks = n;
}

void HybridPool::pushTask(HybridWorker* worker)
{
    std::lock_guard<std::mutex> pool(mPoolLock);
    if (!worker)
        return;
    const unsigned n = worker->stageCount();
    std::vector<JobQueue::NamedTask> jobs;
    for (unsigned stage = n > 1 ? 1 : 0; stage < n; ++stage) {
        auto holder = std::make_shared<Holder>(worker, worker->autoDelete() && stage == n - 1,
                                               worker->stageFunction(stage));
        std::string name = worker->stageName(stage);
        if (name.empty())
            name = "unknown";
        jobs.emplace_back(std::move(name), [holder](int device) -> unsigned {
            if (!holder->worker || !holder->function)
                return 0;
            holder->worker->setDeviceId(device);
            return holder->function();
        });
    }
    mJobs.addJobs(std::move(jobs));
}

void HybridPool::run()
{
    std::lock_guard<std::mutex> pool(mPoolLock);
    std::unique_lock<std::mutex> lock(mScheduleLock);
    int cpus = 0;
    for (const auto& device : mDevices) {
        if (device.first != mReservedDevice)
            mJobs.allowDeviceForAll(device.first);
        cpus += device.first < 0 && device.first != mReservedDevice;
    }
    mCpuJobThreads.store(std::max(1, VeskCore::Threads::workerThreads() / std::max(1, cpus)));
    mReservedBusy = false;
    dispatchJobs(true, false);
    mRunOver.wait(lock, [this] { return !mJobs.hasRunningJobs(); });
}

bool HybridPool::allJobsDone()
{
    std::lock_guard<std::mutex> pool(mPoolLock);
    std::lock_guard<std::mutex> lock(mScheduleLock);
    return mJobs.allJobsDone();
}

void HybridPool::dispatchJobs(bool ordinary, bool reserved)
{
    if (mDevices.at(mReservedDevice).busy)
        return;
    for (auto it = mDevices.rbegin(); it != mDevices.rend(); ++it) {
        if (mJobs.hasNoQueuedJobs())
            return;
        const int id = it->first;
        Device& device = it->second;
        if (!(id == mReservedDevice ? reserved : ordinary) || device.busy)
            continue;
        Job* job = mJobs.takeJob(id);
        if (!job)
            continue;
        job->setState(Job::Running);
        if (mMaxActiveTasks != 0 && mJobs.countActiveTasks() > static_cast<unsigned>(mMaxActiveTasks)) {
            job->setState(Job::Queued);
            continue;
        }
        traceJob(id, "push function", job);
        device.busy = true;
        device.job = job;
        Device* target = &device;
        device.worker->push([this, target] { return executeJob(target->job, target->id); });
    }
}

int HybridPool::executeJob(Job* job, int device)
{
    traceJob(device, "begin function", job);
    if (device < 0)
        VeskCore::Threads::applyToThisThread(mCpuJobThreads.load());
    unsigned result = 0;
    {
        const Job::Task task = job->task();
        if (task) {
            try {
                result = task(device);
            } catch (const std::exception& e) {
                debugLog(device, e.what(), job->name(), 1);
                result = HybridWorker::Aborted;
            } catch (...) {
                debugLog(device, "unknown exception", job->name(), 1);
                result = HybridWorker::Aborted;
            }
        }
    }
    Dev::Error error = Dev::Success;
    if (device >= 0) {
        Dev::deviceSynchronize();
        error = Dev::getLastError();
    }
    bool over = false;
    {
        // From here on the job may be destroyed by another thread.
        std::lock_guard<std::mutex> lock(mScheduleLock);
        processResult(job, result, device);
        over = !mJobs.hasRunningJobs();
    }
    if (over)
        mRunOver.notify_one();
    return error;
}

void HybridPool::processResult(Job* job, unsigned result, int device)
{
    mDevices.at(device).busy = false;
    {
        // Dropping the task may delete an auto-delete worker.
        const Job::Task released = recordResult(job, result);
    }
    releaseNextStage(job);
    traceJob(device, "end function", job);
    applyFailurePolicy(job, result, device);
    // The reserved device while it has work, then the ordinary devices, then
    // the reserved device when nothing else runs.
    if (mReservedBusy) {
        dispatchJobs(false, true);
        mReservedBusy = mDevices.at(mReservedDevice).busy;
    }
    dispatchJobs(true, false);
    if (!mJobs.hasRunningJobs()) {
        dispatchJobs(false, true);
        mReservedBusy = mDevices.at(mReservedDevice).busy;
    }
}

Job::Task HybridPool::recordResult(Job* job, unsigned result)
{
    if ((result & (HybridWorker::JobFailed | HybridWorker::RetryJob)) ==
        (HybridWorker::JobFailed | HybridWorker::RetryJob)) {
        job->setState(Job::Queued);
    } else if (result & HybridWorker::JobFailed) {
        job->setState(Job::Failed);
    } else {
        job->setState(Job::Done);
        return job->release();
    }
    return Job::Task();
}

void HybridPool::releaseNextStage(Job* job)
{
    if (job->state() != Job::Done)
        return;
    if (Job* next = mJobs.nextJobInTask(job->id()))
        next->compareAndSetState(Job::Waiting, Job::Queued);
}

void HybridPool::applyFailurePolicy(Job* job, unsigned r, int device)
{
    if (!(r & HybridWorker::JobFailed))
        return; // every rule below needs the failure bit
    const std::string name = job->name();
    const std::uint64_t id = job->id();
    auto log = [&](const char* message) { debugLog(device, message, name, 1); };
    auto cancel = [&] {
        mJobs.cancelAll();
        log("cancel all jobs");
    };
    auto has = [r](unsigned mask) { return (r & mask) == mask; };
    if (device >= 0) {
        // Every job of the same name, then this job only.
        for (const bool sameName : {true, false}) {
            const unsigned otherGpu = sameName ? 0xA5 : 0x25;
            const unsigned cpu = sameName ? 0x55 : 0x15;
            if (has(otherGpu)) {
                if (sameName)
                    mJobs.disallowDeviceForName(device, name);
                else
                    mJobs.disallowDeviceForJob(device, id);
                if (mJobs.hasGpuDeviceAllowed(id)) {
                    log(sameName ? "run same jobs on another GPU" : "retry this job on another GPU");
                    return;
                }
                if (!has(cpu)) {
                    cancel();
                    return;
                }
            }
            if (has(cpu)) {
                for (const auto& d : mDevices) {
                    if (d.first < 0)
                        continue;
                    if (sameName)
                        mJobs.disallowDeviceForName(d.first, name);
                    else
                        mJobs.disallowDeviceForJob(d.first, id);
                }
                if (!mJobs.hasCpuDeviceAllowed(id)) {
                    if (sameName)
                        mJobs.allowDeviceForName(mReservedDevice, name);
                    else
                        mJobs.allowDeviceForJob(mReservedDevice, id);
                    log("enable reserved CPU device");
                }
                log(sameName ? "run same jobs on CPU" : "retry this job on CPU");
                return;
            }
        }
    }
    if (has(HybridWorker::Aborted))
        cancel();
}

bool HybridPool::logs(unsigned level) const
{
    const int mode = mLevel.load(std::memory_order_relaxed);
    return mode >= 0 && level <= static_cast<unsigned>(mode);
}

void HybridPool::traceJob(int device, const char* message, const Job* job)
{
    if (logs(2))
        debugLog(device, message, job->name(), 2);
}

void HybridPool::debugLog(int device, const std::string& message, const std::string& jobName, unsigned level)
{
    if (!logs(level))
        return;
    std::lock_guard<std::mutex> lock(mLevelLock);
    std::string line = device >= 0 ? "[GPU " + std::to_string(device) : "[CPU " + std::to_string(-device - 1);
    line += "] ";
    if (!jobName.empty() && jobName != "unknown")
        line += "(" + jobName + ") ";
    if (level > 1)
        line += "*** DEBUG *** ";
    line += message;
    VeskCore::logLine(line);
}

} // namespace Cuda

#pragma once
// Runs the stages of many HybridWorkers on a set of devices: the GPUs of
// the device list that reach a minimum compute capability, and CPU devices.
// Every device is a GPUWorker (a thread of its own). Each pushed worker
// becomes a task of jobs, one per stage, run one after the other; jobs of
// different tasks run in parallel, one job per device at a time. A GPU
// failure reported by a job moves work to another GPU or to the CPU devices,
// or cancels all queued jobs; the debug log reports these decisions.
//
// Use: construct, setMode, add devices, pushTask every worker, run (returns
// when no job runs any more), allJobsDone, destroy.
// Every public operation waits while run is in progress; none may be called
// from inside a stage.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Cuda/JobQueue.h"

namespace Cuda {

class GPUWorker;
class HybridWorker;

class HybridPool {
public:
    // Starts with CPU device -1, which is the reserved device.
    HybridPool();
    // Stops every device, then destroys every job (deleting the auto-delete
    // workers that still have jobs).
    ~HybridPool();
    HybridPool(const HybridPool&) = delete;
    HybridPool& operator=(const HybridPool&) = delete;

    // 0 logs nothing, 1 the failure policy and job exceptions, 2 also every job.
    void setMode(int level);
    // One GPU per word of the white-space separated list; a word that is not
    // an int is skipped with a warning. Always true.
    bool addGpuDevices(const std::string& list, const std::string& minimumCapability);
    // False when the id is negative, present, not a device, below the
    // capability ("major.minor") or cannot be selected.
    bool addGpuDevice(int id, const std::string& minimumCapability);
    // The new CPU device becomes the reserved one; the one reserved until
    // then becomes ordinary. Always true.
    bool addCpuDevice();
    unsigned getGpuCount();
    int getCpuCount();
    // Every device id, ascending, and the reserved one.
    std::vector<int> deviceIds();
    int reservedDeviceId();
    // Most tasks in progress at once; 0: no limit.
    void setMaxActiveTasks(int n);
    // Another name of setMaxActiveTasks: the job limit (0: none).
    void setJobLimit(int limit) { setMaxActiveTasks(limit); }
    // The worker becomes a task of jobs; null does nothing.
    void pushTask(HybridWorker* worker);
    void run();
    // Every job pushed is Done (false when any was cancelled, failed or
    // never started).
    bool allJobsDone();

private:
    struct Holder;
    struct Device {
        int id = 0;
        std::unique_ptr<GPUWorker> worker;
        bool busy = false;   // a job was pushed and its result is not processed yet
        Job* job = nullptr; // the job pushed last
    };

    bool logs(unsigned level) const;
    void debugLog(int device, const std::string& message, const std::string& jobName, unsigned level);
    // debugLog at level 2 with the job's name, which is read only when logged.
    void traceJob(int device, const char* message, const Job* job);
    int executeJob(Job* job, int device); // a device result code
    void dispatchJobs(bool ordinary, bool reserved);
    // Records a job's result, applies the failure policy and dispatches.
    void processResult(Job* job, unsigned result, int device);
    Job::Task recordResult(Job* job, unsigned result);
    void releaseNextStage(Job* job);
    void applyFailurePolicy(Job* job, unsigned result, int device);

    std::atomic<int> mLevel{0};
    std::mutex mLevelLock; // held while a log line is written and while the level is set
    std::map<int, Device> mDevices;
    int mReservedDevice = -1;
    int mMaxActiveTasks = 0;
    // OpenMP threads of a job on a CPU device: the process's thread budget
    // shared by the CPU devices that take jobs (set when a run starts), so
    // that jobs running side by side do not start a team each of the size of
    // the budget.
    std::atomic<int> mCpuJobThreads{1};
    // The scheduling state (job queue, busy marks) changes only under the
    // schedule lock: run takes it to start dispatching, then waits on
    // mRunOver; each device thread takes it when its job has finished to
    // record the result and dispatch the next jobs. Nothing polls.
    std::mutex mScheduleLock;
    std::condition_variable mRunOver; // signalled when no job runs any more
    bool mReservedBusy = false;      // the reserved device took a job
    std::mutex mPoolLock;
    JobQueue mJobs;
};

} // namespace Cuda

#pragma once
// Base of every piece of work the hybrid scheduler (HybridPool) runs: a
// sequence of named stages. Stage 0 always exists and calls run(); a worker
// that adds stages with addStage has only its added stages run, one after
// the other, each on whichever device the scheduler picks. Before a stage
// runs, deviceId() is set to that device (>= 0 a GPU already selected on the
// calling thread, < 0 a CPU device); a stage returns a result code made of
// the bits below.
#include <atomic>
#include <deque>
#include <functional>
#include <string>

namespace Cuda {

class HybridWorker {
public:
    using StageFunction = std::function<unsigned()>;
    struct Stage {
        std::string name;
        StageFunction function;
    };

    // Result-code bits.
    enum : unsigned {
        JobFailed = 0x01,     // the stage failed
        CancelAllJobs = 0x02, // cancel every queued job
        RetryJob = 0x04,      // with JobFailed: queue the job again
        UseCpu = 0x10,        // the work may move to the CPU devices
        UseOtherGpu = 0x20,   // the work may move to another GPU
        SameJobsOnCpu = 0x40, // with UseCpu: every job of the same stage name
        SameJobsOnGpu = 0x80, // with UseOtherGpu: every job of the same stage name
    };
    // The codes the workers of this system return besides 0.
    static constexpr unsigned Aborted = JobFailed | CancelAllJobs; // 3: the abort flag was seen
    static constexpr unsigned CpuOnly = JobFailed | RetryJob | UseCpu | SameJobsOnCpu; // 85
    static constexpr unsigned GpuFailed = CpuOnly | UseOtherGpu | SameJobsOnGpu;       // 245

    HybridWorker();
    virtual ~HybridWorker();
    HybridWorker(const HybridWorker&) = delete;
    HybridWorker& operator=(const HybridWorker&) = delete;

    // The work of stage 0.
    virtual unsigned run();

    // Appends a stage that calls the member function on the worker.
    template <class W>
    void addStage(unsigned (W::*function)(), W* worker, const std::string& name)
    {
        mStages.push_back(Stage{name, [worker, function] { return (worker->*function)(); }});
    }
    // The same, on this worker.
    template <class W>
    void addStep(const std::string& name, unsigned (W::*function)())
    {
        addStage(function, static_cast<W*>(this), name);
    }

    unsigned stageCount() const { return static_cast<unsigned>(mStages.size()); }
    // Empty text / an empty callable for an index at or past the count.
    std::string stageName(unsigned index) const;
    StageFunction stageFunction(unsigned index) const;

    int deviceId() const { return mDeviceId.load(std::memory_order_relaxed); }
    int device() const { return deviceId(); }
    void setDeviceId(int id) { mDeviceId.store(id, std::memory_order_relaxed); }

    // Set: the scheduler deletes the worker once the job of its last stage
    // is released or destroyed; the caller must not touch it after pushing.
    bool autoDelete() const { return mAutoDelete; }
    void setAutoDelete(bool value) { mAutoDelete = value; }
    void setDeleteWhenDone(bool value) { setAutoDelete(value); }

private:
    std::deque<Stage> mStages;
    std::atomic<int> mDeviceId{-1};
    bool mAutoDelete = false;
};

} // namespace Cuda

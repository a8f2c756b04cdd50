#pragma once
// One device of the hybrid scheduler: a thread of its own that runs queued
// commands in order. For a GPU (id >= 0) the thread first selects that GPU,
// so every later command, and every device call made inside it, uses it; a
// negative id is a CPU device and a plain command thread.
//
// A command returns a device result code. The first non-zero one not yet
// reported is kept and thrown by synchronize() as "CUDA Error: " + the
// runtime's text for the code.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "Platform/Device/DeviceRuntime.h"

namespace Cuda {

class GPUWorker {
public:
    using Command = std::function<Platform::Device::Error()>;

    // For id >= 0 selects the GPU on the new thread and waits for it; a
    // failure is thrown as "CUDA Error: " + text, with the thread stopped.
    explicit GPUWorker(int id);
    // Runs the commands pending at this moment, then ends the thread.
    ~GPUWorker();
    GPUWorker(const GPUWorker&) = delete;
    GPUWorker& operator=(const GPUWorker&) = delete;

    int id() const { return mId; }
    // Queues the command; does not wait.
    void push(Command command);
    // push, then synchronize; one caller at a time.
    void execute(Command command);
    // Waits until every queued command has run, then throws the kept error
    // (and forgets it).
    void synchronize();
    // Commands queued or running; 0 means the device is idle.
    unsigned pendingCount() const;

private:
    void loop();
    void stop();

    const int mId;
    bool mStop = false;
    bool mHasWork = false;
    bool mEnded = false;
    Platform::Device::Error mStickyError = Platform::Device::Success;
    std::deque<Command> mPending;
    unsigned mInFlight = 0;
    mutable std::mutex mQueueLock; // guards every member above
    std::mutex mSubmitLock;
    std::condition_variable mWorkCondition;
    std::condition_variable mIdleCondition;
    std::thread mThread;
};

} // namespace Cuda

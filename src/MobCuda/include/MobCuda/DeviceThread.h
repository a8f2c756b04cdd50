#pragma once
// A job thread for one compute device (a negative id: the CPU). Jobs return
// a device result code; the first failure is kept and rethrown by whoever
// waits for the thread.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Device/DeviceRuntime.h"

namespace Cuda {

class DeviceThread {
public:
    using Job = std::function<Platform::Device::Error()>;

    // For an id of 0 or more the thread first makes that device current on
    // itself; a failure there is thrown as "CUDA Error: " + text.
    explicit DeviceThread(int device);
    ~DeviceThread();
    DeviceThread(const DeviceThread&) = delete;
    DeviceThread& operator=(const DeviceThread&) = delete;

    int device() const { return mDevice; }
    void push(Job job);
    // Jobs queued or running; 0 means idle.
    int pendingCount();
    // Blocks until idle; a stored failure is cleared and thrown as
    // "CUDA Error: " + text.
    void waitAndRethrow();
    // Queues the job, waits for it and rethrows its failure.
    void runSynchronously(Job job);

private:
    void loop();

    int mDevice;
    std::thread mThread;
    std::mutex mMutex;     // queue, flags, result
    std::mutex mSyncMutex; // serialises synchronous runs
    std::condition_variable mWake;
    std::condition_variable mIdle;
    std::vector<Job> mQueue;
    int mRunning = 0;
    bool mBusy = false;
    bool mStop = false;
    bool mStarted = false;
    Platform::Device::Error mResult = 0;
};

} // namespace Cuda

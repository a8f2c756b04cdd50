/*
 * Runs jobs one after another on a worker thread, which first selects its device unless the index
 * is negative. push queues work and returns; the loop takes the whole queue as a batch and keeps
 * the first error, which the next waitAndRethrow throws on the caller's thread. The queue, flags
 * and result are shared under mMutex, with mWake announcing work and mIdle announcing start-up and
 * completion.
 */
#include "MobCuda/DeviceThread.h"

#include <stdexcept>
#include <string>

namespace Device = Platform::Device;

namespace Cuda {

DeviceThread::DeviceThread(int device) : mDevice(device)
{
    Device::Error startResult = Device::Success;
    mThread = std::thread([this, device, &startResult] {
        Device::Error e = Device::Success;
        if (device >= 0)
            e = Device::setDevice(device);
        {
            std::lock_guard<std::mutex> lock(mMutex);
            startResult = e;
            mStarted = true;
            if (e != Device::Success)
                mStop = true;
        }
        mIdle.notify_all();
        if (e == Device::Success)
            loop();
    });
    std::unique_lock<std::mutex> lock(mMutex);
    // startResult lives on this stack, so the constructor must not go on before the worker has
    // written it.
    mIdle.wait(lock, [this] { return mStarted; });
    if (startResult != Device::Success) {
        lock.unlock();
        // The destructor does not run when a constructor throws, so the thread has to be joined
        // here.
        mThread.join();
        throw std::runtime_error(std::string("CUDA Error: ") + Device::errorString(startResult));
    }
}

DeviceThread::~DeviceThread()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
        mBusy = true;
    }
    mWake.notify_all();
    if (mThread.joinable())
        mThread.join();
}

void DeviceThread::push(Job job)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mQueue.push_back(std::move(job));
        mBusy = true;
    }
    mWake.notify_all();
}

int DeviceThread::pendingCount()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return static_cast<int>(mQueue.size()) + mRunning;
}

void DeviceThread::loop()
{
    for (;;) {
        std::vector<Job> jobs;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mWake.wait(lock, [this] { return mStop || !mQueue.empty(); });
            // Stopping waits for an empty queue, so jobs pushed before destruction still run.
            if (mQueue.empty() && mStop)
                return;
            jobs.swap(mQueue);
            mRunning = static_cast<int>(jobs.size());
        }
        Device::Error first = Device::Success;
        for (Job& job : jobs) {
            Device::Error r = Device::ErrorUnknown;
            // An exception leaving the thread would end the process; it becomes ErrorUnknown and
            // the batch goes on.
            try {
                r = job ? job() : Device::Success;
            } catch (...) {
                r = Device::ErrorUnknown;
            }
            if (first == Device::Success)
                first = r;
            std::lock_guard<std::mutex> lock(mMutex);
            --mRunning;
        }
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (mResult == Device::Success)
                mResult = first;
            // Work pushed during the batch keeps mBusy set, so waiters sleep on until it has run
            // too.
            if (mQueue.empty()) {
                mBusy = false;
                mIdle.notify_all();
            }
        }
    }
}

void DeviceThread::waitAndRethrow()
{
    std::unique_lock<std::mutex> lock(mMutex);
    mIdle.wait(lock, [this] { return !mBusy || (mStop && mQueue.empty() && mRunning == 0); });
    if (mResult != Device::Success) {
        const Device::Error e = mResult;
        mResult = Device::Success;
        throw std::runtime_error(std::string("CUDA Error: ") + Device::errorString(e));
    }
}

// An error left by an earlier push is thrown here as well. A job must not call this on its own
// thread, as it would wait for itself.
void DeviceThread::runSynchronously(Job job)
{
    std::lock_guard<std::mutex> sync(mSyncMutex);
    push(std::move(job));
    waitAndRethrow();
}

} // namespace Cuda

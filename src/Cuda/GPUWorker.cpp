/*
 * Runs commands for one device on a dedicated thread and hands their first failure to whoever
 * waits. push fills mPending, loop takes the whole queue as a batch and runs it outside the lock,
 * and synchronize sleeps until mHasWork falls. That flag stays set until a batch ends with nothing
 * newly queued, so waiting covers running commands too. A command must not call execute or
 * synchronize on its own worker, as it would wait for itself.
 */
#include "Cuda/GPUWorker.h"

#include <omp.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace Device = Platform::Device;

namespace Cuda {

GPUWorker::GPUWorker(int id) : mId(id)
{
    // The command thread's parallel regions use as many threads as the
    // thread that made the worker (a new thread would start from the
    // OpenMP default, every core, whatever the engine was set to).
    const int threads = omp_get_max_threads();
    mThread = std::thread([this, threads] {
        omp_set_num_threads(threads);
        loop();
    });
    if (mId < 0)
        return;
    try {
        execute([id] { return Device::setDevice(id); });
    } catch (...) {
        // A constructor that throws gets no destructor call, and destroying a joinable thread
        // terminates the program, so the thread is joined first.
        stop();
        throw;
    }
}

GPUWorker::~GPUWorker()
{
    stop();
}

void GPUWorker::stop()
{
    {
        std::lock_guard<std::mutex> lock(mQueueLock);
        mStop = true;
        mHasWork = true;
    }
    mWorkCondition.notify_one();
    if (mThread.joinable())
        mThread.join();
}

void GPUWorker::push(Command command)
{
    {
        std::lock_guard<std::mutex> lock(mQueueLock);
        mPending.push_back(std::move(command));
        mHasWork = true;
    }
    mWorkCondition.notify_one();
}

void GPUWorker::execute(Command command)
{
    // An error left by an earlier push is thrown here too, even if this command succeeds.
    std::lock_guard<std::mutex> submit(mSubmitLock);
    push(std::move(command));
    synchronize();
}

void GPUWorker::synchronize()
{
    std::unique_lock<std::mutex> lock(mQueueLock);
    mIdleCondition.wait(lock, [this] { return !mHasWork || mEnded; });
    if (mStickyError != Device::Success) {
        const Device::Error error = mStickyError;
        mStickyError = Device::Success;
        throw std::runtime_error(std::string("CUDA Error: ") + Device::errorString(error));
    }
}

unsigned GPUWorker::pendingCount() const
{
    std::lock_guard<std::mutex> lock(mQueueLock);
    return static_cast<unsigned>(mPending.size()) + mInFlight;
}

void GPUWorker::loop()
{
    std::vector<Command> batch;
    for (;;) {
        bool stopSeen = false;
        {
            std::unique_lock<std::mutex> lock(mQueueLock);
            mWorkCondition.wait(lock, [this] { return mHasWork || mStop; });
            // Read under the queue's lock, so commands pending when stop was set are in this last
            // batch.
            stopSeen = mStop;
            batch.assign(std::make_move_iterator(mPending.begin()), std::make_move_iterator(mPending.end()));
            mPending.clear();
            mInFlight = static_cast<unsigned>(batch.size());
        }
        Device::Error first = Device::Success;
        for (Command& command : batch) {
            Device::Error result = Device::ErrorUnknown;
            try {
                result = command ? command() : Device::Success;
            } catch (...) {
                result = Device::ErrorUnknown;
            }
            // Releases the captures before the count drops, so a count of 0 means they are gone.
            command = nullptr;
            if (first == Device::Success)
                first = result;
            std::lock_guard<std::mutex> lock(mQueueLock);
            --mInFlight;
        }
        batch.clear();
        bool idle = false;
        {
            std::lock_guard<std::mutex> lock(mQueueLock);
            if (mStickyError == Device::Success)
                mStickyError = first;
            // Commands pushed while the batch ran keep mHasWork set, and waiters sleep on.
            if (mPending.empty()) {
                mHasWork = false;
                idle = true;
            }
            if (stopSeen)
                mEnded = true;
        }
        if (idle || stopSeen)
            mIdleCondition.notify_all();
        if (stopSeen)
            return;
    }
}

} // namespace Cuda

#include "VeskCore/Threads/BackgroundThread.h"

#include <exception>
#include <new>
#include <system_error>

namespace VeskCore {

BackgroundThread::~BackgroundThread()
{
    // Dropped by its own run: the thread object cannot join itself.
    if (!wait() && mThread.joinable())
        mThread.detach();
}

bool BackgroundThread::start(std::function<void()> work, EndCallback onEnd)
{
    std::lock_guard<std::mutex> joining(mJoinMutex);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mRunning)
            return false;
        mRunning = true;
    }
    if (mThread.joinable())
        mThread.join();
    try {
        mThread = std::thread([this, work = std::move(work), onEnd = std::move(onEnd)] { run(work, onEnd); });
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(mMutex);
        mRunning = false;
        return false;
    }
    return true;
}

void BackgroundThread::run(const std::function<void()>& work, const EndCallback& onEnd)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mRunThread = std::this_thread::get_id();
    }
    std::string failure;
    try {
        work();
    } catch (const std::bad_alloc&) {
        failure = "There is not enough memory.";
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "Unknown error.";
    }
    if (onEnd)
        onEnd(failure);
    std::lock_guard<std::mutex> lock(mMutex);
    mRunning = false;
    mRunThread = std::thread::id();
    mEnded.notify_all();
}

bool BackgroundThread::isRunning() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRunning;
}

bool BackgroundThread::wait()
{
    {
        std::unique_lock<std::mutex> lock(mMutex);
        if (mRunThread == std::this_thread::get_id())
            return false;
        mEnded.wait(lock, [this] { return !mRunning; });
    }
    join();
    return true;
}

bool BackgroundThread::wait(std::chrono::milliseconds timeout)
{
    {
        std::unique_lock<std::mutex> lock(mMutex);
        if (mRunThread == std::this_thread::get_id())
            return false;
        if (!mEnded.wait_for(lock, timeout, [this] { return !mRunning; }))
            return false;
    }
    join();
    return true;
}

void BackgroundThread::join()
{
    std::lock_guard<std::mutex> joining(mJoinMutex);
    if (mThread.joinable())
        mThread.join();
}

} // namespace VeskCore

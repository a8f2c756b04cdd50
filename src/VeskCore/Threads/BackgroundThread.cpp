/*
 * Runs one piece of work on its own thread under two locks: mMutex guards the flags and the run's
 * thread id, mJoinMutex the thread object. start() sets the running flag; run() clears it after
 * the work and the end callback, wakes the waiters, then runs the last step. A wait therefore has
 * two stages, first the flag and then the join that covers the last step. Where both locks are
 * held, mJoinMutex is taken first.
 */
#include "VeskCore/Threads/BackgroundThread.h"

#include <exception>
#include <new>
#include <system_error>

namespace VeskCore {

BackgroundThread::~BackgroundThread()
{
    wait();
    // Dropped by its own run: the thread object cannot join itself.
    std::lock_guard<std::mutex> joining(mJoinMutex);
    if (mThread.joinable())
        mThread.detach();
}

bool BackgroundThread::start(std::function<void()> work, EndCallback onEnd, std::function<void()> last)
{
    std::lock_guard<std::mutex> joining(mJoinMutex);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mRunning)
            return false;
        mRunning = true;
        mFinished = false;
    }
    // The previous run has ended, but its thread may still be in its last step. A start made from
    // that step is on this very thread, which cannot join itself.
    if (mThread.joinable()) {
        if (mThread.get_id() == std::this_thread::get_id())
            mThread.detach();
        else
            mThread.join();
    }
    try {
        mThread = std::thread([this, work = std::move(work), onEnd = std::move(onEnd), last = std::move(last)] {
            run(work, onEnd, last);
        });
    } catch (const std::system_error&) {
        // With no thread, run() cannot reset the flag, so it is cleared here; onEnd and last are
        // not called.
        std::lock_guard<std::mutex> lock(mMutex);
        mRunning = false;
        return false;
    }
    return true;
}

void BackgroundThread::run(const std::function<void()>& work, const EndCallback& onEnd,
                           const std::function<void()>& last)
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
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mRunning = false;
        mFinished = true;
    }
    mEnded.notify_all();
    if (last)
        last();
    // If the last step started a new run, mRunThread may already hold that thread's id, which must
    // stay for waits made inside it.
    std::lock_guard<std::mutex> lock(mMutex);
    // A run started from the last step has its own thread by now.
    if (mRunThread == std::this_thread::get_id())
        mRunThread = std::thread::id();
}

bool BackgroundThread::isRunning() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRunning;
}

bool BackgroundThread::isFinished() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mFinished;
}

bool BackgroundThread::wait()
{
    return waitUntil(nullptr);
}

bool BackgroundThread::wait(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    return waitUntil(&deadline);
}

bool BackgroundThread::waitUntil(const std::chrono::steady_clock::time_point* deadline)
{
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // From the thread itself: not inside the work, ended in its last step
        // (which must not join itself).
        if (mRunThread == std::this_thread::get_id())
            return !mRunning;
        const auto ended = [this] { return !mRunning; };
        if (!deadline)
            mEnded.wait(lock, ended);
        else if (!mEnded.wait_until(lock, *deadline, ended))
            return false;
    }
    // mMutex is released by now: run() locks it once more before the thread can end, so joining
    // under it would deadlock.
    join();
    return true;
}

void BackgroundThread::join()
{
    // Joining waits for the last step too.
    std::lock_guard<std::mutex> joining(mJoinMutex);
    if (mThread.joinable())
        mThread.join();
}

} // namespace VeskCore

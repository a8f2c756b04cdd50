/*
 * Runs a job on a std::thread and lets other threads wait for its end. The two flags and the
 * condition variable work under mMutex, while mThread is touched only by start and join, which the
 * owner must not call concurrently.
 */
#include "InterfaceCore/JobThread.h"

#include <chrono>
#include <utility>

JobThread::~JobThread()
{
    join();
}

void JobThread::start(std::function<void()> work, std::function<void()> last)
{
    // Assigning to a std::thread that is still joinable would terminate the program.
    join();
    {
        // Set before the thread exists, so a wait right after start can't mistake the job for
        // ended.
        std::lock_guard<std::mutex> lock(mMutex);
        mRunning = true;
        mFinished = false;
    }
    mThread = std::thread([this, work = std::move(work), last = std::move(last)] {
        work();
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mRunning = false;
            mFinished = true;
        }
        mEnded.notify_all();
        // Called without the lock, so last may itself call isRunning, which then gives false.
        if (last)
            last();
    });
}

bool JobThread::wait(unsigned long milliseconds)
{
    {
        std::unique_lock<std::mutex> lock(mMutex);
        const auto ended = [this] { return !mRunning; };
        if (milliseconds == ULONG_MAX)
            mEnded.wait(lock, ended);
        else if (!mEnded.wait_for(lock, std::chrono::milliseconds(milliseconds), ended))
            return false;
    }
    join();
    return true;
}

bool JobThread::isRunning() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRunning;
}

bool JobThread::isFinished() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mFinished;
}

void JobThread::join()
{
    // last is the thread's last step; joining waits for it.
    if (mThread.joinable() && mThread.get_id() != std::this_thread::get_id())
        mThread.join();
}

#pragma once
// The thread a long-lived worker or a driver owns: start() runs one piece of
// work on a thread of its own, wait() joins it, the destructor waits.
// Nothing the work throws leaves it: the reason is handed to the end
// callback, which runs on the thread after the work (also after a throw),
// while isRunning() still holds. Then the run counts as ended (isRunning()
// false, isFinished() true) and the thread's last step runs, as a QThread's
// finished(): a receiver told from there sees the run ended. wait() returns
// after that step. One run at a time; start, wait and isRunning from any
// thread (a wait from inside the work returns false, from the last step
// true). The sanitizers see its start, end and join.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace VeskCore {

class BackgroundThread {
public:
    // "There is not enough memory." for bad_alloc, the error's text, or
    // "Unknown error."; empty when the work returned.
    using EndCallback = std::function<void(const std::string& failure)>;

    BackgroundThread() = default;
    ~BackgroundThread();
    BackgroundThread(const BackgroundThread&) = delete;
    BackgroundThread& operator=(const BackgroundThread&) = delete;

    // False while a run goes on; the previous run's thread is joined first.
    bool start(std::function<void()> work, EndCallback onEnd = {}, std::function<void()> last = {});
    bool isRunning() const;
    // True once a run has ended, until the next starts.
    bool isFinished() const;
    // Until the run has ended and its thread is joined: true then, false
    // after the timeout or inside the work.
    bool wait();
    bool wait(std::chrono::milliseconds timeout);

private:
    void run(const std::function<void()>& work, const EndCallback& onEnd, const std::function<void()>& last);
    bool waitUntil(const std::chrono::steady_clock::time_point* deadline);
    void join();

    mutable std::mutex mMutex;
    std::condition_variable mEnded;
    bool mRunning = false;
    bool mFinished = false;
    // The running work's thread, for a wait from inside the run.
    std::thread::id mRunThread;
    // Guards the thread object: joins from two waiting threads.
    std::mutex mJoinMutex;
    std::thread mThread;
};

} // namespace VeskCore

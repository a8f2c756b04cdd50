#pragma once
// A long-lived worker's thread, owned by the worker object: start() runs one
// piece of work on a thread of its own, wait() joins it, the destructor
// waits. Nothing the work throws leaves it: the reason is handed to the end
// callback, which runs on the thread after the work (also after a throw),
// while isRunning() still holds. One run at a time; start, wait and
// isRunning from any thread but the run's own (wait there returns false).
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
    bool start(std::function<void()> work, EndCallback onEnd = {});
    bool isRunning() const;
    // Until the run has ended and its thread is joined: true then, false
    // after the timeout or on the run's own thread.
    bool wait();
    bool wait(std::chrono::milliseconds timeout);

private:
    void run(const std::function<void()>& work, const EndCallback& onEnd);
    void join();

    mutable std::mutex mMutex;
    std::condition_variable mEnded;
    bool mRunning = false;
    // The running work's thread, for a wait from inside the run.
    std::thread::id mRunThread;
    // Guards the thread object: joins from two waiting threads.
    std::mutex mJoinMutex;
    std::thread mThread;
};

} // namespace VeskCore

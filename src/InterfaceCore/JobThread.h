#pragma once
// The thread a driver owns to run its job: a plain thread that nothing
// outside its owner sees, so nothing can stop it but the job's own end, and
// whose start, end and join the sanitizers see. Qt adopts it when the work
// uses it (an event loop, objects living on it). Any thread but its own.
#include <climits>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class JobThread {
public:
    JobThread() = default;
    // Waits for a job that still runs.
    ~JobThread();
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    // Runs work on a new thread, then last once the job counts as ended
    // (the thread's last step: wait() returns after it). Waits first for
    // an earlier job that has ended; the caller does not start a second
    // while one runs.
    void start(std::function<void()> work, std::function<void()> last = {});
    // As QThread::wait: true when the job has ended (or none was started).
    bool wait(unsigned long milliseconds = ULONG_MAX);
    bool isRunning() const;
    bool isFinished() const;

private:
    void join();

    std::thread mThread;
    mutable std::mutex mMutex;
    std::condition_variable mEnded;
    bool mRunning = false;
    bool mFinished = false;
};

#pragma once
// Runs a batch of independent workers on the OpenMP threads and waits for
// all of them. Mode 0: static schedule; mode 1: dynamic, one at a time.
#include <list>
#include <string>
#include <vector>

namespace VeskCore {

class WorkerThread;

class WorkerThreadPool {
public:
    explicit WorkerThreadPool(int mode = 0);
    // serial: run the workers one after another on the calling thread.
    WorkerThreadPool(bool serial, int mode);
    ~WorkerThreadPool();
    WorkerThreadPool(const WorkerThreadPool&) = delete;
    WorkerThreadPool& operator=(const WorkerThreadPool&) = delete;

    void add(WorkerThread* worker);
    void add(const std::list<WorkerThread*>& workers);
    void add(const std::vector<WorkerThread*>& workers);

    // Runs every queued worker once, deletes the auto-delete ones in queue
    // order and empties the queue. An exception leaving a worker is caught
    // and logged after the loop; it never reaches the caller.
    void run();

    // Number of workers whose run threw during the last run.
    int failedCount() const { return mFailed; }
    std::size_t size() const { return mWorkers.size(); }

private:
    std::vector<WorkerThread*> mWorkers;
    int mMode;
    bool mSerial = false;
    int mFailed = 0;
};

} // namespace VeskCore

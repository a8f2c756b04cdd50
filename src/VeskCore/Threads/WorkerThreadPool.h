#pragma once
// Runs a batch of independent workers on the OpenMP threads and waits for
// all of them.
#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

namespace VeskCore {

class WorkerThread;

class WorkerThreadPool {
public:
    // How the loop over the queued workers is shared out among the threads.
    enum class Schedule : std::int32_t {
        Static = 0,  // each thread takes one contiguous block of workers
        Dynamic = 1, // each free thread takes the next unclaimed worker
    };
    // Where the workers run.
    enum class Execution {
        Parallel, // on the OpenMP threads, the calling thread among them
        Serial,   // one after another on the calling thread, in queue order
    };

    explicit WorkerThreadPool(Schedule schedule = Schedule::Static, Execution execution = Execution::Parallel);
    ~WorkerThreadPool();
    WorkerThreadPool(const WorkerThreadPool&) = delete;
    WorkerThreadPool& operator=(const WorkerThreadPool&) = delete;

    void add(WorkerThread* worker);
    void add(const std::list<WorkerThread*>& workers);
    void add(const std::vector<WorkerThread*>& workers);

    // Runs every queued worker once (none under a schedule other than the
    // two above), deletes the auto-delete ones in queue order and empties
    // the queue. An exception leaving a worker is caught and logged after
    // the loop; it never reaches the caller.
    void run();

    // Number of workers whose run threw during the last run.
    int failedCount() const { return mFailed; }
    std::size_t size() const { return mWorkers.size(); }

private:
    std::vector<WorkerThread*> mWorkers;
    Schedule mSchedule;
    Execution mExecution;
    int mFailed = 0;
};

} // namespace VeskCore

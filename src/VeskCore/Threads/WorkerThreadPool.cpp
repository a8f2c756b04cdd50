/*
 * Queues worker pointers and runs them as one batch, serially or in an OpenMP loop. Each worker's
 * outcome goes into a slot of its own; once the loop is over, the calling thread logs failures,
 * deletes auto-delete workers and empties the queue.
 */
#include "VeskCore/Threads/WorkerThreadPool.h"

#include "VeskCore/Logger.h"
#include "VeskCore/Threads/WorkerThread.h"

#include <exception>
#include <string>

namespace VeskCore {

WorkerThreadPool::WorkerThreadPool(Schedule schedule, Execution execution)
    : mSchedule(schedule), mExecution(execution)
{
}

// Workers still queued run here, so those the pool does not delete must outlive it.
WorkerThreadPool::~WorkerThreadPool() { run(); }

void WorkerThreadPool::add(WorkerThread* worker)
{
    // Nulls are dropped here, as run() dereferences every entry untested.
    if (worker)
        mWorkers.push_back(worker);
}

void WorkerThreadPool::add(const std::list<WorkerThread*>& workers)
{
    for (WorkerThread* w : workers)
        add(w);
}

void WorkerThreadPool::add(const std::vector<WorkerThread*>& workers)
{
    for (WorkerThread* w : workers)
        add(w);
}

namespace {
// Runs one worker; returns the exception text when it threw.
bool runOne(WorkerThread* w, std::string& error)
{
    // An exception must not leave an OpenMP loop body, so it is turned into text here.
    try {
        w->run();
        return true;
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "unknown exception";
    }
    return false;
}
} // namespace

void WorkerThreadPool::run()
{
    const int n = static_cast<int>(mWorkers.size());
    std::vector<std::string> errors(mWorkers.size());
    // char rather than bool: vector<bool> packs flags into shared bytes, and threads writing
    // neighbouring ones would race.
    std::vector<char> failed(mWorkers.size(), 0);
    const bool known = mSchedule == Schedule::Static || mSchedule == Schedule::Dynamic;
    if (n > 0 && known) {
        if (mExecution == Execution::Serial) {
            for (int i = 0; i < n; ++i)
                failed[i] = !runOne(mWorkers[i], errors[i]);
        } else if (mSchedule == Schedule::Static) {
#pragma omp parallel for schedule(static)
            for (int i = 0; i < n; ++i)
                failed[i] = !runOne(mWorkers[i], errors[i]);
        } else {
#pragma omp parallel for schedule(dynamic, 1)
            for (int i = 0; i < n; ++i)
                failed[i] = !runOne(mWorkers[i], errors[i]);
        }
    }
    // Also reached when the schedule is unknown: nothing ran, but the workers are still released.
    mFailed = 0;
    for (int i = 0; i < n; ++i) {
        if (failed[i]) {
            ++mFailed;
            logLine("Warning: worker ", i, " failed: ", errors[i]);
        }
        if (mWorkers[i]->isAutoDelete())
            delete mWorkers[i];
    }
    mWorkers.clear();
}

} // namespace VeskCore

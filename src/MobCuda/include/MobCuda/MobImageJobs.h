#pragma once
// The shape every CPU image operation shares: one job per row (and depth
// slice), run on a worker pool of schedule mode 0 created by the caller.
#include <vector>

#include "VeskCore/Threads/WorkerThread.h"
#include "VeskCore/Threads/WorkerThreadPool.h"

namespace MobImageJobs {

// Runs the jobs (each marked for automatic deletion) and waits for them.
inline void run(std::vector<VeskCore::WorkerThread*>& jobs)
{
    VeskCore::WorkerThreadPool pool(0);
    for (VeskCore::WorkerThread* job : jobs) {
        job->setAutoDelete(true);
        pool.add(job);
    }
    jobs.clear();
    pool.run();
}

} // namespace MobImageJobs

#pragma once
// The shape every CPU image operation shares: one job per row (and depth
// slice), run on a worker pool with the static schedule created by the caller.
#include <vector>

#include "VeskCore/Threads/WorkerThread.h"
#include "VeskCore/Threads/WorkerThreadPool.h"

namespace MobImageJobs {

// Runs the jobs (each marked for automatic deletion) and waits for them.
inline void run(std::vector<VeskCore::WorkerThread*>& jobs)
{
    VeskCore::WorkerThreadPool pool;
    for (VeskCore::WorkerThread* job : jobs) {
        job->setAutoDelete(true);
        pool.add(job);
    }
    jobs.clear();
    pool.run();
}

// One job per row of one slice, made by make(y), run together.
template <class MakeJob>
void perRow(unsigned int height, MakeJob make)
{
    std::vector<VeskCore::WorkerThread*> jobs;
    jobs.reserve(height);
    for (unsigned int y = 0; y < height; ++y)
        jobs.push_back(make(y));
    run(jobs);
}

// One job per row of every depth slice of image, made by make(slice, z, y),
// run together.
template <class Image, class MakeJob>
void perSliceRow(const Image& image, MakeJob make)
{
    std::vector<VeskCore::WorkerThread*> jobs;
    for (unsigned int z = 0; z < image.mDepth; ++z) {
        Image s = image.slice(z);
        for (unsigned int y = 0; y < image.mHeight; ++y)
            jobs.push_back(make(s, z, y));
    }
    run(jobs);
}

} // namespace MobImageJobs

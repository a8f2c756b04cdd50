/*
 * Computes the window mean, and on request the variance, for the pixels of a region, either on the
 * host with one worker per region row or on the current device with a single call. Both ways size
 * their outputs to the region and keep them in separate members, so a run on one side leaves the
 * other side's images as they were.
 */
#include "VeskBramor/VeskDorneth/WindowStatistics.h"

#include <algorithm>

#include "VeskBramor/VeskDorneth/DornethKernels.h"
#include "VeskBramor/VeskDorneth/DornethMeanCalculatorWorker.h"
#include "VeskCore/Threads/WorkerThreadPool.h"

namespace VeskDorneth {

void WindowStatistics::computeOnHost(const MobImage<float>& image, const ImageRegion& region, int windowSize,
                                     bool withVariance)
{
    // Negative extents count as 0, since the unsigned cast would make them huge.
    const unsigned int w = static_cast<unsigned int>(std::max(region.width, 0));
    const unsigned int h = static_cast<unsigned int>(std::max(region.height, 0));
    mHostMean = MobImage<float>(w, h, 1, 1, -1.0f);
    // An empty image drops the variance of an earlier call when none is asked for now.
    mHostVariance = withVariance ? MobImage<float>(w, h, 1, 1, -1.0f) : MobImage<float>();
    VeskCore::WorkerThreadPool pool(VeskCore::WorkerThreadPool::Schedule::Static);
    for (unsigned int i = 0; i < h; ++i) {
        ImageRegion row;
        row.x = 0;
        row.y = static_cast<int>(i);
        row.width = static_cast<int>(w);
        row.height = 1;
        pool.add(new DornethMeanCalculatorWorker(image, region, row, windowSize, mHostMean, mHostVariance,
                                                 withVariance));
    }
    pool.run();
}

void WindowStatistics::computeOnDevice(const MobDeviceImage<float>& image, const ImageRegion& region, int windowSize,
                                       bool withVariance)
{
    const unsigned int w = static_cast<unsigned int>(std::max(region.width, 0));
    const unsigned int h = static_cast<unsigned int>(std::max(region.height, 0));
    // The outputs must have their region size before the call below, which receives them as its
    // targets.
    mDeviceMean = MobDeviceImage<float>(w, h, 1, 1, -1.0f, true);
    mDeviceVariance = withVariance ? MobDeviceImage<float>(w, h, 1, 1, -1.0f, true) : MobDeviceImage<float>();
    calculateWindowStatisticsOnDevice(image, region, windowSize, mDeviceMean, mDeviceVariance, withVariance);
}

} // namespace VeskDorneth

/*
 * Fills a neighbour's samples for one region, on the host with one pool task per region row and on
 * the device with a single call. Both first make sure the buffer has room for count samples with
 * the right channel number, 6 or 8 when steerable, and replace it through the caller's reference
 * if not.
 */
#include "VeskBramor/VeskDorneth/DataFiller.h"

#include <algorithm>

#include "VeskBramor/VeskDorneth/DornethDataFillerWorker.h"
#include "VeskBramor/VeskDorneth/DornethKernels.h"
#include "VeskCore/Threads/WorkerThreadPool.h"

namespace VeskDorneth {

void DataFiller::fillOnHost(const MobImage<unsigned int>& sampleCounts, const MobImage<float>& lineParameters,
                            const ImageRegion& region, float step, MobImage<float>& samples, std::int64_t count,
                            bool steerable)
{
    const unsigned int channels = steerable ? 8u : 6u;
    // A wider buffer is kept: width 1200 serves a count of 1000, and the samples past count keep
    // their old values. A switch of steerable changes the channels and forces a new buffer.
    if (static_cast<std::int64_t>(samples.width()) < count || samples.channels() != channels || !samples.data())
        samples = MobImage<float>(static_cast<unsigned int>(count), 1, 1, channels, -1.0f);
    VeskCore::WorkerThreadPool pool(VeskCore::WorkerThreadPool::Schedule::Static);
    for (int i = 0; i < region.height; ++i)
        pool.add(new DornethDataFillerWorker(lineParameters, sampleCounts, i, region, step, samples));
    pool.run();
}

void DataFiller::fillOnDevice(const MobDeviceImage<unsigned int>& sampleCounts,
                              const MobDeviceImage<float>& lineParameters, const ImageRegion& region, float step,
                              MobDeviceImage<float>& samples, std::int64_t count, bool steerable)
{
    const unsigned int channels = steerable ? 8u : 6u;
    if (static_cast<std::int64_t>(samples.width()) < count || samples.channels() != channels || samples.empty())
        samples = MobDeviceImage<float>(static_cast<unsigned int>(count), 1, 1, channels, -1.0f, false);
    fillSamplesOnDevice(sampleCounts, lineParameters, region, step, samples, count);
}

} // namespace VeskDorneth

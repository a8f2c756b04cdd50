/*
 * Runs the host version of four region stages: window means, samples along a neighbour's lines,
 * their scores and the depth votes. Each driver prepares the images its stage writes, cuts the
 * work into region rows or ranges of samples, gives a worker for each piece to a static-schedule
 * pool and then runs the pool once. The samples image travels by reference from filling to
 * scoring, so filling comes first. Means, variances and votes are kept in members, which the next
 * computation replaces.
 */
#include "VeskBramor/VeskDorneth/RegionStageDrivers.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "VeskBramor/VeskDorneth/DornethDataCalculatorWorker.h"
#include "VeskBramor/VeskDorneth/DornethDataFillerWorker.h"
#include "VeskBramor/VeskDorneth/DornethMeanCalculatorWorker.h"
#include "VeskCore/Threads/WorkerThreadPool.h"

namespace VeskDorneth {

namespace {

// The fill replaces whatever the constructor left in the pixels, so vote sums can start at 0
// although the no-data value is -1.
template <class T>
MobImage<T> filled(unsigned w, unsigned h, unsigned channels, T undefinedValue, T value)
{
    MobImage<T> image(w, h, 1, channels, undefinedValue);
    std::fill(image.data(), image.data() + image.elementCount(), value);
    return image;
}

} // namespace

void WindowStatistics::computeOnHost(const MobImage<float>& image, const ImageRegion& region, int windowSize,
                                     bool withVariance)
{
    // A negative extent becomes 0 before the cast to unsigned, which would otherwise turn it into
    // a size of billions. With no rows, no worker is added.
    const unsigned w = static_cast<unsigned>(std::max(0, region.width));
    const unsigned h = static_cast<unsigned>(std::max(0, region.height));
    mHostMean = MobImage<float>(w, h, 1, 1, -1.0f);
    // Without the flag an empty image takes the place of an earlier variance, so old values never
    // stand beside a new mean.
    mHostVariance = withVariance ? MobImage<float>(w, h, 1, 1, -1.0f) : MobImage<float>();
    VeskCore::WorkerThreadPool pool(VeskCore::WorkerThreadPool::Schedule::Static);
    for (unsigned i = 0; i < h; ++i) {
        // The row is given in region coordinates, starting at x 0; the region itself goes to the
        // worker separately.
        ImageRegion row;
        row.x = 0;
        row.y = static_cast<std::int32_t>(i);
        row.width = static_cast<std::int32_t>(w);
        row.height = 1;
        auto* worker =
            new DornethMeanCalculatorWorker(image, region, row, windowSize, mHostMean, mHostVariance, withVariance);
        worker->setAutoDelete(true);
        pool.add(worker);
    }
    pool.run();
}

void DataFiller::fillOnHost(const MobImage<unsigned int>& sampleCounts, const MobImage<float>& lineParameters,
                            const ImageRegion& region, float step, MobImage<float>& samples,
                            std::uint64_t sampleCount, bool steerable)
{
    // Samples lie side by side in one row, so the width is the capacity: an image 500 wide is kept
    // for 400 samples and replaced for 600.
    if (samples.empty() || samples.width() < sampleCount)
        samples = MobImage<float>(static_cast<unsigned>(sampleCount), 1, 1, steerable ? 8u : 6u, -1.0f);
    VeskCore::WorkerThreadPool pool(VeskCore::WorkerThreadPool::Schedule::Static);
    for (int i = 0; i < region.height; ++i) {
        auto* worker = new DornethDataFillerWorker(lineParameters, sampleCounts, i, region, step, samples);
        worker->setAutoDelete(true);
        pool.add(worker);
    }
    pool.run();
}

void DataCalculator::calculateOnHost(const MobImage<float>& image, const MobImage<float>& windowMean,
                                     const MobImage<float>& neighbour, const ImageRegion& region, int windowSize,
                                     MobImage<float>& samples, std::uint64_t sampleCount)
{
    // The library may report 0 threads when it cannot tell; the maximum keeps the division below
    // valid.
    const std::uint64_t threads = std::max(1u, std::thread::hardware_concurrency());
    // Rounded up so that at most one chunk per thread is made, and at least 1 so that the loop
    // advances. With 1000 samples and 8 threads it is 1009 / 8 = 126, which gives 8 chunks
    // starting at 0, 126 and so on to 882.
    const std::uint64_t chunk = (sampleCount + threads + 1) / threads;
    VeskCore::WorkerThreadPool pool(VeskCore::WorkerThreadPool::Schedule::Static);
    for (std::uint64_t start = 0; start < sampleCount; start += chunk) {
        ImageRegion part;
        part.x = static_cast<std::int32_t>(start);
        part.y = 0;
        // The last part is not cut to the end: in the example it spans 882 to 1008. The total
        // sample count is handed to the worker beside it.
        part.width = static_cast<std::int32_t>(chunk);
        part.height = 1;
        auto* worker = new DornethDataCalculatorWorker(image, windowMean, neighbour, region, windowSize, part,
                                                       static_cast<std::int64_t>(sampleCount), samples);
        worker->setAutoDelete(true);
        pool.add(worker);
    }
    pool.run();
}

void DepthHistogram::compute(const std::vector<MobImage<float>>& samples,
                             const std::vector<MobImage<float>>& lineParameters,
                             const std::vector<MobImage<unsigned int>>& sampleCounts,
                             const std::vector<float>& neighbourScales, const HistogramValues& values,
                             const MobImage<float>& rangeImage)
{
    // The first neighbour's counts set the size for all of them. Without neighbours the outputs
    // have no pixels and no worker runs.
    const unsigned w = sampleCounts.empty() ? 0 : sampleCounts[0].width();
    const unsigned h = sampleCounts.empty() ? 0 : sampleCounts[0].height();
    // A range of 2.5 at a density of 9 gives 22.5, so 23 bins. A product that is zero, negative or
    // NaN fails the comparison below and gives one bin, which keeps B - 1 from wrapping.
    const double bins = std::ceil(static_cast<double>(values.largestRange) * static_cast<double>(values.binDensity));
    const unsigned B = bins >= 1.0 ? static_cast<unsigned>(static_cast<std::int64_t>(bins)) : 1u;
    mVotes = filled<float>(w, h, B, -1.0f, 0.0f);
    mOffsets = filled<float>(w, h, B, -1.0f, 0.0f);
    mBinSpan = filled<unsigned int>(w, h, 2, 4294967295u, 0u);
    // The pair starts reversed, as for a running minimum and maximum: with 23 bins it is (22, 0),
    // the 0 coming from the fill above.
    for (std::size_t p = 0; p < static_cast<std::size_t>(w) * h; ++p)
        mBinSpan.data()[2 * p] = B - 1;
    VeskCore::WorkerThreadPool pool(VeskCore::WorkerThreadPool::Schedule::Static);
    for (unsigned i = 0; i < h; ++i) {
        auto* worker = new DornethHistogramCalculatorWorker(samples, lineParameters, sampleCounts, neighbourScales,
                                                            values, rangeImage, static_cast<int>(i), mVotes, mOffsets,
                                                            mBinSpan);
        worker->setAutoDelete(true);
        pool.add(worker);
    }
    pool.run();
}

} // namespace VeskDorneth

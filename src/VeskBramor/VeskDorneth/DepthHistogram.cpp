#include "VeskBramor/VeskDorneth/DepthHistogram.h"

#include <algorithm>
#include <cmath>

#include "VeskCore/Threads/WorkerThreadPool.h"

namespace VeskDorneth {

std::int64_t DepthHistogram::binCount(float largestRange, float binDensity)
{
    const double b = std::ceil(static_cast<double>(largestRange * binDensity));
    return b > 0.0 && std::isfinite(b) ? static_cast<std::int64_t>(b) : 0;
}

void DepthHistogram::compute(const std::vector<MobImage<float>>& samples,
                             const std::vector<MobImage<float>>& lineParameters,
                             const std::vector<MobImage<unsigned int>>& sampleCounts,
                             const std::vector<float>& neighbourScales, const HistogramValues& values,
                             const MobImage<float>& rangeImage)
{
    const unsigned int w = sampleCounts.empty() ? 0u : sampleCounts.front().width();
    const unsigned int h = sampleCounts.empty() ? 0u : sampleCounts.front().height();
    const std::int64_t B = binCount(values.largestRange, values.binDensity);
    const unsigned int K = static_cast<unsigned int>(B);
    mVotes = MobImage<float>(w, h, 1, K, -1.0f);
    mOffsets = MobImage<float>(w, h, 1, K, -1.0f);
    std::fill(mVotes.data(), mVotes.data() + mVotes.elementCount(), 0.0f);
    std::fill(mOffsets.data(), mOffsets.data() + mOffsets.elementCount(), 0.0f);
    mBinSpan = MobImage<unsigned int>(w, h, 1, 2, 4294967295u);
    unsigned int* span = mBinSpan.data();
    for (std::uint64_t p = 0; p < static_cast<std::uint64_t>(w) * h; ++p) {
        span[2 * p] = K == 0 ? 0u : K - 1;
        span[2 * p + 1] = 0;
    }
    if (K == 0)
        return;
    VeskCore::WorkerThreadPool pool(VeskCore::WorkerThreadPool::Schedule::Static);
    for (unsigned int i = 0; i < h; ++i)
        pool.add(new DornethHistogramCalculatorWorker(samples, lineParameters, sampleCounts, neighbourScales, values,
                                                      rangeImage, static_cast<int>(i), mVotes, mOffsets, mBinSpan));
    pool.run();
}

} // namespace VeskDorneth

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
    if (!prepare(w, h, values))
        return;
    VeskCore::WorkerThreadPool pool(VeskCore::WorkerThreadPool::Schedule::Static);
    for (unsigned int i = 0; i < h; ++i)
        pool.add(new DornethHistogramCalculatorWorker(samples, lineParameters, sampleCounts, neighbourScales, values,
                                                      rangeImage, static_cast<int>(i), mVotes, mOffsets, mBinSpan));
    pool.run();
}

bool DepthHistogram::prepare(unsigned int w, unsigned int h, const HistogramValues& values)
{
    const std::int64_t B = binCount(values.largestRange, values.binDensity);
    const unsigned int K = static_cast<unsigned int>(B);
    // The buffers are kept from one region to the next (a fresh region-sized
    // histogram per region costs more in page faults than the voting); each
    // row worker clears its own row.
    const auto reuse = [w, h](const auto& image, unsigned int channels) {
        return image.data() && image.width() == w && image.height() == h && image.depth() == 1 &&
               image.channels() == channels;
    };
    if (!reuse(mVotes, K))
        mVotes = MobImage<float>(w, h, 1, K, -1.0f);
    if (!reuse(mOffsets, K))
        mOffsets = MobImage<float>(w, h, 1, K, -1.0f);
    if (!reuse(mBinSpan, 2u))
        mBinSpan = MobImage<unsigned int>(w, h, 1, 2, 4294967295u);
    if (K == 0) {
        std::fill(mBinSpan.data(), mBinSpan.data() + mBinSpan.elementCount(), 0u);
        return false;
    }
    return true;
}

} // namespace VeskDorneth

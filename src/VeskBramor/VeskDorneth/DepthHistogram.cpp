/*
 * Holds the votes and offsets of every pixel and bin of a region in two stores that are reused
 * between regions. prepare gives zeroed buffers in the region's shape, compute then runs one
 * voting task per row, and clearSpans followed by markCleared readies the stores for reuse without
 * a full wipe. mDirty carries that state between calls: prepare sets it when there are bins, and
 * if it is still set at the next prepare, both stores are wiped whole.
 */
#include "VeskBramor/VeskDorneth/DepthHistogram.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "VeskCore/Threads/WorkerThreadPool.h"

namespace VeskDorneth {

std::int64_t DepthHistogram::binCount(float largestRange, float binDensity)
{
    // A part bin counts as a whole one: range 2.5 at density 4.5 is 11.25 and gives 12 bins. NaN,
    // infinite and non-positive products give 0.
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
    // Widened before multiplying, as w * h * K can pass 32 bits.
    const std::uint64_t needed = static_cast<std::uint64_t>(w) * h * K;
    if (mDirty) {
        // Voted and never cleared: every bin back to 0.
        std::fill(mVoteStore.data(), mVoteStore.data() + mVoteStore.elementCount(), 0.0f);
        std::fill(mOffsetStore.data(), mOffsetStore.data() + mOffsetStore.elementCount(), 0.0f);
    }
    // A fresh region-sized histogram per region costs more in page faults
    // than the voting: the stores are kept and only grow.
    if (mVoteStore.elementCount() < needed) {
        // One row of w x h pixels of K bins (the region is its caller's to
        // bound; a count beyond an image's sizes is refused).
        const std::uint64_t pixels = static_cast<std::uint64_t>(w) * h;
        if (pixels > std::numeric_limits<unsigned int>::max())
            throw std::bad_alloc();
        // Dropped before allocating, so the old and the larger new stores need not fit in memory
        // together.
        mVoteStore = MobImage<float>();
        mOffsetStore = MobImage<float>();
        mVoteStore = MobImage<float>(static_cast<unsigned int>(pixels), 1, 1, K, 0.0f);
        mOffsetStore = MobImage<float>(static_cast<unsigned int>(pixels), 1, 1, K, 0.0f);
        std::fill(mVoteStore.data(), mVoteStore.data() + needed, 0.0f);
        std::fill(mOffsetStore.data(), mOffsetStore.data() + needed, 0.0f);
    }
    // The views lay the region's shape over the front of the store, whatever shape used it before;
    // that works only because the entire store is zero here.
    mVotes = MobImage<float>(mVoteStore.data(), w, h, 1, K, false, -1.0f);
    mOffsets = MobImage<float>(mOffsetStore.data(), w, h, 1, K, false, -1.0f);
    if (!(mBinSpan.data() && mBinSpan.width() == w && mBinSpan.height() == h && mBinSpan.channels() == 2u))
        mBinSpan = MobImage<unsigned int>(w, h, 1, 2, 4294967295u);
    if (K == 0) {
        std::fill(mBinSpan.data(), mBinSpan.data() + mBinSpan.elementCount(), 0u);
        mDirty = false;
        return false;
    }
    mDirty = true;
    return true;
}

void DepthHistogram::release()
{
    // The views go too, since they point into the stores freed here.
    mVotes = MobImage<float>();
    mOffsets = MobImage<float>();
    mVoteStore = MobImage<float>();
    mOffsetStore = MobImage<float>();
    mBinSpan = MobImage<unsigned int>();
    mDirty = false;
}

void DepthHistogram::clearSpans(unsigned int first, unsigned int end)
{
    const unsigned int K = mVotes.channels();
    // With K at 0, K - 1 below would wrap around to the largest unsigned value.
    if (K == 0 || !mVotes.data())
        return;
    end = std::min(end, mVotes.height());
    for (unsigned int y = first; y < end; ++y)
        for (unsigned int x = 0; x < mVotes.width(); ++x) {
            const unsigned int* span = mBinSpan.data() + mBinSpan.index(x, y, 0, 0);
            // The span includes both ends: 3 and 7 clear five bins. A span still at its initial
            // 4294967295 has low above the clipped high and is skipped.
            const unsigned int low = span[0], high = std::min(span[1], K - 1);
            if (low > high)
                continue;
            const std::size_t at = mVotes.index(x, y, 0, 0);
            std::fill(mVotes.data() + at + low, mVotes.data() + at + high + 1, 0.0f);
            std::fill(mOffsets.data() + at + low, mOffsets.data() + at + high + 1, 0.0f);
        }
}

} // namespace VeskDorneth

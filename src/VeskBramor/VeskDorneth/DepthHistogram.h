#pragma once
// The depth histogram of one region over all neighbour views: votes and
// offsets per bin, and the span of voted bins.
#include <cstdint>
#include <vector>

#include "MobCuda/MobImage.h"
#include "VeskBramor/VeskDorneth/DornethHistogramCalculatorWorker.h"

namespace VeskDorneth {

class DepthHistogram {
public:
    // The region size is that of the first view's sample counts; the bin
    // count is ceil(largest range x bin density).
    void compute(const std::vector<MobImage<float>>& samples, const std::vector<MobImage<float>>& lineParameters,
                 const std::vector<MobImage<unsigned int>>& sampleCounts, const std::vector<float>& neighbourScales,
                 const HistogramValues& values, const MobImage<float>& rangeImage);

    // Shapes the buffers for a w x h region as compute does, every vote and
    // offset 0; false when there are no bins (every span is then cleared).
    // The buffers are kept from one region (and one user) to the next and
    // only grow: the voters write the bins of their spans alone, and
    // clearSpans puts those back to 0 (a histogram not cleared since its
    // last prepare is cleared whole by the next).
    bool prepare(unsigned int w, unsigned int h, const HistogramValues& values);
    // Zeroes the votes and offsets of every pixel's span of rows [first,
    // end); once all rows are done, markCleared() spares the next prepare
    // the whole clearing. Rows may be cleared concurrently.
    void clearSpans(unsigned int first, unsigned int end);
    void markCleared() { mDirty = false; }
    // Frees the buffers (a retry with smaller regions allocates its own).
    void release();

    MobImage<float> getVotes() const { return mVotes; }
    MobImage<unsigned int> getBinSpan() const { return mBinSpan; }
    MobImage<float> getOffsets() const { return mOffsets; }

    static std::int64_t binCount(float largestRange, float binDensity);

private:
    // The zeroed storage of votes and offsets; mVotes and mOffsets view it
    // in the region's shape.
    MobImage<float> mVoteStore;
    MobImage<float> mOffsetStore;
    MobImage<float> mVotes;
    MobImage<unsigned int> mBinSpan;
    MobImage<float> mOffsets;
    // Whether the stores may hold non-zero values outside the spans' clearing.
    bool mDirty = false;
};

} // namespace VeskDorneth

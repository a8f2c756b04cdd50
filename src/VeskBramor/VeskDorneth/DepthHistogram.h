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

    // Sizes (or keeps) the buffers for a w x h region as compute does; false
    // when there are no bins (every span is then cleared).
    bool prepare(unsigned int w, unsigned int h, const HistogramValues& values);
    MobImage<float> getVotes() const { return mVotes; }
    MobImage<unsigned int> getBinSpan() const { return mBinSpan; }
    MobImage<float> getOffsets() const { return mOffsets; }

    static std::int64_t binCount(float largestRange, float binDensity);

private:
    MobImage<float> mVotes;
    MobImage<unsigned int> mBinSpan;
    MobImage<float> mOffsets;
};

} // namespace VeskDorneth

#pragma once
// Depth histogram of one region row: the local maxima of the correlation
// score along each pixel's samples, over all neighbour views, vote with
// their score into depth bins above the pixel's lower depth; a non-maximum
// suppression over neighbouring bins follows.
#include <cstddef>
#include <vector>

#include "MobCuda/MobImage.h"
#include "VeskCore/Threads/WorkerThread.h"

namespace VeskDorneth {

struct HistogramValues {
    float largestRange = 1.0f; // R
    float binDensity = 1.0f;   // bins per unit of depth
    float nccThreshold = 0.5f; // scores at or below it are no maxima
    float lineStep = 1.0f;     // step the samples were filled with
};

class DornethHistogramCalculatorWorker : public VeskCore::WorkerThread {
public:
    // Per neighbour view, in view order: its sample list, line-parameter
    // image, sample-count image and scale. votes and offsets hold one
    // channel per bin; binSpan (lowest, highest) voted bin.
    DornethHistogramCalculatorWorker(const std::vector<MobImage<float>>& samples,
                                     const std::vector<MobImage<float>>& lineParameters,
                                     const std::vector<MobImage<unsigned int>>& sampleCounts,
                                     const std::vector<float>& neighbourScales, const HistogramValues& values,
                                     const MobImage<float>& rangeImage, int row, const MobImage<float>& votes,
                                     const MobImage<float>& offsets, const MobImage<unsigned int>& binSpan,
                                     const std::vector<std::size_t>* bases = nullptr);
    ~DornethHistogramCalculatorWorker() override;
    void run() override;

private:
    const std::vector<MobImage<float>>& mSamples;
    const std::vector<MobImage<float>>& mLineParameters;
    const std::vector<MobImage<unsigned int>>& mSampleCounts;
    const std::vector<float>& mScales;
    HistogramValues mValues;
    MobImage<float> mRange;
    int mRow;
    MobImage<float> mVotes;
    MobImage<float> mOffsets;
    MobImage<unsigned int> mBinSpan;
    // Per view, the first sample its list holds (null: 0 for every view).
    const std::vector<std::size_t>* mBases;
};

} // namespace VeskDorneth

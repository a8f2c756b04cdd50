#pragma once
// The stage drivers of the per-region pipeline of the MRF data computation:
// each sizes its outputs (sample lists only grow), runs the stage's row or
// chunk workers on a static-schedule worker pool on the calling thread's
// memory limits, and waits. Allocation failures leave as the image
// library's exceptions before any worker starts.
#include <cstdint>
#include <vector>

#include "MobCuda/MobImage.h"
#include "VeskBramor/VeskDorneth/DornethHistogramCalculatorWorker.h"
#include "VeskBramor/VeskDorneth/ImageRegion.h"

namespace VeskDorneth {

// Window means (and variances) of the reference image over a region.
class WindowStatistics {
public:
    // hostMean (and hostVariance with the flag): region-sized, no-data -1.
    void computeOnHost(const MobImage<float>& image, const ImageRegion& region, int windowSize, bool withVariance);

    MobImage<float> getHostMean() const { return mHostMean; }
    MobImage<float> getHostVariance() const { return mHostVariance; }

private:
    MobImage<float> mHostMean;
    MobImage<float> mHostVariance;
};

// Sample filling along the epipolar lines of one neighbour.
class DataFiller {
public:
    // Replaces the sample image by one of sampleCount samples (6 floats, 8
    // when steerable) when it holds fewer; a larger one is kept and only its
    // first sampleCount samples are written.
    static void fillOnHost(const MobImage<unsigned int>& sampleCounts, const MobImage<float>& lineParameters,
                           const ImageRegion& region, float step, MobImage<float>& samples,
                           std::uint64_t sampleCount, bool steerable);
};

// Correlation scores of the filled samples of one neighbour.
class DataCalculator {
public:
    // One worker per chunk of (c + T + 1) / T samples, T hardware threads.
    static void calculateOnHost(const MobImage<float>& image, const MobImage<float>& windowMean,
                                const MobImage<float>& neighbour, const ImageRegion& region, int windowSize,
                                MobImage<float>& samples, std::uint64_t sampleCount);
};

// Depth votes of every region pixel over all neighbours.
class DepthHistogram {
public:
    // votes and offsets: region-sized, ceil(largestRange x binDensity)
    // channels filled with 0; binSpan (lowest, highest) voted bin per pixel,
    // starting at (bins - 1, 0).
    void compute(const std::vector<MobImage<float>>& samples, const std::vector<MobImage<float>>& lineParameters,
                 const std::vector<MobImage<unsigned int>>& sampleCounts, const std::vector<float>& neighbourScales,
                 const HistogramValues& values, const MobImage<float>& rangeImage);

    MobImage<float> getVotes() const { return mVotes; }
    MobImage<unsigned int> getBinSpan() const { return mBinSpan; }
    MobImage<float> getOffsets() const { return mOffsets; }

private:
    MobImage<float> mVotes;
    MobImage<unsigned int> mBinSpan;
    MobImage<float> mOffsets;
};

} // namespace VeskDorneth

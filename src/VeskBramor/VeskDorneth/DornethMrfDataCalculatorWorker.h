#pragma once
// Epipolar sampling of one neighbour view over one region of the reference
// view: per pixel the usable stretch of its epipolar line, the map back to
// depth, and where its samples lie in the region's sample list.
#include <cstdint>

#include "MobCuda/MobImage.h"
#include "VeskBramor/VeskDorneth/DornethSamplingParameters.h"
#include "VeskBramor/VeskDorneth/EpipolarSamplingGeometry.h"
#include "VeskBramor/VeskDorneth/ImageRegion.h"
#include "VeskCore/Threads/WorkerThread.h"

namespace VeskDorneth {

// Channels of a line-parameter pixel.
enum LineParameterChannel : unsigned int {
    kLineStartX = 0,
    kLineStartY = 1,
    kLineDirX = 2,
    kLineDirY = 3,
    kSegmentStart = 4,
    kSegmentEnd = 5,
    kDepthMap00 = 6,
    kDepthMap01 = 7,
    kDepthMap10 = 8,
    kDepthMap11 = 9,
    kScaleRatio = 10,
    kWindowAngle = 11,
};

class DornethMrfDataCalculatorWorker : public VeskCore::WorkerThread {
public:
    // lineParameters (10 or 12 channels) and sampleCounts (first sample,
    // count) are region-sized outputs, sized and cleared by the pass.
    DornethMrfDataCalculatorWorker(const CameraMatrix& reference, const CameraMatrix& neighbour,
                                   unsigned int neighbourWidth, unsigned int neighbourHeight,
                                   const ImageRegion& region, const DornethSamplingParameters& parameters,
                                   const MobImage<float>& rangeImage, const MobImage<float>& varianceImage,
                                   const MobImage<float>& referenceImage, MobImage<float>& lineParameters,
                                   MobImage<unsigned int>& sampleCounts);
    ~DornethMrfDataCalculatorWorker() override;

    // Samples the whole region; its pixels' samples follow each other in
    // one list of getTotalSamples().
    void run() override;
    std::int64_t getTotalSamples() const { return mTotal; }

    // Sizes the outputs for the region. After it, rows may be sampled
    // concurrently, each by one caller.
    void prepare();
    // Samples row `row` of the region (its outputs cleared first): the
    // row's pixels' samples follow each other from `first` on. Returns the
    // row's sample count.
    std::int64_t sampleRow(unsigned int row, std::int64_t first) const;

private:
    CameraMatrix mReference;
    CameraMatrix mNeighbour;
    unsigned int mNeighbourWidth;
    unsigned int mNeighbourHeight;
    EpipolarSamplingGeometry mGeometry;
    ImageRegion mRegion;
    DornethSamplingParameters mParameters;
    MobImage<float> mRange;
    MobImage<float> mVariance;
    MobImage<float> mImage;
    MobImage<float>& mLineParameters;
    MobImage<unsigned int>& mSampleCounts;
    std::int64_t mTotal = 0;
};

} // namespace VeskDorneth

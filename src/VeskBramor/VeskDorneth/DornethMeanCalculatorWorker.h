#pragma once
// Window mean and variance over a part of a region: -1 (the images'
// no-data value) where the square window leaves the image.
#include "MobCuda/MobImage.h"
#include "VeskBramor/VeskDorneth/ImageRegion.h"
#include "VeskCore/Threads/WorkerThread.h"

namespace VeskDorneth {

class DornethMeanCalculatorWorker : public VeskCore::WorkerThread {
public:
    // part: the pixels to compute, relative to the region; mean and variance
    // are region-sized.
    DornethMeanCalculatorWorker(const MobImage<float>& image, const ImageRegion& region, const ImageRegion& part,
                                int windowSize, const MobImage<float>& mean, const MobImage<float>& variance,
                                bool withVariance);
    ~DornethMeanCalculatorWorker() override;
    void run() override;

private:
    MobImage<float> mImage;
    ImageRegion mRegion;
    ImageRegion mPart;
    int mWindowSize;
    MobImage<float> mMean;
    MobImage<float> mVariance;
    bool mWithVariance;
};

} // namespace VeskDorneth

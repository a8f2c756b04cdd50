#pragma once
// Writes the samples of one region row: for each pixel its positions along
// the epipolar line in the neighbour image, scores cleared.
#include "MobCuda/MobImage.h"
#include "VeskBramor/VeskDorneth/ImageRegion.h"
#include "VeskCore/Threads/WorkerThread.h"

namespace VeskDorneth {

// Channels of a sample.
enum SampleChannel : unsigned int {
    kSampleMean = 0,
    kSampleScore = 1,
    kSampleRefX = 2,
    kSampleRefY = 3,
    kSamplePosX = 4,
    kSamplePosY = 5,
    kSampleScale = 6,
    kSampleAngle = 7,
};

class DornethDataFillerWorker : public VeskCore::WorkerThread {
public:
    DornethDataFillerWorker(const MobImage<float>& lineParameters, const MobImage<unsigned int>& sampleCounts,
                            int row, const ImageRegion& region, float step, const MobImage<float>& samples);
    ~DornethDataFillerWorker() override;
    void run() override;

    // The samples of region pixel (x, y); with a base, sample f of the
    // counts goes to slot f - base of `samples` (a list of part of the region).
    static void fillPixel(const MobImage<float>& lineParameters, const MobImage<unsigned int>& sampleCounts,
                          unsigned int x, unsigned int y, const ImageRegion& region, float step,
                          MobImage<float>& samples, std::size_t base = 0);

private:
    MobImage<float> mLineParameters;
    MobImage<unsigned int> mSampleCounts;
    int mRow;
    ImageRegion mRegion;
    float mStep;
    MobImage<float> mSamples;
};

} // namespace VeskDorneth

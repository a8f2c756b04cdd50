#pragma once
// Marks the extrema of a block of rows of the middle response plane.
#include "MobCuda/MobImage.h"
#include "VeskCore/Threads/WorkerThread.h"

namespace DozuViD {

class LocalMaximaFinderWorker : public VeskCore::WorkerThread {
public:
    LocalMaximaFinderWorker(const MobImage<float>& ring, const MobImage<unsigned char>& mask, float sx, float sy,
                            float threshold, int middle, const MobImage<unsigned char>& marks, unsigned int firstRow,
                            unsigned int lastRow);
    void run() override;

    // The 26-neighbour test on the 3x3 windows (row-major) of the planes
    // below, at and above the level; comparisons with NaN fail.
    static bool isExtremum27(const float* below, const float* middle, const float* above, float threshold);
    // Mask byte of pixel (x, y) of the level; rows are pitch bytes apart.
    static bool maskAllows(const unsigned char* mask, unsigned int maskWidth, unsigned int maskHeight,
                           std::size_t pitch, float sx, float sy, unsigned int x, unsigned int y);
    // The test of one pixel (x, y) in 1..w-2, 1..h-2.
    static bool isExtremum(const MobImage<float>& ring, const MobImage<unsigned char>& mask, float sx, float sy,
                           float threshold, int middle, unsigned int x, unsigned int y);

private:
    MobImage<float> mRing;
    MobImage<unsigned char> mMask;
    float mSx, mSy, mThreshold;
    int mMiddle;
    MobImage<unsigned char> mMarks;
    unsigned int mFirstRow, mLastRow;
};

} // namespace DozuViD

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

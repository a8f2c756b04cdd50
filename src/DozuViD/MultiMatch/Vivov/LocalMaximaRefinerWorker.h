/*
 * Workers on different row blocks share the response ring, the marks and one output, which must
 * outlive them.
 */
#pragma once
// Turns the marked pixels of a block of rows into refined keypoint records.
#include "DozuViD/MultiMatch/Vivov/Vivov.h"
#include "MobCuda/MobImage.h"
#include "VeskCore/Threads/WorkerThread.h"

namespace DozuViD {

class LocalMaximaRefinerWorker : public VeskCore::WorkerThread {
public:
    LocalMaximaRefinerWorker(const MobImage<float>& ring, const MobImage<unsigned char>& marks, int middle, int octave,
                             int level, const VivovParameters& parameters, VivovOutput* output, unsigned int firstRow,
                             unsigned int lastRow);
    void run() override;

private:
    MobImage<float> mRing;
    MobImage<unsigned char> mMarks;
    int mMiddle, mOctave, mLevel;
    float mContrastThreshold, mEdgeRatio, mLevelStep;
    int mMaxRefineSteps;
    // Not owned; run appends to its records while holding its mutex.
    VivovOutput* mOutput;
    // The block ends before mLastRow and must leave out the first and last image rows, whose
    // neighbours are incomplete.
    unsigned int mFirstRow, mLastRow;
};

} // namespace DozuViD

#pragma once
// Orientations, 128-float edge descriptors and labels of one keypoint record,
// from oriented 3x3 ramp kernels applied to the record's Gaussian level.
// Plane z of the stack holds level firstLevel + z.
#include "DozuViD/MultiMatch/Vivov/VivovKeypoint.h"
#include "MobCuda/MobImage.h"
#include "VeskCore/Threads/WorkerThread.h"

namespace DozuViD {

class VivovInPlaceEdgeDescriptorWorker : public VeskCore::WorkerThread {
public:
    VivovInPlaceEdgeDescriptorWorker(const MobImage<float>& stack, const MobImage<float>& kernels,
                                     VivovKeypoint* record, int matchingBreakup, int firstLevel = 0);
    void run() override;
    int getOrientationCount() const { return mOrientationCount; }

    // Position and sigma at octave resolution, level a plane of the stack;
    // at most maxCount angles.
    int computeOrientations(float x, float y, float sigma, int level, float* angles, int maxCount) const;
    void computeDescriptor(float* descriptor, unsigned char& label, float x, float y, float sigma, float angle,
                           int level) const;

private:
    MobImage<float> mStack;
    MobImage<float> mKernels;
    VivovKeypoint* mRecord;
    int mMatchingBreakup;
    int mFirstLevel;
    int mOrientationCount = 0;
};

} // namespace DozuViD

#pragma once
// Per-pixel normal of the face seen at each pixel (3 planes, undefined -1).
#include "MobCuda/MobImage.h"
#include "MobCuda/MobImageJobs.h"
#include "photoconsistency/PixelRegion.h"

template <class T>
class MobDeviceImage;

template <class I, class F>
class MobImageNormalMapCalculatorWorker : public VeskCore::WorkerThread {
public:
    // Columns x0 to x1 of the row (x1 past the width: to its end).
    MobImageNormalMapCalculatorWorker(const MobImage<I>& faceMap, const MobImage<F>& normals, const MobImage<F>& output,
                                      unsigned int row, unsigned int x0 = 0, unsigned int x1 = ~0u)
        : mFaceMap(faceMap), mNormals(normals), mOutput(output), mRow(row), mX0(x0), mX1(x1)
    {
    }
    void run() override;

private:
    MobImage<I> mFaceMap;
    MobImage<F> mNormals;
    MobImage<F> mOutput;
    unsigned int mRow, mX0, mX1;
};

class MobImageNormalMapCalculator {
public:
    static MobImage<float> compute(MobImage<int> faceMap, MobImage<float> normals);
    // The same within the region of the face map only.
    static MobImage<float> compute(MobImage<int> faceMap, MobImage<float> normals, const PixelRegion& region);
    static MobDeviceImage<float> compute(MobDeviceImage<int> faceMap, MobDeviceImage<float> normals);
};

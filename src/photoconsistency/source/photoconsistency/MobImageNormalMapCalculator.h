#pragma once
// Per-pixel normal of the face seen at each pixel (3 planes, undefined -1).
#include "MobCuda/MobImage.h"
#include "MobCuda/MobImageJobs.h"

template <class T>
class MobDeviceImage;

template <class I, class F>
class MobImageNormalMapCalculatorWorker : public VeskCore::WorkerThread {
public:
    MobImageNormalMapCalculatorWorker(const MobImage<I>& faceMap, const MobImage<F>& normals, const MobImage<F>& output,
                                      unsigned int row)
        : mFaceMap(faceMap), mNormals(normals), mOutput(output), mRow(row)
    {
    }
    void run() override;

private:
    MobImage<I> mFaceMap;
    MobImage<F> mNormals;
    MobImage<F> mOutput;
    unsigned int mRow;
};

class MobImageNormalMapCalculator {
public:
    static MobImage<float> compute(MobImage<int> faceMap, MobImage<float> normals);
    static MobDeviceImage<float> compute(MobDeviceImage<int> faceMap, MobDeviceImage<float> normals);
};

#pragma once
// Per-pixel weights of the corners of the face seen at each pixel (3
// planes, undefined -1).
#include "MobCuda/MobImage.h"
#include "MobCuda/MobImageJobs.h"

template <class T>
class MobDeviceImage;

template <class I, class F, class D>
class MobImageBarycentricMapCalculatorWorker : public VeskCore::WorkerThread {
public:
    MobImageBarycentricMapCalculatorWorker(const MobImage<I>& faceMap, const MobImage<I>& triangles,
                                           const MobImage<F>& vertices, const MobImage<D>& camera,
                                           const MobImage<F>& output, unsigned int row)
        : mFaceMap(faceMap), mTriangles(triangles), mVertices(vertices), mCamera(camera), mOutput(output), mRow(row)
    {
    }
    void run() override;

private:
    MobImage<I> mFaceMap;
    MobImage<I> mTriangles;
    MobImage<F> mVertices;
    MobImage<D> mCamera;
    MobImage<F> mOutput;
    unsigned int mRow;
};

class MobImageBarycentricMapCalculator {
public:
    static MobImage<float> compute(MobImage<int> faceMap, MobImage<int> triangles, MobImage<float> vertices,
                                   MobImage<double> camera);
    static MobDeviceImage<float> compute(MobDeviceImage<int> faceMap, MobDeviceImage<int> triangles,
                                         MobDeviceImage<float> vertices, MobDeviceImage<double> camera);
};

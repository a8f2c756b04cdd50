#pragma once
// Per-pixel weights of the corners of the face seen at each pixel (3
// planes, undefined -1).
#include "MobCuda/MobImage.h"
#include "MobCuda/MobImageJobs.h"
#include "photoconsistency/PixelRegion.h"

template <class T>
class MobDeviceImage;

// A vertex projected into the view, and whether it projects inside it.
struct ProjectedVertex {
    double u = 0, v = 0;
    bool inside = false;
};

template <class I, class F, class D>
class MobImageBarycentricMapCalculatorWorker : public VeskCore::WorkerThread {
public:
    MobImageBarycentricMapCalculatorWorker(const MobImage<I>& faceMap, const MobImage<I>& triangles,
                                           const MobImage<F>& vertices, const MobImage<D>& camera,
                                           const MobImage<F>& output, unsigned int row, unsigned int x0 = 0,
                                           unsigned int x1 = ~0u, const ProjectedVertex* projected = nullptr)
        : mFaceMap(faceMap), mTriangles(triangles), mVertices(vertices), mCamera(camera), mOutput(output), mRow(row),
          mX0(x0), mX1(x1), mProjected(projected)
    {
    }
    void run() override;

private:
    MobImage<I> mFaceMap;
    MobImage<I> mTriangles;
    MobImage<F> mVertices;
    MobImage<D> mCamera;
    MobImage<F> mOutput;
    unsigned int mRow, mX0, mX1; // columns x0 to x1 of the row
    // The vertices projected once for all pixels, or null: per pixel.
    const ProjectedVertex* mProjected;
};

class MobImageBarycentricMapCalculator {
public:
    static MobImage<float> compute(MobImage<int> faceMap, MobImage<int> triangles, MobImage<float> vertices,
                                   MobImage<double> camera);
    // The same within the region of the face map only.
    static MobImage<float> compute(MobImage<int> faceMap, MobImage<int> triangles, MobImage<float> vertices,
                                   MobImage<double> camera, const PixelRegion& region);
    static MobDeviceImage<float> compute(MobDeviceImage<int> faceMap, MobDeviceImage<int> triangles,
                                         MobDeviceImage<float> vertices, MobDeviceImage<double> camera);
};

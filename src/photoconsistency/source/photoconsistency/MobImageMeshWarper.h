#pragma once
// Warps the second photograph onto the first through the mesh: plane 0 the
// warped value (the first photograph's own where the second camera cannot
// see), planes 1-3 its change per corner when the surface point moves along
// the first camera's ray.
#include "MobCuda/MobDeviceImage.h"
#include "MobCuda/MobImage.h"
#include "MobCuda/MobImageJobs.h"
#include "photoconsistency/MobImageGeometry.h"
#include "photoconsistency/PixelRegion.h"

// The ten inputs of a warp, in order: the two photographs, the first
// camera's normal and barycentric maps, the second photograph's gradients,
// the two depth maps and the two camera records.
template <template <class> class Image>
struct MobImageMeshWarperInputOf {
    Image<float> imageA, imageB, normalMapA, barycentricMapA, gradientXB, gradientYB, depthMapA, depthMapB;
    Image<double> cameraA, cameraB;

    void reset()
    {
        *this = MobImageMeshWarperInputOf();
        for (Image<float>* i : {&imageA, &imageB, &normalMapA, &barycentricMapA, &gradientXB, &gradientYB, &depthMapA,
                                &depthMapB})
            i->mUndefinedValue = -1.0f;
        cameraA.mUndefinedValue = cameraB.mUndefinedValue = -1.0;
    }
};

using MobImageMeshWarperInput = MobImageMeshWarperInputOf<MobImage>;
using MobImageMeshWarperDeviceInput = MobImageMeshWarperInputOf<MobDeviceImage>;

template <class F, class D>
class MobImageMeshWarperWorker : public VeskCore::WorkerThread {
public:
    MobImageMeshWarperWorker(const MobImageMeshWarperInput& input, const MeshWarper::Parameters<D>& parameters,
                             const MobImage<F>& output, unsigned int row, unsigned int x0 = 0,
                             unsigned int x1 = ~0u)
        : mInput(input), mParameters(parameters), mOutput(output), mRow(row), mX0(x0), mX1(x1)
    {
    }
    void run() override;

private:
    MobImageMeshWarperInput mInput;
    MeshWarper::Parameters<D> mParameters;
    MobImage<F> mOutput;
    unsigned int mRow, mX0, mX1; // columns x0 to x1 of the row
};

class MobImageMeshWarper {
public:
    static MobImage<float> warp(MobImageMeshWarperInput input, const MeshWarper::Parameters<double>& parameters);
    // The same within the region of the first photograph only.
    static MobImage<float> warp(MobImageMeshWarperInput input, const MeshWarper::Parameters<double>& parameters,
                                const PixelRegion& region);
    static MobDeviceImage<float> warp(MobImageMeshWarperDeviceInput input,
                                      const MeshWarper::Parameters<double>& parameters);
    // The output a warp writes (4 slices of the first photograph's size);
    // empty when the inputs are incomplete.
    static MobImage<float> target(const MobImageMeshWarperInput& input);
    // Rows y0 to y1 of the warp within the region, into that output, on the
    // calling thread: the values warp writes there.
    static void warpRows(const MobImageMeshWarperInput& input, const MeshWarper::Parameters<double>& parameters,
                         const MobImage<float>& output, const PixelRegion& region, unsigned int y0, unsigned int y1);
};

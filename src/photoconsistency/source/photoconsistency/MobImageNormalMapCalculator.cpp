/*
 * Builds a normal map by looking up, for each pixel, the face index in the face map and copying
 * that face's three normal components into three output planes. The normals form a table with one
 * column per face and one row per component. On the host a worker handles each row of the region;
 * on the device a kernel reads the face map through a texture. Both apply the same index test, so
 * a pixel without a valid face gets the undefined value in all three planes.
 */
#include "photoconsistency/MobImageNormalMapCalculator.h"

#include "MobCuda/TextureBinding.h"
#include "photoconsistency/internal/PhotoconsistencyImages.h"
#include "VeskCore/Assert.h"

namespace Device = Platform::Device;
using MobCuda::Dim3;
using namespace PhotoconsistencyInternal;

template <class I, class F>
void MobImageNormalMapCalculatorWorker<I, F>::run()
{
    const F u = mOutput.mUndefinedValue;
    const unsigned int end = mX1 < mOutput.mWidth ? mX1 : mOutput.mWidth;
    for (unsigned int x = mX0; x < end; ++x) {
        const I f = mFaceMap.mData[mFaceMap.index(x, mRow, 0, 0)];
        // The sign is tested first, as a negative index cast to unsigned would become a very large
        // one. With 100 faces, 0 to 99 are looked up, while -1 and 100 give the undefined value.
        const bool ok = f >= 0 && static_cast<unsigned int>(f) < mNormals.mWidth && mNormals.mHeight >= 3;
        for (unsigned int k = 0; k < 3; ++k)
            mOutput.mData[mOutput.index(x, mRow, k, 0)] =
                ok ? mNormals.mData[mNormals.index(static_cast<unsigned int>(f), k, 0, 0)] : u;
    }
}

// run is defined in this source file, so other type pairs need their own instantiation here.
template class MobImageNormalMapCalculatorWorker<int, float>;

MobImage<float> MobImageNormalMapCalculator::compute(MobImage<int> faceMap, MobImage<float> normals)
{
    return compute(faceMap, normals, PixelRegion::whole(faceMap.mWidth, faceMap.mHeight));
}

MobImage<float> MobImageNormalMapCalculator::compute(MobImage<int> faceMap, MobImage<float> normals,
                                                     const PixelRegion& region)
{
    VESK_ASSERT(normals.mWidth != 0 && normals.mHeight == 3, "invalid input!");
    if (!faceMap.mData || faceMap.mWidth == 0 || faceMap.mHeight == 0)
        return MobImage<float>();
    MobImagePool::initialize();
    MobImage<float> output = pooledHost<float>(faceMap.mWidth, faceMap.mHeight, 3, 1, -1.0f);
    // Clipping keeps the row and column limits inside the face map, whose size the output shares.
    // Pixels outside the region are not computed.
    const PixelRegion r = region.within(faceMap.mWidth, faceMap.mHeight);
    MobImageJobs::perRow(r.height(), [&](unsigned int y) {
        return new MobImageNormalMapCalculatorWorker<int, float>(faceMap, normals, output, r.y0 + y, r.x0, r.x1);
    });
    return output;
}

// ---- Device form ----

Device::TextureReference texFaceMapNormal(Device::ChannelKind::Signed);

namespace {

void NormalMapCalculatorKernel(const Device::BlockContext& b, const MobDeviceImage<float>& normals,
                               const MobDeviceImage<float>& output)
{
    b.threads([&](const Device::Dim3& t) {
        unsigned int x, y;
        if (!pixelOf(b, t, output.mWidth, output.mHeight, x, y))
            return;
        // Reads the texture bound by compute, so the kernel depends on that binding being in place
        // when it is launched.
        const int f = faceAt(texFaceMapNormal, x, y);
        const bool ok = f >= 0 && static_cast<unsigned int>(f) < normals.mWidth && normals.mHeight >= 3;
        for (unsigned int k = 0; k < 3; ++k)
            output.pixel(x, y, k)[0] =
                ok ? normals.pixel(static_cast<unsigned int>(f), k)[0] : output.mUndefinedValue;
    });
}

} // namespace

MobDeviceImage<float> MobImageNormalMapCalculator::compute(MobDeviceImage<int> faceMap, MobDeviceImage<float> normals)
{
    VESK_ASSERT(normals.mWidth != 0 && normals.mHeight == 3, "invalid input!");
    MobImagePool::initialize();
    MobDeviceImage<float> output = pooledDevice<float>(faceMap.mWidth, faceMap.mHeight, 3, 1, -1.0f);
    if (output.empty() || faceMap.empty())
        return output;
    const Dim3 block = MobCuda::blockSize(MobCuda::currentDevice(), 1024, 1024);
    const Dim3 grid = MobCuda::gridSize(faceMap.mWidth, faceMap.mHeight, block);
    {
        // The inner scope limits the binding to the launch, so the shared texture reference is not
        // left tied to this face map.
        MobCuda::TextureBinding face(texFaceMapNormal, faceMap, Device::FilterMode::Point);
        MobCuda::launchKernel("NormalMapCalculatorKernel", grid, block, 0,
                              [&](const Device::BlockContext& b) { NormalMapCalculatorKernel(b, normals, output); });
    }
    MobCuda::synchronize();
    return output;
}

#include "photoconsistency/MobImageMeshWarper.h"

#include "MobCuda/TextureBinding.h"
#include "photoconsistency/internal/PhotoconsistencyImages.h"

#include <algorithm>

namespace Device = Platform::Device;
using MobCuda::Dim3;
using namespace MobImageGeometry;
using namespace PhotoconsistencyInternal;

namespace {

struct HostWarpReaders {
    const MobImageMeshWarperInput* in;
    HostRecordCopy recA, recB;
    HostPlane<float> depthB;
    unsigned int depthBWidth, depthBHeight;

    explicit HostWarpReaders(const MobImageMeshWarperInput& i)
        : in(&i), recA(i.cameraA), recB(i.cameraB), depthB{&i.depthMapB, 0}, depthBWidth(i.depthMapB.mWidth),
          depthBHeight(i.depthMapB.mHeight)
    {
    }
    float imageA(unsigned int x, unsigned int y) const { return in->imageA.mData[in->imageA.index(x, y, 0, 0)]; }
    float depthA(unsigned int x, unsigned int y) const
    {
        return in->depthMapA.mData[in->depthMapA.index(x, y, 0, 0)];
    }
    float normalA(unsigned int x, unsigned int y, unsigned int k) const
    {
        return in->normalMapA.mData[in->normalMapA.index(x, y, k, 0)];
    }
    float baryA(unsigned int x, unsigned int y, unsigned int k) const
    {
        return in->barycentricMapA.mData[in->barycentricMapA.index(x, y, k, 0)];
    }
    static float sample(const MobImage<float>& i, float u, float v)
    {
        return sampleBilinear(HostPlane<float>{&i, 0}, i.mWidth, i.mHeight, u, v, false, i.mUndefinedValue);
    }
    float sampleB(float u, float v) const { return sample(in->imageB, u, v); }
    float sampleGX(float u, float v) const { return sample(in->gradientXB, u, v); }
    float sampleGY(float u, float v) const { return sample(in->gradientYB, u, v); }
};

template <class T>
unsigned int slicesOf(const MobImage<T>& i)
{
    return i.mDepth;
}
template <class T>
unsigned int slicesOf(const MobDeviceImage<T>& i)
{
    return i.mSlices;
}

template <class Input>
bool inputsComplete(const Input& i)
{
    const unsigned int w = i.imageA.mWidth, h = i.imageA.mHeight;
    auto covers = [w, h](const auto& image, unsigned int slices) {
        return image.mData && image.mWidth >= w && image.mHeight >= h && slicesOf(image) >= slices;
    };
    return w != 0 && h != 0 && covers(i.imageA, 1) && covers(i.normalMapA, 3) && covers(i.barycentricMapA, 3) &&
           covers(i.depthMapA, 1) && i.imageB.mData && i.gradientXB.mData && i.gradientYB.mData && i.depthMapB.mData &&
           i.cameraA.mData && i.cameraB.mData && i.cameraA.mHeight >= 12 && i.cameraB.mHeight >= 12 &&
           i.cameraA.mWidth >= 4 && i.cameraB.mWidth >= 4;
}

} // namespace

template <class F, class D>
void MobImageMeshWarperWorker<F, D>::run()
{
    const HostWarpReaders r(mInput);
    MeshWarper::Parameters<double> p;
    p.scale = mParameters.scale;
    p.depthTolerance = mParameters.depthTolerance;
    p.cosMinPairAngle = mParameters.cosMinPairAngle;
    p.cosMaxPairAngle = mParameters.cosMaxPairAngle;
    p.cosMaxViewAngle = mParameters.cosMaxViewAngle;
    const unsigned int widthA = static_cast<unsigned int>(std::max(0, static_cast<int>(r.recA(11, 0))));
    const F u = mOutput.mUndefinedValue;
    const unsigned int end = mX1 < mOutput.mWidth ? mX1 : mOutput.mWidth;
    for (unsigned int x = mX0; x < end; ++x) {
        float out[4];
        if (x < widthA) {
            meshWarpPixel(r, p, x, mRow, u, out);
        } else {
            out[0] = r.imageA(x, mRow);
            out[1] = out[2] = out[3] = u;
        }
        for (unsigned int k = 0; k < 4; ++k)
            mOutput.mData[mOutput.index(x, mRow, k, 0)] = out[k];
    }
}

template class MobImageMeshWarperWorker<float, double>;

MobImage<float> MobImageMeshWarper::warp(MobImageMeshWarperInput input,
                                         const MeshWarper::Parameters<double>& parameters)
{
    return warp(input, parameters, PixelRegion::whole(input.imageA.mWidth, input.imageA.mHeight));
}

MobImage<float> MobImageMeshWarper::warp(MobImageMeshWarperInput input,
                                         const MeshWarper::Parameters<double>& parameters, const PixelRegion& region)
{
    if (!inputsComplete(input))
        return MobImage<float>();
    MobImagePool::initialize();
    MobImage<float> output =
        pooledHost<float>(input.imageA.mWidth, input.imageA.mHeight, 4, 1, input.imageA.mUndefinedValue);
    const PixelRegion r = region.within(input.imageA.mWidth, input.imageA.mHeight);
    MobImageJobs::perRow(r.height(), [&](unsigned int y) {
        return new MobImageMeshWarperWorker<float, double>(input, parameters, output, r.y0 + y, r.x0, r.x1);
    });
    input.reset();
    return output;
}

// ---- Device form ----

Device::TextureReference texImageA, texImageB, texNormalMapA, texBarycentricMapA, texGradientXB, texGradientYB,
    texDepthMapA, texDepthMapB;

namespace {

struct DeviceWarpReaders {
    DeviceRecord<double> recA, recB;
    unsigned int heightA, heightBary;
    struct DepthB {
        float operator()(unsigned int x, unsigned int y) const { return texel(texDepthMapB, x, y); }
    } depthB;
    unsigned int depthBWidth, depthBHeight;
    unsigned int heightB, heightGX, heightGY;

    float imageA(unsigned int x, unsigned int y) const { return texel(texImageA, x, y); }
    float depthA(unsigned int x, unsigned int y) const { return texel(texDepthMapA, x, y); }
    float normalA(unsigned int x, unsigned int y, unsigned int k) const
    {
        return texel(texNormalMapA, x, y + k * heightA);
    }
    float baryA(unsigned int x, unsigned int y, unsigned int k) const
    {
        return texel(texBarycentricMapA, x, y + k * heightBary);
    }
    // Linear texture reads at the sample position; the rows of slice 0 only.
    static float linear(const Device::TextureReference& t, unsigned int height, float u, float v)
    {
        u = u < 0.0f ? 0.0f : u;
        v = v < 0.0f ? 0.0f : (v > static_cast<float>(height) - 1.0f ? static_cast<float>(height) - 1.0f : v);
        return Device::tex2D<float>(t, u + 0.5f, v + 0.5f);
    }
    float sampleB(float u, float v) const { return linear(texImageB, heightB, u, v); }
    float sampleGX(float u, float v) const { return linear(texGradientXB, heightGX, u, v); }
    float sampleGY(float u, float v) const { return linear(texGradientYB, heightGY, u, v); }
};

} // namespace

MobDeviceImage<float> MobImageMeshWarper::warp(MobImageMeshWarperDeviceInput s,
                                               const MeshWarper::Parameters<double>& p)
{
    MobImagePool::initialize();
    MobDeviceImage<float> output =
        pooledDevice<float>(s.imageA.mWidth, s.imageA.mHeight, 4, 1, s.imageA.mUndefinedValue);
    if (output.empty() || !inputsComplete(s))
        return output;
    const Dim3 block = MobCuda::blockSize(MobCuda::currentDevice(), 8, 8);
    const Dim3 grid = MobCuda::gridSize(s.imageA.mWidth, s.imageA.mHeight, block);
    {
        using Device::FilterMode;
        MobCuda::TextureBinding b0(texImageA, s.imageA, FilterMode::Point);
        MobCuda::TextureBinding b1(texImageB, s.imageB, FilterMode::Linear);
        MobCuda::TextureBinding b2(texNormalMapA, s.normalMapA, FilterMode::Point);
        MobCuda::TextureBinding b3(texBarycentricMapA, s.barycentricMapA, FilterMode::Point);
        MobCuda::TextureBinding b4(texGradientXB, s.gradientXB, FilterMode::Linear);
        MobCuda::TextureBinding b5(texGradientYB, s.gradientYB, FilterMode::Linear);
        MobCuda::TextureBinding b6(texDepthMapA, s.depthMapA, FilterMode::Point);
        MobCuda::TextureBinding b7(texDepthMapB, s.depthMapB, FilterMode::Point);
        DeviceWarpReaders r{DeviceRecord<double>{&s.cameraA},
                            DeviceRecord<double>{&s.cameraB},
                            s.normalMapA.mHeight,
                            s.barycentricMapA.mHeight,
                            {},
                            s.depthMapB.mWidth,
                            s.depthMapB.mHeight,
                            s.imageB.mHeight,
                            s.gradientXB.mHeight,
                            s.gradientYB.mHeight};
        const MobDeviceImage<float> out = output;
        MobCuda::launchKernel("MeshWarperKernel", grid, block, 0, [&](const Device::BlockContext& b) {
            const unsigned int widthA = static_cast<unsigned int>(std::max(0, static_cast<int>(r.recA(11, 0))));
            b.threads([&](const Device::Dim3& t) {
                unsigned int x, y;
                if (!pixelOf(b, t, out.mWidth, out.mHeight, x, y))
                    return;
                float v[4];
                if (x < widthA) {
                    meshWarpPixel(r, p, x, y, out.mUndefinedValue, v);
                } else {
                    v[0] = r.imageA(x, y);
                    v[1] = v[2] = v[3] = out.mUndefinedValue;
                }
                for (unsigned int k = 0; k < 4; ++k)
                    out.pixel(x, y, k)[0] = v[k];
            });
        });
        // The bindings end here, in reverse order.
    }
    MobCuda::synchronize();
    s.reset();
    return output;
}

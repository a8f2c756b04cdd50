/*
 * Turns a face-index image into per-pixel normals and barycentric coordinates, warps data between
 * two views, and gathers a per-vertex photometric gradient. The first three have a host form,
 * which runs one worker per output row, and a device form, which runs a block kernel over
 * textures. Barycentric and warp pixels go through the same functions in both forms,
 * barycentricPixel and meshWarpPixel, which see storage only through small reader objects.
 * Channels are stored as slices, and a texture read reaches slice k at row y + k * height of the
 * bound image. The texture references are shared globals, so a kernel can be launched only while
 * its inputs are bound.
 */
#include "MobCuda/MobImagePool.h"
#include "MobCuda/TextureBinding.h"
#include "photoconsistency/source/photoconsistency/MobCudaPhotoconsistency.h"
#include "photoconsistency/source/photoconsistency/MobImageBarycentricMapCalculator.h"
#include "photoconsistency/source/photoconsistency/MobImageMeshWarper.h"
#include "photoconsistency/source/photoconsistency/MobImageNormalMapCalculator.h"

#include <cmath>
#include <vector>

namespace Device = Platform::Device;
using MobCuda::Dim3;
using namespace MobImageGeometry;

namespace {

// Calls make once for each row, in ascending order, then passes the whole list to
// MobImageJobs::run. make is not used after this function returns, so callers may let their
// lambdas capture locals by reference.
template <class Make>
void rows(unsigned int height, Make make)
{
    std::vector<VeskCore::WorkerThread*> jobs;
    jobs.reserve(height);
    for (unsigned int y = 0; y < height; ++y)
        jobs.push_back(make(y));
    MobImageJobs::run(jobs);
}

template <class T>
MobImage<T> pooledHost(unsigned int w, unsigned int h, unsigned int s, T undefined)
{
    return MobImagePool::acquireHostImage(MobImageRequest<T>(w, h, s, 1, undefined, false, false), "");
}

// Fourth extent is fixed at 1. Pitched storage is the default; the gradient accumulator below asks
// for unpitched rows instead.
template <class T>
MobDeviceImage<T> pooledDevice(unsigned int w, unsigned int h, unsigned int s, T undefined, bool pitched = true)
{
    return MobImagePool::acquireDeviceImage(MobImageRequest<T>(w, h, s, 1, undefined, pitched, false), "");
}

// Reads of host images, channel 0.
template <class T>
struct HostPlane {
    const MobImage<T>* image;
    unsigned int slice;
    T operator()(unsigned int x, unsigned int y) const { return image->mData[image->index(x, y, slice, 0)]; }
};

// Adapts an image to (row, column) addressing, the reverse of index(x, y). A position outside the
// image reads as 0.0 without touching mData, so a short or empty record gives zeros. For instance,
// rec(11, 0) on an image of 11 rows returns 0.0.
template <class T>
struct HostRecord {
    const MobImage<T>* image;
    double operator()(unsigned int row, unsigned int column) const
    {
        if (column >= image->mWidth || row >= image->mHeight)
            return 0.0;
        return static_cast<double>(image->mData[image->index(column, row, 0, 0)]);
    }
};

template <class T>
struct DevicePlane {
    MobDeviceImage<T> image;
    T operator()(unsigned int x, unsigned int y, unsigned int slice = 0) const { return image.pixel(x, y, slice)[0]; }
};

// Device counterpart of HostRecord, with the same argument order and the same zero for positions
// outside. It keeps a pointer, so the image must outlive the kernel that reads through it.
template <class T>
struct DeviceRecord {
    const MobDeviceImage<T>* image;
    double operator()(unsigned int row, unsigned int column) const
    {
        if (column >= image->mWidth || row >= image->mHeight)
            return 0.0;
        return static_cast<double>(image->pixel(column, row)[0]);
    }
};

// Converts a thread's place in its block to an image pixel, and returns false for threads past the
// image edge, which must then do nothing. With blocks 8 wide and w = 20, block 2 covers x = 16 to
// 23, so threads 4 to 7 of that block are turned away.
inline bool pixelOf(const Device::BlockContext& b, const Device::Dim3& t, unsigned int w, unsigned int h,
                    unsigned int& x, unsigned int& y)
{
    x = b.blockIdx.x * b.blockDim.x + t.x;
    y = b.blockIdx.y * b.blockDim.y + t.y;
    return x < w && y < h;
}

// The half offset addresses the texel centre, so the stored value comes back whole even under
// linear filtering. row may already include a slice offset.
inline float texel(const Device::TextureReference& t, unsigned int x, unsigned int row)
{
    return Device::tex2D<float>(t, static_cast<float>(x) + 0.5f, static_cast<float>(row) + 0.5f);
}

} // namespace

// ---- Normal map ----

template <class I, class F>
void MobImageNormalMapCalculatorWorker<I, F>::run()
{
    const F u = mOutput.mUndefinedValue;
    for (unsigned int x = 0; x < mOutput.mWidth; ++x) {
        const I f = mFaceMap.mData[mFaceMap.index(x, mRow, 0, 0)];
        // Face f selects a column of the normals, and rows 0 to 2 hold its components. With 10
        // columns, faces 0 to 9 are accepted, while -1 and 10 write the undefined value to all
        // three slices. The sign is tested before the cast because a negative index would turn
        // into a huge unsigned one.
        const bool ok = f >= 0 && static_cast<unsigned int>(f) < mNormals.mWidth && mNormals.mHeight >= 3;
        for (unsigned int k = 0; k < 3; ++k)
            mOutput.mData[mOutput.index(x, mRow, k, 0)] =
                ok ? mNormals.mData[mNormals.index(static_cast<unsigned int>(f), k, 0, 0)] : u;
    }
}

// The member definition lives in this source file, so other translation units can link only
// against the combinations instantiated here. A new type pair needs its own line.
template class MobImageNormalMapCalculatorWorker<int, float>;

// Builds a three-slice normal image the size of the face map. The shape of normals is asserted
// first, even when the face map is empty and a default-constructed image is the result.
MobImage<float> MobImageNormalMapCalculator::compute(MobImage<int> faceMap, MobImage<float> normals)
{
    VeskCore::Assert(normals.mWidth != 0 && normals.mHeight == 3, __FILE__, __LINE__, "invalid input!");
    if (!faceMap.mData || faceMap.mWidth == 0 || faceMap.mHeight == 0)
        return MobImage<float>();
    MobImagePool::initialize();
    MobImage<float> output = pooledHost<float>(faceMap.mWidth, faceMap.mHeight, 3, -1.0f);
    rows(faceMap.mHeight, [&](unsigned int y) {
        return new MobImageNormalMapCalculatorWorker<int, float>(faceMap, normals, output, y);
    });
    return output;
}

// ---- Barycentric map ----

template <class I, class F, class D>
void MobImageBarycentricMapCalculatorWorker<I, F, D>::run()
{
    const F u = mOutput.mUndefinedValue;
    const HostRecord<D> rec{&mCamera};
    // Reads component r of vertex v with no range check of its own; the corners are tested against
    // mVertices.mWidth before it is used.
    auto vertex = [this](int v, unsigned int r) {
        return static_cast<double>(mVertices.mData[mVertices.index(static_cast<unsigned int>(v), r, 0, 0)]);
    };
    for (unsigned int x = 0; x < mOutput.mWidth; ++x) {
        // Starting from the undefined value lets each failed test below simply fall through to the
        // common write.
        float out[3] = {u, u, u};
        const I f = mFaceMap.mData[mFaceMap.index(x, mRow, 0, 0)];
        if (f >= 0 && static_cast<unsigned int>(f) < mTriangles.mWidth && mTriangles.mHeight >= 3 &&
            mVertices.mHeight >= 3) {
            int corners[3];
            bool valid = true;
            for (unsigned int j = 0; j < 3; ++j) {
                // Triangles are stored one per column: the corners of face 5 are at column 5, rows
                // 0, 1 and 2.
                corners[j] = mTriangles.mData[mTriangles.index(static_cast<unsigned int>(f), j, 0, 0)];
                // One bad corner rejects the whole face, since valid cannot become true again
                // within the loop.
                valid = valid && corners[j] >= 0 && static_cast<unsigned int>(corners[j]) < mVertices.mWidth;
            }
            // barycentricPixel may have written part of out before it reports failure, so all
            // three values are put back to undefined. This keeps a pixel either fully set or fully
            // undefined.
            if (valid && !barycentricPixel(rec, vertex, corners, mOutput.mWidth, mOutput.mHeight, x, mRow, out))
                out[0] = out[1] = out[2] = u;
        }
        for (unsigned int k = 0; k < 3; ++k)
            mOutput.mData[mOutput.index(x, mRow, k, 0)] = out[k];
    }
}

template class MobImageBarycentricMapCalculatorWorker<int, float, double>;

MobImage<float> MobImageBarycentricMapCalculator::compute(MobImage<int> faceMap, MobImage<int> triangles,
                                                          MobImage<float> vertices, MobImage<double> camera)
{
    // The camera takes no part in this check. Entries missing from it read as 0.0 through
    // HostRecord.
    VeskCore::Assert(vertices.mWidth != 0 && vertices.mHeight == 3 && triangles.mWidth != 0 && triangles.mHeight == 3,
                     __FILE__, __LINE__, "invalid input!");
    if (!faceMap.mData || faceMap.mWidth == 0 || faceMap.mHeight == 0)
        return MobImage<float>();
    MobImagePool::initialize();
    MobImage<float> output = pooledHost<float>(faceMap.mWidth, faceMap.mHeight, 3, -1.0f);
    rows(faceMap.mHeight, [&](unsigned int y) {
        return new MobImageBarycentricMapCalculatorWorker<int, float, double>(faceMap, triangles, vertices, camera,
                                                                              output, y);
    });
    return output;
}

// ---- Mesh warp ----

namespace {

// Host data source for meshWarpPixel. DeviceWarpReaders goes to the same template, so the two must
// offer the same member names and signatures; a member that the template starts to use has to be
// added to both. It points into the input it was built from and must not outlive it.
struct HostWarpReaders {
    const MobImageMeshWarperInput* in;
    HostRecord<double> recA, recB;
    HostPlane<float> depthB;
    unsigned int depthBWidth, depthBHeight;

    explicit HostWarpReaders(const MobImageMeshWarperInput& i)
        : in(&i), recA{&i.cameraA}, recB{&i.cameraB}, depthB{&i.depthMapB, 0}, depthBWidth(i.depthMapB.mWidth),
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
    // Uses the sampled image's own size and undefined value, so the gradient images need not match
    // image B in size.
    static float sample(const MobImage<float>& i, float u, float v)
    {
        return sampleBilinear(HostPlane<float>{&i, 0}, i.mWidth, i.mHeight, u, v, false, i.mUndefinedValue);
    }
    float sampleB(float u, float v) const { return sample(in->imageB, u, v); }
    float sampleGX(float u, float v) const { return sample(in->gradientXB, u, v); }
    float sampleGY(float u, float v) const { return sample(in->gradientYB, u, v); }
};

// The host image type calls its slice count mDepth and the device type mSlices. This overload pair
// lets inputsComplete serve both.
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

// Gate for both warp forms. Maps on the A side are read at each pixel of image A without further
// range checks, so they must be at least that large: for a 640 by 480 image, a 640 by 480 normal
// map with two slices fails. B-side images only need data, because their own sizes are used when
// sampling. The cameras need 12 rows because row 11 supplies the warp width.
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
    // Parameters are copied field by field into the double form that meshWarpPixel receives. A
    // field added to the parameters has to be copied here too, or the host warp will not see it.
    MeshWarper::Parameters<double> p;
    p.scale = mParameters.scale;
    p.depthTolerance = mParameters.depthTolerance;
    p.cosMinPairAngle = mParameters.cosMinPairAngle;
    p.cosMaxPairAngle = mParameters.cosMaxPairAngle;
    p.cosMaxViewAngle = mParameters.cosMaxViewAngle;
    // Row 11, column 0 of camera record A gives the number of columns to warp. Clamping at zero
    // before the unsigned cast keeps a negative entry from becoming a huge width.
    const unsigned int widthA = static_cast<unsigned int>(std::max(0, static_cast<int>(r.recA(11, 0))));
    const F u = mOutput.mUndefinedValue;
    for (unsigned int x = 0; x < mOutput.mWidth; ++x) {
        float out[4];
        if (x < widthA) {
            meshWarpPixel(r, p, x, mRow, u, out);
        } else {
            // Columns at or beyond widthA keep image A's value in slice 0 and get undefined in
            // slices 1 to 3. With widthA = 640 and an output 642 wide, that applies to columns 640
            // and 641.
            out[0] = r.imageA(x, mRow);
            out[1] = out[2] = out[3] = u;
        }
        for (unsigned int k = 0; k < 4; ++k)
            mOutput.mData[mOutput.index(x, mRow, k, 0)] = out[k];
    }
}

template class MobImageMeshWarperWorker<float, double>;

// Incomplete input gives a default-constructed image here, whereas the device form returns its
// allocated output without launching the kernel. The input is taken by value and reset once the
// rows have run.
MobImage<float> MobImageMeshWarper::warp(MobImageMeshWarperInput input,
                                         const MeshWarper::Parameters<double>& parameters)
{
    if (!inputsComplete(input))
        return MobImage<float>();
    MobImagePool::initialize();
    // The undefined value is inherited from image A, not fixed at -1 as in the two map
    // calculators.
    MobImage<float> output = pooledHost<float>(input.imageA.mWidth, input.imageA.mHeight, 4, input.imageA.mUndefinedValue);
    rows(input.imageA.mHeight, [&](unsigned int y) {
        return new MobImageMeshWarperWorker<float, double>(input, parameters, output, y);
    });
    input.reset();
    return output;
}

// ---- Device forms ----

Device::TextureReference texFaceMapNormal(Device::ChannelKind::Signed);
// Face indices use a signed channel because negative values mark pixels without a face.
Device::TextureReference texFaceMapBarycentric(Device::ChannelKind::Signed);
// Kernels reach these by name and not through arguments, so a missing binding does not show up at
// the launch call.
Device::TextureReference texImageA, texImageB, texNormalMapA, texBarycentricMapA, texGradientXB, texGradientYB,
    texDepthMapA, texDepthMapB;

namespace {

// Needs point filtering: a blend of two neighbouring face indices would name an unrelated face.
inline int faceAt(const Device::TextureReference& t, unsigned int x, unsigned int y)
{
    return Device::tex2D<int>(t, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
}

// Same selection rule as the host worker. The face map comes from the bound texture, while normals
// are addressed directly because the column depends on the face just read.
void NormalMapCalculatorKernel(const Device::BlockContext& b, const MobDeviceImage<float>& normals,
                               const MobDeviceImage<float>& output)
{
    b.threads([&](const Device::Dim3& t) {
        unsigned int x, y;
        if (!pixelOf(b, t, output.mWidth, output.mHeight, x, y))
            return;
        const int f = faceAt(texFaceMapNormal, x, y);
        const bool ok = f >= 0 && static_cast<unsigned int>(f) < normals.mWidth && normals.mHeight >= 3;
        for (unsigned int k = 0; k < 3; ++k)
            output.pixel(x, y, k)[0] =
                ok ? normals.pixel(static_cast<unsigned int>(f), k)[0] : output.mUndefinedValue;
    });
}

// Follows the host worker step by step, including the reset after a failed barycentricPixel, so a
// change to the validity rules belongs in both places.
void BarycentricMapCalculatorKernel(const Device::BlockContext& b, const MobDeviceImage<int>& triangles,
                                    const MobDeviceImage<float>& vertices, const MobDeviceImage<double>& camera,
                                    const MobDeviceImage<float>& output)
{
    const DeviceRecord<double> rec{&camera};
    auto vertex = [&vertices](int v, unsigned int r) {
        return static_cast<double>(vertices.pixel(static_cast<unsigned int>(v), r)[0]);
    };
    b.threads([&](const Device::Dim3& t) {
        unsigned int x, y;
        if (!pixelOf(b, t, output.mWidth, output.mHeight, x, y))
            return;
        const float u = output.mUndefinedValue;
        float out[3] = {u, u, u};
        const int f = faceAt(texFaceMapBarycentric, x, y);
        if (f >= 0 && static_cast<unsigned int>(f) < triangles.mWidth && triangles.mHeight >= 3 &&
            vertices.mHeight >= 3) {
            int corners[3];
            bool valid = true;
            for (unsigned int j = 0; j < 3; ++j) {
                corners[j] = triangles.pixel(static_cast<unsigned int>(f), j)[0];
                valid = valid && corners[j] >= 0 && static_cast<unsigned int>(corners[j]) < vertices.mWidth;
            }
            if (valid && !barycentricPixel(rec, vertex, corners, output.mWidth, output.mHeight, x, y, out))
                out[0] = out[1] = out[2] = u;
        }
        for (unsigned int k = 0; k < 3; ++k)
            output.pixel(x, y, k)[0] = out[k];
    });
}

// Texture-backed source for meshWarpPixel. The stored heights are the slice strides of the bound
// images, and heightA is the height of the normal map, not of image A. With heightA = 480,
// component 2 at y = 10 is read from row 10 + 2 * 480 = 970.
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
        // Slices lie below one another in the texture, so linear filtering past the last row would
        // blend in slice 1. With height = 480, v = 479.6 becomes 479, and the read at 479.5 hits
        // the centre of the last row of slice 0.
        v = v < 0.0f ? 0.0f : (v > static_cast<float>(height) - 1.0f ? static_cast<float>(height) - 1.0f : v);
        return Device::tex2D<float>(t, u + 0.5f, v + 0.5f);
    }
    float sampleB(float u, float v) const { return linear(texImageB, heightB, u, v); }
    float sampleGX(float u, float v) const { return linear(texGradientXB, heightGX, u, v); }
    float sampleGY(float u, float v) const { return linear(texGradientYB, heightGY, u, v); }
};

} // namespace

MobDeviceImage<float> MobImageNormalMapCalculator::compute(MobDeviceImage<int> faceMap, MobDeviceImage<float> normals)
{
    VeskCore::Assert(normals.mWidth != 0 && normals.mHeight == 3, __FILE__, __LINE__, "invalid input!");
    MobImagePool::initialize();
    MobDeviceImage<float> output = pooledDevice<float>(faceMap.mWidth, faceMap.mHeight, 3, -1.0f);
    // An empty face map ends the call with the output as the pool delivered it; no kernel runs.
    if (output.empty() || faceMap.empty())
        return output;
    const Dim3 block = MobCuda::blockSize(MobCuda::currentDevice(), 1024, 1024);
    const Dim3 grid = MobCuda::gridSize(faceMap.mWidth, faceMap.mHeight, block);
    {
        // The binding lasts only for the inner scope, so the launch has to stay inside it.
        MobCuda::TextureBinding face(texFaceMapNormal, faceMap, Device::FilterMode::Point);
        MobCuda::launchKernel("NormalMapCalculatorKernel", grid, block, 0,
                              [&](const Device::BlockContext& b) { NormalMapCalculatorKernel(b, normals, output); });
    }
    // The kernel lambda refers to normals and output by reference, so its work has to be finished
    // before these go out of scope.
    MobCuda::synchronize();
    return output;
}

MobDeviceImage<float> MobImageBarycentricMapCalculator::compute(MobDeviceImage<int> faceMap,
                                                                MobDeviceImage<int> triangles,
                                                                MobDeviceImage<float> vertices,
                                                                MobDeviceImage<double> camera)
{
    VeskCore::Assert(vertices.mWidth != 0 && vertices.mHeight == 3 && triangles.mWidth != 0 && triangles.mHeight == 3,
                     __FILE__, __LINE__, "invalid input!");
    MobImagePool::initialize();
    MobDeviceImage<float> output = pooledDevice<float>(faceMap.mWidth, faceMap.mHeight, 3, -1.0f);
    // An empty camera also ends the call before the launch; the host form has no such test.
    if (output.empty() || faceMap.empty() || camera.empty())
        return output;
    const Dim3 block = MobCuda::blockSize(MobCuda::currentDevice(), 8, 8);
    const Dim3 grid = MobCuda::gridSize(faceMap.mWidth, faceMap.mHeight, block);
    {
        MobCuda::TextureBinding face(texFaceMapBarycentric, faceMap, Device::FilterMode::Point);
        MobCuda::launchKernel("BarycentricMapCalculatorKernel", grid, block, 0, [&](const Device::BlockContext& b) {
            BarycentricMapCalculatorKernel(b, triangles, vertices, camera, output);
        });
    }
    MobCuda::synchronize();
    return output;
}

MobDeviceImage<float> MobImageMeshWarper::warp(MobImageMeshWarperDeviceInput s,
                                               const MeshWarper::Parameters<double>& p)
{
    MobImagePool::initialize();
    MobDeviceImage<float> output = pooledDevice<float>(s.imageA.mWidth, s.imageA.mHeight, 4, s.imageA.mUndefinedValue);
    // The test comes after the allocation, so the caller gets an image of image A's size even when
    // the inputs are incomplete.
    if (output.empty() || !inputsComplete(s))
        return output;
    const Dim3 block = MobCuda::blockSize(MobCuda::currentDevice(), 8, 8);
    const Dim3 grid = MobCuda::gridSize(s.imageA.mWidth, s.imageA.mHeight, block);
    {
        using Device::FilterMode;
        MobCuda::TextureBinding b0(texImageA, s.imageA, FilterMode::Point);
        // Linear filtering is used for image B and its two gradients, which are sampled at
        // fractional positions. The other inputs are read at whole pixels and use point filtering.
        MobCuda::TextureBinding b1(texImageB, s.imageB, FilterMode::Linear);
        MobCuda::TextureBinding b2(texNormalMapA, s.normalMapA, FilterMode::Point);
        MobCuda::TextureBinding b3(texBarycentricMapA, s.barycentricMapA, FilterMode::Point);
        MobCuda::TextureBinding b4(texGradientXB, s.gradientXB, FilterMode::Linear);
        MobCuda::TextureBinding b5(texGradientYB, s.gradientYB, FilterMode::Linear);
        MobCuda::TextureBinding b6(texDepthMapA, s.depthMapA, FilterMode::Point);
        MobCuda::TextureBinding b7(texDepthMapB, s.depthMapB, FilterMode::Point);
        // Aggregate initialisation follows the declaration order of the fields, and the empty
        // braces stand for depthB. The sizes are all unsigned int, so swapping two of them would
        // still compile and read wrong rows.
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
        // The copy refers to the same pixels as output; what the kernel writes through it is what
        // the caller receives.
        const MobDeviceImage<float> out = output;
        MobCuda::launchKernel("MeshWarperKernel", grid, block, 0, [&](const Device::BlockContext& b) {
            // Evaluated once per block, outside the thread loop, because it depends only on the
            // camera record.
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
    // Inputs are let go only after synchronize, since the kernel reads their pixels through the
    // textures.
    s.reset();
    return output;
}

// ---- Photometric gradient ----

Device::TextureReference texFaceMapGradient(Device::ChannelKind::Signed);
Device::TextureReference texNormalMap, texWarpedData, texSimilarity;

namespace MobCuda {

// Works in two passes. The first scatters each pixel's contribution to the three vertices of its
// face, in a float accumulator with one row per vertex; the second adds those sums to the double
// gradient. The gradient is added to and never cleared here, so results build up over several
// calls.
void computePhotometricGradient(MobDeviceImage<int> triangles, MobDeviceImage<int> faceMap,
                                MobDeviceImage<float> normalMap, MobDeviceImage<float> warpData,
                                MobDeviceImage<float> similarity, MobDeviceImage<double> gradient)
{
    MobImagePool::initialize();
    // The row count of the gradient sets the number of vertices, and triangle corners are checked
    // against it.
    const unsigned int n = gradient.mHeight;
    MobDeviceImage<float> accumulator = pooledDevice<float>(4, n, 1, -1.0f, false);
    if (accumulator.empty() || faceMap.empty() || gradient.empty())
        return;
    // atomicAdd builds on what is already stored, so the rows must start at zero. Each row is 4
    // floats, three sums and a count, which makes 16 bytes.
    checkError(Device::memset2D(accumulator.mData, accumulator.mPitch, 0, 16, n));
    const Dim3 block = blockSize(currentDevice(), 1024, 1024);
    const unsigned int w = faceMap.mWidth, h = faceMap.mHeight;
    {
        using Device::FilterMode;
        TextureBinding b0(texFaceMapGradient, faceMap, FilterMode::Point);
        TextureBinding b1(texNormalMap, normalMap, FilterMode::Point);
        TextureBinding b2(texWarpedData, warpData, FilterMode::Point);
        TextureBinding b3(texSimilarity, similarity, FilterMode::Point);
        // Heights serve as slice strides, taken from each image because the three may differ.
        const unsigned int hn = normalMap.mHeight, hw = warpData.mHeight, hs = similarity.mHeight;
        const MobDeviceImage<float> acc = accumulator;
        launchKernel("PhotometricGradientKernel", gridSize(w, h, block), block, 0, [&](const Device::BlockContext& b) {
            b.threads([&](const Device::Dim3& t) {
                unsigned int x, y;
                if (!pixelOf(b, t, w, h, x, y))
                    return;
                const int f = faceAt(texFaceMapGradient, x, y);
                if (f < 0 || static_cast<unsigned int>(f) >= triangles.mWidth || triangles.mHeight < 3)
                    return;
                // Reads slice 1 of the similarity image, hence the offset of one full height.
                const float d = texel(texSimilarity, x, y + hs);
                // Written as a negated comparison so that NaN is rejected along with values above
                // the limit.
                if (!(d <= 1e10f))
                    return;
                float bk[3];
                for (unsigned int k = 0; k < 3; ++k) {
                    // Corner k takes its weight from slice k + 1 of the warp data; slice 0 is not
                    // used. All three weights are checked before anything is added, so a rejected
                    // pixel leaves no partial contribution behind.
                    bk[k] = texel(texWarpedData, x, y + (k + 1) * hw);
                    if (!(bk[k] <= 1e10f))
                        return;
                }
                const float nx = texel(texNormalMap, x, y), ny = texel(texNormalMap, x, y + hn),
                            nz = texel(texNormalMap, x, y + 2 * hn);
                for (unsigned int k = 0; k < 3; ++k) {
                    const int v = triangles.pixel(static_cast<unsigned int>(f), k)[0];
                    // An out-of-range corner is skipped alone, and the other corners of the face
                    // still receive their share.
                    if (v < 0 || static_cast<unsigned int>(v) >= n)
                        continue;
                    float* row = acc.row(static_cast<unsigned int>(v));
                    // The contribution is weight times similarity term times normal. With bk =
                    // 0.5, d = 2 and normal (0, 0, 1), the vertex row gains (0, 0, 1) and its
                    // count gains 1.
                    const float g = bk[k] * d;
                    // Many pixels share a vertex and run in different threads, so plain additions
                    // could lose updates.
                    Device::atomicAdd(row + 0, g * nx);
                    Device::atomicAdd(row + 1, g * ny);
                    Device::atomicAdd(row + 2, g * nz);
                    Device::atomicAdd(row + 3, 1.0f);
                }
            });
        });
    }
    // The merge pass reads the accumulator, so the scatter pass must be complete first.
    synchronize();
    // Vertices are laid out on the smallest square that holds them all. For n = 10 the side is 4,
    // which gives 16 positions; x = 1, y = 2 maps to vertex 9, and indices 10 to 15 return early.
    const unsigned int side = static_cast<unsigned int>(std::ceil(std::sqrt(static_cast<double>(n))));
    const MobDeviceImage<float> acc = accumulator;
    launchAndSynchronize("MergeGradientKernel", gridSize(side, side, block), block, 0,
                         [&](const Device::BlockContext& b) {
                             b.threads([&](const Device::Dim3& t) {
                                 unsigned int x, y;
                                 if (!pixelOf(b, t, side, side, x, y))
                                     return;
                                 const unsigned int i = y * side + x;
                                 if (i >= n || gradient.mWidth < 4)
                                     return;
                                 const float* a = acc.row(i);
                                 // A zero count means no pixel reached this vertex, and its
                                 // gradient row stays unchanged, including column 3.
                                 if (!(a[3] > 0.0f))
                                     return;
                                 double* g = gradient.row(i);
                                 // Each index i belongs to a single thread, so plain additions are
                                 // enough here. The sums go in as they are, not divided by the
                                 // pixel count.
                                 g[0] += a[0];
                                 g[1] += a[1];
                                 g[2] += a[2];
                                 // Counts calls that reached the vertex, not pixels: a vertex hit
                                 // by 7 pixels has a[3] = 7 but still adds 1 here.
                                 g[3] += 1.0;
                             });
                         });
}

} // namespace MobCuda

/*
 * Warps imageB onto the pixel grid of imageA and derives, for each pixel, how the warped value
 * changes with the mesh corners. The host form checks the inputs, allocates four planes and runs a
 * worker per row; the worker packs covered pixels into short runs, does their arithmetic in SIMD
 * lanes, then tests and samples them one by one. The device form binds the inputs as textures and
 * calls meshWarpPixel per pixel. Both write imageA's own value and undefined derivatives first or
 * instead wherever a test fails, so no pixel they visit is left unset.
 */
#include "photoconsistency/MobImageMeshWarper.h"

#include "MobCuda/TextureBinding.h"
#include "Platform/SystemInfo.h"
#include "photoconsistency/internal/PhotoconsistencyImages.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

namespace Device = Platform::Device;
using MobCuda::Dim3;
using namespace MobImageGeometry;
using namespace PhotoconsistencyInternal;

namespace {

// Gives the worker its inputs by pixel or by sample position. It keeps a pointer to the input
// struct, so that struct must outlive the readers; the camera records are held as HostRecordCopy
// members.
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

// One check for host and device inputs, with slicesOf hiding the different name of the slice
// count. The maps read at imageA's pixels must cover its size, while those of the second view are
// sampled by their own sizes and need only data. The camera records need 12 rows because row 11 is
// read for the image size.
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

namespace {

// Two doubles side by side in an SSE2 register: the same correctly
// rounded operations as on one double, two pixels at a time.
struct Lanes {
    __m128d v;
    // The implicit conversion from double lets plain numbers mix with lanes, so one arithmetic
    // template can serve both Lanes and double.
    Lanes(double a) : v(_mm_set1_pd(a)) {}
    Lanes(__m128d a) : v(a) {}
};
inline Lanes operator+(Lanes a, Lanes b) { return _mm_add_pd(a.v, b.v); }
inline Lanes operator-(Lanes a, Lanes b) { return _mm_sub_pd(a.v, b.v); }
inline Lanes operator*(Lanes a, Lanes b) { return _mm_mul_pd(a.v, b.v); }
inline Lanes operator/(Lanes a, Lanes b) { return _mm_div_pd(a.v, b.v); }
inline Lanes squareRoot(Lanes a) { return _mm_sqrt_pd(a.v); }
inline double squareRoot(double a) { return std::sqrt(a); }

template <class L>
L load(const double* p);
// Unaligned, because the arrays of RunTerms are only promised the alignment of a double and a load
// may start at any packed index.
template <>
inline Lanes load<Lanes>(const double* p) { return _mm_loadu_pd(p); }
template <>
inline double load<double>(const double* p) { return *p; }
inline void store(double* p, Lanes a) { _mm_storeu_pd(p, a.v); }
inline void store(double* p, double a) { *p = a; }

// Pixels of a row whose arithmetic is done before their tests.
constexpr unsigned int kRun = 32;

// What the tests and the samples of a run's pixels read, as meshWarpPixel
// computes it.
struct RunTerms {
    double x[kRun], Q[kRun], n[3][kRun];                         // inputs
    double zB[kRun], iw[kRun], u[kRun], v[kRun], V[kRun];        // projection into the second view
    double n1[kRun], n2[kRun], a1[kRun], a2[kRun], cc[kRun];     // rays and angles
    double j0[kRun], j1[kRun], s[kRun];                          // derivative, scale over a1
};

#include "photoconsistency/internal/MeshWarpArithmetic.h"

} // namespace

// The same arithmetic four pixels at a time, for processors with AVX2 (the
// same correctly rounded operations, no fused multiply-adds: the same bits).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace {
namespace wide {

// A separate type of the same name, so that the arithmetic header can be included a second time
// inside this namespace and compile to four lanes. That header therefore has to stay free of an
// include guard.
struct Lanes {
    __m256d v;
    Lanes(double a) : v(_mm256_set1_pd(a)) {}
    Lanes(__m256d a) : v(a) {}
};
inline Lanes operator+(Lanes a, Lanes b) { return _mm256_add_pd(a.v, b.v); }
inline Lanes operator-(Lanes a, Lanes b) { return _mm256_sub_pd(a.v, b.v); }
inline Lanes operator*(Lanes a, Lanes b) { return _mm256_mul_pd(a.v, b.v); }
inline Lanes operator/(Lanes a, Lanes b) { return _mm256_div_pd(a.v, b.v); }
inline Lanes squareRoot(Lanes a) { return _mm256_sqrt_pd(a.v); }
template <class L>
L load(const double* p);
template <>
inline Lanes load<Lanes>(const double* p) { return _mm256_loadu_pd(p); }
inline void store(double* p, Lanes a) { _mm256_storeu_pd(p, a.v); }

#include "photoconsistency/internal/MeshWarpArithmetic.h"

// Entry point for the row worker, which is compiled without AVX2. Lanes is the four-wide type
// here, so one call handles pixels i to i + 3. Call it only where the processor has AVX2, since
// other processors cannot execute these instructions.
void runArithmetic4(const HostRecordCopy& A, const HostRecordCopy& B, double y, double scale, RunTerms& t,
                    unsigned int i)
{
    wide::runArithmetic<Lanes>(A, B, y, scale, t, i);
}

} // namespace wide
} // namespace
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace {

// sampleBilinear's four pixels and weights at (x, y) of an image of one
// slice: the photograph and its gradients share them when they share a grid.
struct BilinearTaps {
    // Offsets of the pixels at (x0, y0), (x1, y0), (x0, y1) and (x1, y1), in that order, which is
    // also the order bilinearValue is given them. The weights fx and fy go with these corners.
    std::size_t m, o, r, t;
    float fx, fy;
};

inline BilinearTaps bilinearTaps(const MobImage<float>& i, float x, float y)
{
    const BilinearCorners c = bilinearCorners(i.mWidth, i.mHeight, x, y);
    return {i.index(c.x0, c.y0, 0, 0), i.index(c.x1, c.y0, 0, 0), i.index(c.x0, c.y1, 0, 0),
            i.index(c.x1, c.y1, 0, 0), c.fx, c.fy};
}

inline float sampleTaps(const float* d, const BilinearTaps& k)
{
    return bilinearValue(d[k.m], d[k.o], d[k.r], d[k.t], k.fx, k.fy);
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
    // Row 11 of a camera record is read as the image width and height. A negative width is raised
    // to 0 before the cast, which would otherwise turn it into a huge unsigned number.
    const unsigned int widthA = static_cast<unsigned int>(std::max(0, static_cast<int>(r.recA(11, 0))));
    const F undefined = mOutput.mUndefinedValue;
    const unsigned int end = mX1 < mOutput.mWidth ? mX1 : mOutput.mWidth;
    const unsigned int y = mRow;
    auto put = [&](unsigned int x, const float out[4]) {
        for (unsigned int k = 0; k < 4; ++k)
            mOutput.mData[mOutput.index(x, y, k, 0)] = out[k];
    };
    // meshWarpPixel for runs of the row: the arithmetic of the covered
    // pixels two at a time, then their tests and samples one by one.
    const double wB = static_cast<double>(static_cast<int>(r.recB(11, 0)));
    const double hB = static_cast<double>(static_cast<int>(r.recB(11, 1)));
    RunTerms t;
    const MobImage<float>& imageB = mInput.imageB;
    auto sameGrid = [&imageB](const MobImage<float>& i) {
        return i.mWidth == imageB.mWidth && i.mHeight == imageB.mHeight && i.mChannels == imageB.mChannels;
    };
    // The taps are offsets computed from imageB and then applied to the gradients' data, so width,
    // height and channel count must all agree. If they do not, each image is sampled separately by
    // its own size.
    const bool onGrid = imageB.mWidth != 0 && imageB.mHeight != 0 && sameGrid(mInput.gradientXB) &&
                        sameGrid(mInput.gradientYB);
    // Columns from widthA on are not warped; the loop at the end of the method fills them. With an
    // output 100 wide and a widthA of 80, columns 80 to 99 are filled there.
    const unsigned int warped = std::min(end, widthA);
    // Asked once per process. The variable does not hide the namespace of the same name, because a
    // name before :: is looked up among namespaces and types only.
    static const bool wide = Platform::hasAvx2();
    for (unsigned int x0 = mX0; x0 < warped; x0 += kRun) {
        const unsigned int n = std::min(kRun, warped - x0);
        // The covered pixels of the run, packed.
        unsigned int xs[kRun], m = 0;
        for (unsigned int i = 0; i < n; ++i) {
            const unsigned int x = x0 + i;
            const double Q = r.depthA(x, y);
            // No surface at this pixel: it is written at once and stays out of the packed arrays,
            // so the lanes spend no work on it.
            if (Q <= kTiny) {
                const float out[4] = {r.imageA(x, y), undefined, undefined, undefined};
                put(x, out);
                continue;
            }
            // Remembers the column of each packed pixel, as packing loses it. If columns 64 and 66
            // are covered and 65 is not, xs starts with 64, 66.
            xs[m] = x;
            t.x[m] = static_cast<double>(x);
            t.Q[m] = Q;
            for (unsigned int k = 0; k < 3; ++k)
                t.n[k][m] = r.normalA(x, y, k);
            ++m;
        }
        unsigned int i = 0;
        // Four at a time, then two, then one, with i carried through the three steps. For m = 23
        // the wide loop does 0 to 19, the pair loop 20 and 21, and the last call 22; without AVX2
        // the pair loop does 0 to 21.
        if (wide)
            for (; i + 4 <= m; i += 4)
                wide::runArithmetic4(r.recA, r.recB, static_cast<double>(y), p.scale, t, i);
        for (; i + 2 <= m; i += 2)
            runArithmetic<Lanes>(r.recA, r.recB, static_cast<double>(y), p.scale, t, i);
        if (i < m)
            runArithmetic<double>(r.recA, r.recB, static_cast<double>(y), p.scale, t, i);
        for (i = 0; i < m; ++i) {
            const unsigned int x = xs[i];
            float out[4] = {r.imageA(x, y), undefined, undefined, undefined};
            const double u = t.u[i], v = t.v[i];
            // The arithmetic ran for every packed pixel, so u and v mean something only once zB is
            // known to be positive. The border test applies only if both recorded sizes are
            // nonzero: with wB = 640, u must lie strictly between 1 and 638. It is written as a
            // negated range so that a NaN position is rejected too. The depth map lookup comes
            // last, after the position has passed.
            if (t.zB[i] > 0 && !(wB != 0 && hB != 0 && !(1 < u && u < wB - 2 && 1 < v && v < hB - 2)) &&
                !(t.V[i] <= kTiny) &&
                isVisibleInDepthMap(r.depthB, r.depthBWidth, r.depthBHeight, u, v, t.V[i], p.depthTolerance, 1)) {
                const float fu = static_cast<float>(u), fv = static_cast<float>(v);
                const BilinearTaps taps = onGrid ? bilinearTaps(imageB, fu, fv) : BilinearTaps{};
                const float s = onGrid ? sampleTaps(imageB.mData, taps) : r.sampleB(fu, fv);
                // A sample above 1e10 leaves the pixel as imageA has it. From here on, a failed
                // test costs only the derivatives, and the warped value in out[0] stays.
                if (!(s > 1e10f)) {
                    out[0] = s;
                    const double a1 = t.a1[i], a2 = t.a2[i], cc = t.cc[i];
                    // A cosine falls as its angle grows, so the smallest allowed pair angle gives
                    // the upper bound of cc and the largest gives the lower one. For pair angles
                    // from 10 to 60 degrees, cc must lie between 0.5 and about 0.985.
                    if (!(t.n1[i] <= kTiny || t.n2[i] <= kTiny) && a1 <= p.cosMaxViewAngle &&
                        a2 <= p.cosMaxViewAngle && cc <= p.cosMinPairAngle && cc >= p.cosMaxPairAngle) {
                        const float gx = onGrid ? sampleTaps(mInput.gradientXB.mData, taps) : r.sampleGX(fu, fv);
                        const float gy = onGrid ? sampleTaps(mInput.gradientYB.mData, taps) : r.sampleGY(fu, fv);
                        if (gx <= 1e10f && gy <= 1e10f) {
                            // The gradient taken along (j0, j1) and scaled gives one change for
                            // the surface point; the barycentric weights share it among the three
                            // corners. With k = 2 and weights 0.2, 0.3, 0.5 the planes get 0.4,
                            // 0.6 and 1.0.
                            const double k = (t.j0[i] * gx + t.j1[i] * gy) * t.s[i];
                            for (unsigned int c = 0; c < 3; ++c)
                                out[1 + c] = static_cast<float>(k * r.baryA(x, y, c));
                        }
                    }
                }
            }
            put(x, out);
        }
    }
    // Starts at mX0 when the region itself begins to the right of widthA, so that columns left of
    // the region stay untouched.
    for (unsigned int x = std::max(mX0, warped); x < end; ++x) {
        const float out[4] = {r.imageA(x, y), undefined, undefined, undefined};
        put(x, out);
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
    MobImage<float> output = target(input);
    if (output.empty())
        return output;
    // The region is clipped to imageA before any row index is formed. Pixels of the output outside
    // it are not written by the workers.
    const PixelRegion r = region.within(input.imageA.mWidth, input.imageA.mHeight);
    MobImageJobs::perRow(r.height(), [&](unsigned int y) {
        return new MobImageMeshWarperWorker<float, double>(input, parameters, output, r.y0 + y, r.x0, r.x1);
    });
    // input was passed by value, so this clears the copy belonging to this call and not the
    // caller's struct.
    input.reset();
    return output;
}

// Takes its undefined value from imageA, and the worker reads it back from the output to mark
// missing derivatives. Callers of warpRows can allocate with this once and then fill the image
// band by band.
MobImage<float> MobImageMeshWarper::target(const MobImageMeshWarperInput& input)
{
    if (!inputsComplete(input))
        return MobImage<float>();
    MobImagePool::initialize();
    return pooledHost<float>(input.imageA.mWidth, input.imageA.mHeight, 4, 1, input.imageA.mUndefinedValue);
}

// The output comes from the caller, so its size and slice count are checked against the input
// before anything is written. Rows are limited to both the band and the region: for a region of
// rows 10 to 50 and a band from 40 to 80, rows 40 to 49 are written. A band that misses the region
// does nothing.
void MobImageMeshWarper::warpRows(const MobImageMeshWarperInput& input,
                                  const MeshWarper::Parameters<double>& parameters, const MobImage<float>& output,
                                  const PixelRegion& region, unsigned int y0, unsigned int y1)
{
    if (output.empty() || output.mWidth != input.imageA.mWidth || output.mHeight != input.imageA.mHeight ||
        output.mDepth < 4 || !inputsComplete(input))
        return;
    const PixelRegion r = region.within(input.imageA.mWidth, input.imageA.mHeight);
    for (unsigned int y = std::max(y0, r.y0); y < std::min(y1, r.y1); ++y)
        MobImageMeshWarperWorker<float, double>(input, parameters, output, y, r.x0, r.x1).run();
}

// ---- Device form ----

Device::TextureReference texImageA, texImageB, texNormalMapA, texBarycentricMapA, texGradientXB, texGradientYB,
    texDepthMapA, texDepthMapB;

namespace {

// Offers the same reads as HostWarpReaders, but through the file's texture references, so it may
// be used only while warp holds its bindings.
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
        // Slices lie below one another in the texture, so slice k starts at row k * heightA. With
        // a height of 480, row 10 of slice 2 is texel row 970.
        return texel(texNormalMapA, x, y + k * heightA);
    }
    float baryA(unsigned int x, unsigned int y, unsigned int k) const
    {
        return texel(texBarycentricMapA, x, y + k * heightBary);
    }
    // Linear texture reads at the sample position; the rows of slice 0 only.
    static float linear(const Device::TextureReference& t, unsigned int height, float u, float v)
    {
        // A row past the last one would blend in the next slice, hence the upper limit on v.
        // Linear filtering has texel centres at half positions, so 0.5 is added: u = 3 reads at
        // 3.5 and returns texel 3 unblended.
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
        // Linear filtering is for the three images sampled between pixels. The maps read by whole
        // pixel use point filtering, so their values are not blended.
        MobCuda::TextureBinding b0(texImageA, s.imageA, FilterMode::Point);
        MobCuda::TextureBinding b1(texImageB, s.imageB, FilterMode::Linear);
        MobCuda::TextureBinding b2(texNormalMapA, s.normalMapA, FilterMode::Point);
        MobCuda::TextureBinding b3(texBarycentricMapA, s.barycentricMapA, FilterMode::Point);
        MobCuda::TextureBinding b4(texGradientXB, s.gradientXB, FilterMode::Linear);
        MobCuda::TextureBinding b5(texGradientYB, s.gradientYB, FilterMode::Linear);
        MobCuda::TextureBinding b6(texDepthMapA, s.depthMapA, FilterMode::Point);
        MobCuda::TextureBinding b7(texDepthMapB, s.depthMapB, FilterMode::Point);
        // Filled by position, so this list must follow the field order of DeviceWarpReaders; the
        // empty braces stand for depthB. heightA comes from the normal map because it is used to
        // step through that map's slices.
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
                // Blocks have a fixed size, so threads at the right and lower edges can fall
                // outside the image and must leave without writing.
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
    // Waits for the device before the inputs are reset and the output is handed back.
    MobCuda::synchronize();
    s.reset();
    return output;
}

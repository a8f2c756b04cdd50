/*
 * Computes windowed means and variances, ZNCC images, convolutions and per-vertex photometric
 * gradients with kernels launched over blocks of pixels. Each public function initialises the
 * image pool before taking results and temporaries from it, and waits for its launches. Means and
 * variances come from a row pass followed by a column pass that share a partial sum image and a
 * count image, so the order of the launches matters. The gradient is first summed per vertex in a
 * float accumulator and then merged into the caller's double image.
 */
#include "photoconsistency/MobCudaPhotoconsistency.h"

#include "photoconsistency/MobImageMeanCalculatorEx.h"
#include "photoconsistency/MobImageZNCCBuilder.h"
#include "MobCuda/TextureBinding.h"
#include "photoconsistency/internal/PhotoconsistencyImages.h"

#include <cmath>

namespace Device = Platform::Device;
using MobCuda::Dim3;
using namespace PhotoconsistencyInternal;

// The convolution module's texture.
Device::TextureReference texImage(Device::ChannelKind::Float);

// Bound by computePhotometricGradient for its pixel kernel. Slices of a stacked image are read as
// further rows: slice k starts at row k times the slice height.
Device::TextureReference texFaceMapGradient(Device::ChannelKind::Signed);
Device::TextureReference texNormalMap, texWarpedData, texSimilarity;

namespace {

// Row pass: stores the window's horizontal sum in image 1 of s and the number of summed pixels in
// e. With `squares` set the count is not written, because the variance column pass reuses the one
// left by the mean pass.
void MeanCalculatorRowsKernelEx(const Device::BlockContext& b, const MobDeviceImageContainer<float>& s,
                                const MobDeviceImageContainer<int>& e, unsigned int a, float undefinedInput,
                                float undefinedPartial, bool squares)
{
    // Half width: a window of 5 gives 2, that is the pixel and two neighbours on either side.
    const unsigned int h = a / 2;
    b.threads([&](const Device::Dim3& t) {
        unsigned int x, y;
        if (!pixelOf(b, t, s.mWidth, s.mHeight, x, y))
            return;
        const float* in = s.mHostPointers[0] + static_cast<std::size_t>(s.mPitchElements) * y;
        float sum;
        int n;
        bool inside;
        MeanVarianceRules::rowSums([in](unsigned int k) { return in[k]; }, x, s.mWidth, h, undefinedInput, squares, sum,
                                   n, inside);
        // Where rowSums reports that the window does not fit, the partial image gets the undefined
        // value; the column pass skips such border columns itself.
        at(s, 1, x, y) = inside ? sum : undefinedPartial;
        if (!squares)
            at(e, 0, x, y) = n;
    });
}

// Column pass: adds the row sums and counts of 2h + 1 rows and divides. It writes the mean to
// image 2 or the variance to image 3; the variance run reads image 2, so the mean run must have
// finished.
void ColsKernel(const Device::BlockContext& b, const MobDeviceImageContainer<float>& s,
                const MobDeviceImageContainer<int>& e, unsigned int a, float undefinedOut, bool variance)
{
    const unsigned int h = a / 2;
    b.threads([&](const Device::Dim3& t) {
        unsigned int x, y;
        if (!pixelOf(b, t, s.mWidth, s.mHeight, x, y))
            return;
        float& out = at(s, variance ? 3 : 2, x, y);
        // Pixels without a full window are undefined: with width 10 and h = 2 only columns 2 to 7
        // are computed. The test also keeps the unsigned y - h below from wrapping around.
        if (x < h || y < h || x + h >= s.mWidth || y + h >= s.mHeight) {
            out = undefinedOut;
            return;
        }
        float sum = 0.0f;
        int n = 0;
        for (unsigned int k = y - h; k <= y + h; ++k) {
            sum += at(s, 1, x, k);
            n += at(e, 0, x, k);
        }
        // No pixel was counted, so there is nothing to divide by.
        if (n <= 0) {
            out = undefinedOut;
            return;
        }
        const float q = sum / static_cast<float>(static_cast<unsigned int>(n));
        if (variance) {
            // Variance as the mean of the squares minus the square of the mean: values 1 and 3
            // give 5 - 2 * 2 = 1.
            const float m = at(s, 2, x, y);
            out = q - m * m;
        } else {
            out = q;
        }
    });
}

// X and Y each hold the value, mean and variance of one input. O holds the mean of the products as
// input in image 0, and receives correlation, gradient and cost in images 1 to 3. Where
// ZNCCRules::pixel returns false, each output gets its own undefined value.
void ZNCCBuilderKernel(const Device::BlockContext& b, const MobDeviceImageContainer<float>& X,
                       const MobDeviceImageContainer<float>& Y, const MobDeviceImageContainer<float>& O,
                       const float* undefinedO, float minimumVariance, float maximumCost)
{
    b.threads([&](const Device::Dim3& t) {
        unsigned int x, y;
        if (!pixelOf(b, t, X.mWidth, X.mHeight, x, y))
            return;
        float rho, gradient, cost;
        if (ZNCCRules::pixel(at(X, 0, x, y), at(X, 1, x, y), at(X, 2, x, y), at(Y, 0, x, y), at(Y, 1, x, y),
                             at(Y, 2, x, y), at(O, 0, x, y), undefinedO[0], minimumVariance, maximumCost, rho,
                             gradient, cost)) {
            at(O, 1, x, y) = rho;
            at(O, 2, x, y) = gradient;
            at(O, 3, x, y) = cost;
        } else {
            at(O, 1, x, y) = undefinedO[1];
            at(O, 2, x, y) = undefinedO[2];
            at(O, 3, x, y) = undefinedO[3];
        }
    });
}

// Brings the container's undefined values to the host, one per image; `out` must have room for n
// of them.
template <class T>
void readUndefined(const MobDeviceImageContainer<T>& c, T* out, unsigned int n)
{
    MobCuda::copyDeviceToHostChecked(out, c.mDeviceUndefined, n * sizeof(T));
}

} // namespace

namespace MobCuda {

// Returns the mean in slice 0 and, on request, the variance in slice 1. Both keep the input's
// undefined value.
MobDeviceImage<float> calculateMeanVarianceEx(MobDeviceImage<float> image, unsigned int window, bool withVariance)
{
    MobImagePool::initialize();
    const unsigned int w = image.mWidth, h = image.mHeight;
    MobDeviceImage<float> result =
        pooledDevice<float>(w, h, withVariance ? 2 : 1, 1, image.mUndefinedValue, true, false);
    // The window actually used may differ from the requested one; the kernels must get this value.
    const unsigned int a = MobImageMeanCalculatorEx::effectiveWindow(window);
    MobDeviceImage<float> partial = pooledDevice<float>(w, h, 1, 1, image.mUndefinedValue, true, false);
    MobDeviceImage<int> counts = pooledDevice<int>(w, h, 1, 1, 0, true, false);
    MobDeviceImageContainer<float> s = pooledDeviceContainer<float>(w, h, 4);
    MobDeviceImageContainer<int> e = pooledDeviceContainer<int>(w, h, 1);
    // The kernels address these by position: input, row sums, mean, variance. Without variance the
    // fourth place is only filled with slice 0 again, as no variance pass runs.
    s.set(image, partial, result.slice(0), withVariance ? result.slice(1) : result.slice(0));
    e.set(counts);
    const float undefined = image.mUndefinedValue;
    const Dim3 block = blockSize(currentDevice(), 1024, 1024);
    const Dim3 grid = gridSize(w, h, block);
    // Each launch is waited for, since the next one reads what it wrote.
    launchAndSynchronize("MeanCalculatorRowsKernelEx", grid, block, 0, [&](const Device::BlockContext& b) {
        MeanCalculatorRowsKernelEx(b, s, e, a, undefined, undefined, false);
    });
    launchAndSynchronize("MeanCalculatorColsKernelEx", grid, block, 0,
                         [&](const Device::BlockContext& b) { ColsKernel(b, s, e, a, undefined, false); });
    if (withVariance) {
        // Overwrites the row sums with sums of squares, which is possible only now that the mean
        // column pass has read them. The counts stay.
        launchAndSynchronize("VarianceCalculatorRowsKernelEx", grid, block, 0, [&](const Device::BlockContext& b) {
            MeanCalculatorRowsKernelEx(b, s, e, a, undefined, undefined, true);
        });
        launchAndSynchronize("VarianceCalculatorColsKernelEx", grid, block, 0,
                             [&](const Device::BlockContext& b) { ColsKernel(b, s, e, a, undefined, true); });
    }
    return result;
}

// All seven inputs are addressed with the size of x, so they must share it.
MobDeviceImage<float> buildZNCC(MobDeviceImage<float> x, MobDeviceImage<float> meanX, MobDeviceImage<float> varianceX,
                                MobDeviceImage<float> y, MobDeviceImage<float> meanY, MobDeviceImage<float> varianceY,
                                MobDeviceImage<float> meanXY, float minimumVariance, float maximumCost)
{
    MobImagePool::initialize();
    const unsigned int w = x.mWidth, h = x.mHeight;
    // Slices are correlation, gradient and cost. The undefined value 1e20 lies above the 1e10
    // limit at which computePhotometricGradient skips a pixel.
    MobDeviceImage<float> result = pooledDevice<float>(w, h, 3, 1, 1e20f, true, false);
    MobDeviceImageContainer<float> cx = pooledDeviceContainer<float>(w, h, 3);
    MobDeviceImageContainer<float> cy = pooledDeviceContainer<float>(w, h, 3);
    MobDeviceImageContainer<float> co = pooledDeviceContainer<float>(w, h, 4);
    cx.set(x, meanX, varianceX);
    cy.set(y, meanY, varianceY);
    // The input comes first, so result slice k is image k + 1 for the kernel.
    co.set(meanXY, result.slice(0), result.slice(1), result.slice(2));
    float undefinedO[4];
    readUndefined(co, undefinedO, 4);
    const Dim3 block = blockSize(currentDevice(), 8, 8);
    const Dim3 grid = gridSize(w, h, block);
    launchAndSynchronize("ZNCCBuilderKernel", grid, block, 0, [&](const Device::BlockContext& b) {
        ZNCCBuilderKernel(b, cx, cy, co, undefinedO, minimumVariance, maximumCost);
    });
    return result;
}

// Filters each slice and channel with the coefficient image, repeating the edge pixels outside the
// image. The coefficients are not mirrored: the first one weighs the upper left neighbour.
MobDeviceImage<float> convolveEx(MobDeviceImage<float> image, MobDeviceImage<float> coefficients)
{
    MobImagePool::initialize();
    MobDeviceImage<float> result = pooledDevice<float>(image.mWidth, image.mHeight, image.mSlices, image.mChannels,
                                                       image.mUndefinedValue, true, false);
    // With an empty input the result goes back without being written.
    if (result.empty() || image.empty() || coefficients.empty())
        return result;
    const unsigned int kw = coefficients.mWidth, kh = coefficients.mHeight;
    const Dim3 block = blockSize(currentDevice(), 1024, 1024);
    const Dim3 grid = gridSize(image.mWidth, image.mHeight, block);
    // Room for one copy of the coefficients in each block's shared memory.
    const std::size_t shared = static_cast<std::size_t>(kw) * kh * sizeof(float);
    const int w = static_cast<int>(image.mWidth), h = static_cast<int>(image.mHeight);
    const unsigned int nc = image.mChannels;
    for (unsigned int s = 0; s < image.mSlices; ++s) {
        const MobDeviceImage<float> src = image.slice(s), dst = result.slice(s);
        {
            TextureBinding binding(texImage, src, Device::FilterMode::Point);
            launchKernel("ConvolverKernelEx", grid, block, shared, [&](const Device::BlockContext& b) {
                float* k = static_cast<float*>(b.shared);
                const unsigned int threads = b.blockDim.x * b.blockDim.y;
                // The threads share out the copying: with 4 threads and 9 coefficients, thread 0
                // copies numbers 0, 4 and 8. The second pass reads these values, so the two passes
                // must stay separate.
                b.threads([&](const Device::Dim3& t) {
                    for (unsigned int i = t.y * b.blockDim.x + t.x; i < kw * kh; i += threads)
                        k[i] = coefficients.pixel(i % kw, i / kw)[0];
                });
                b.threads([&](const Device::Dim3& t) {
                    unsigned int x, y;
                    if (!pixelOf(b, t, dst.mWidth, dst.mHeight, x, y))
                        return;
                    for (unsigned int c = 0; c < nc; ++c) {
                        float sum = 0.0f;
                        for (unsigned int j = 0; j < kh; ++j) {
                            int yy = static_cast<int>(y) + static_cast<int>(j) - static_cast<int>(kh / 2);
                            // Signed arithmetic lets the row go below zero before it is clamped:
                            // for y = 0 and kh = 5 the rows are 0, 0, 0, 1, 2.
                            yy = yy < 0 ? 0 : (yy > h - 1 ? h - 1 : yy);
                            for (unsigned int i = 0; i < kw; ++i) {
                                int xx = static_cast<int>(x) + static_cast<int>(i) - static_cast<int>(kw / 2);
                                xx = xx < 0 ? 0 : (xx > w - 1 ? w - 1 : xx);
                                // Channels lie side by side in a row, so channel 1 of pixel 2 in a
                                // 3-channel image is texel 7.
                                const float v = Device::tex2D<float>(
                                    texImage, static_cast<float>(xx * static_cast<int>(nc) + static_cast<int>(c)),
                                    static_cast<float>(yy));
                                sum += v * k[j * kw + i];
                            }
                        }
                        dst.pixel(x, y)[c] = sum;
                    }
                });
            });
        }
        // texImage is shared by all slices, so this slice's launch has to finish before the next
        // turn binds it again.
        synchronize();
    }
    return result;
}

// Spreads each pixel's similarity derivative to the three vertices of the face seen there, along
// the pixel's normal. The result is added to `gradient`, so calls for several image pairs
// accumulate and the caller has to clear it beforehand.
void computePhotometricGradient(MobDeviceImage<int> triangles, MobDeviceImage<int> faceMap,
                                MobDeviceImage<float> normalMap, MobDeviceImage<float> warpData,
                                MobDeviceImage<float> similarity, MobDeviceImage<double> gradient)
{
    MobImagePool::initialize();
    const unsigned int n = gradient.mHeight;
    // One row per vertex: the x, y and z sums and the number of contributions.
    MobDeviceImage<float> accumulator = pooledDevice<float>(4, n, 1, 1, -1.0f, false);
    if (accumulator.empty() || faceMap.empty() || gradient.empty())
        return;
    // Clears the 16 bytes, four floats, of each row; the kernel only adds, so old contents would
    // end up in the sums.
    checkError(Device::memset2D(accumulator.mData, accumulator.mPitch, 0, 16, n));
    const Dim3 block = blockSize(currentDevice(), 1024, 1024);
    const unsigned int w = faceMap.mWidth, h = faceMap.mHeight;
    {
        using Device::FilterMode;
        TextureBinding b0(texFaceMapGradient, faceMap, FilterMode::Point);
        TextureBinding b1(texNormalMap, normalMap, FilterMode::Point);
        TextureBinding b2(texWarpedData, warpData, FilterMode::Point);
        TextureBinding b3(texSimilarity, similarity, FilterMode::Point);
        const unsigned int hn = normalMap.mHeight, hw = warpData.mHeight, hs = similarity.mHeight;
        const MobDeviceImage<float> acc = accumulator;
        launchKernel("PhotometricGradientKernel", gridSize(w, h, block), block, 0, [&](const Device::BlockContext& b) {
            b.threads([&](const Device::Dim3& t) {
                unsigned int x, y;
                if (!pixelOf(b, t, w, h, x, y))
                    return;
                const int f = faceAt(texFaceMapGradient, x, y);
                // Pixels that show no face are negative. Triangles are stored one per column, with
                // the three vertex indices in rows 0 to 2.
                if (f < 0 || static_cast<unsigned int>(f) >= triangles.mWidth || triangles.mHeight < 3)
                    return;
                // Slice 1, the place where buildZNCC stores its gradient.
                const float d = texel(texSimilarity, x, y + hs);
                // The negated comparison also skips NaN, which a plain d > 1e10f would let
                // through.
                if (!(d <= 1e10f))
                    return;
                float bk[3];
                // The weights of the three corners are in slices 1 to 3. All are checked before
                // anything is added, so a pixel with one undefined weight contributes to no
                // corner.
                for (unsigned int k = 0; k < 3; ++k) {
                    bk[k] = texel(texWarpedData, x, y + (k + 1) * hw);
                    if (!(bk[k] <= 1e10f))
                        return;
                }
                const float nx = texel(texNormalMap, x, y), ny = texel(texNormalMap, x, y + hn),
                            nz = texel(texNormalMap, x, y + 2 * hn);
                for (unsigned int k = 0; k < 3; ++k) {
                    const int v = triangles.pixel(static_cast<unsigned int>(f), k)[0];
                    if (v < 0 || static_cast<unsigned int>(v) >= n)
                        continue;
                    float* row = acc.row(static_cast<unsigned int>(v));
                    const float g = bk[k] * d;
                    // Neighbouring pixels share vertices, so several threads may add to the same
                    // row at once.
                    Device::atomicAdd(row + 0, g * nx);
                    Device::atomicAdd(row + 1, g * ny);
                    Device::atomicAdd(row + 2, g * nz);
                    Device::atomicAdd(row + 3, 1.0f);
                }
            });
        });
    }
    // The merge needs the complete sums.
    synchronize();
    // Lays the vertices out in a square for the two-dimensional grid: 10 vertices give side 4, and
    // cells 10 to 15 return without work.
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
                                 // Vertices that received nothing keep both their gradient and
                                 // their count.
                                 if (!(a[3] > 0.0f))
                                     return;
                                 double* g = gradient.row(i);
                                 g[0] += a[0];
                                 g[1] += a[1];
                                 g[2] += a[2];
                                 // Counts calls that reached the vertex, not pixels: the sums
                                 // above are added whole, without dividing by a[3].
                                 g[3] += 1.0;
                             });
                         });
}


} // namespace MobCuda

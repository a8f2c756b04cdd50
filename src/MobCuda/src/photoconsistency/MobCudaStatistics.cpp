/*
 * Runs windowed mean and variance, ZNCC, convolution, mean, sum and transposition as block kernels
 * on device images. Each operation takes its result and temporary images from the pool, launches
 * its kernels over a grid of blocks and synchronizes before later steps use the output. Kernels
 * that need several images get them through containers, where the position of an image decides its
 * role, so the set() calls and the kernel indices must agree. The class methods near the end check
 * their input where needed and forward to these routines or launch kernels themselves.
 */
#include "MobCuda/MobImagePool.h"
#include "MobCuda/TextureBinding.h"
#include "photoconsistency/source/photoconsistency/MobCudaPhotoconsistency.h"
#include "photoconsistency/source/photoconsistency/MobImageConvolverEx.h"
#include "photoconsistency/source/photoconsistency/MobImageMathUtils.h"
#include "photoconsistency/source/photoconsistency/MobImageMeanCalculatorEx.h"
#include "photoconsistency/source/photoconsistency/MobImageZNCCBuilder.h"

namespace Device = Platform::Device;
using MobCuda::Dim3;

// The convolution module's texture.
Device::TextureReference texImage(Device::ChannelKind::Float);

namespace {

template <class T>
MobDeviceImage<T> pooled(unsigned int w, unsigned int h, unsigned int s, unsigned int c, T undefined, bool pitched,
                         bool second)
{
    return MobImagePool::acquireDeviceImage(MobImageRequest<T>(w, h, s, c, undefined, pitched, second), "");
}

// Requests a container for count single-channel images of one size. It holds no images of its own
// choosing: callers attach them with set() before a launch.
template <class T>
MobDeviceImageContainer<T> pooledContainer(unsigned int w, unsigned int h, unsigned int count)
{
    return MobImagePool::acquireDeviceImageContainer(MobImageRequest<T>(w, h, count, 1, static_cast<T>(-1), true, false),
                                                     "");
}

// Turns block and thread indices into a pixel position and tells whether it lies in the image.
// Block 2 of width 16 with thread 5 gives x = 37; for an image 36 wide that returns false. Kernels
// must leave such threads idle, since blocks can reach past the right and bottom edges.
inline bool pixelOf(const Device::BlockContext& b, const Device::Dim3& t, unsigned int w, unsigned int h,
                    unsigned int& x, unsigned int& y)
{
    x = b.blockIdx.x * b.blockDim.x + t.x;
    y = b.blockIdx.y * b.blockDim.y + t.y;
    return x < w && y < h;
}

// Pixel (x, y) of image i of a container.
template <class T>
inline T& at(const MobDeviceImageContainer<T>& c, unsigned int i, unsigned int x, unsigned int y)
{
    return c.mHostPointers[i][x + static_cast<std::size_t>(c.mPitchElements) * y];
}

// First half of the separable window: sums each pixel's horizontal neighbourhood from image 0 into
// image 1, with the number of samples used in e. ColsKernel then adds these row sums vertically.
void MeanCalculatorRowsKernelEx(const Device::BlockContext& b, const MobDeviceImageContainer<float>& s,
                                const MobDeviceImageContainer<int>& e, unsigned int a, float undefinedInput,
                                float undefinedPartial, bool squares)
{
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
        at(s, 1, x, y) = inside ? sum : undefinedPartial;
        // The squares pass leaves the counts alone and relies on those of the plain pass, so the
        // plain pass has to run first.
        if (!squares)
            at(e, 0, x, y) = n;
    });
}

// Second half of the window: adds up the row sums and counts of image 1 and e over 2h + 1 rows and
// divides. The mean goes to image 2, the variance to image 3.
void ColsKernel(const Device::BlockContext& b, const MobDeviceImageContainer<float>& s,
                const MobDeviceImageContainer<int>& e, unsigned int a, float undefinedOut, bool variance)
{
    const unsigned int h = a / 2;
    b.threads([&](const Device::Dim3& t) {
        unsigned int x, y;
        if (!pixelOf(b, t, s.mWidth, s.mHeight, x, y))
            return;
        float& out = at(s, variance ? 3 : 2, x, y);
        // Only pixels whose full window fits are computed. With a = 5 and width 10, h is 2 and x
        // runs from 2 to 7. The test also keeps the unsigned y - h below from wrapping around.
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
        // A window with no counted samples has no mean; this also avoids dividing by zero.
        if (n <= 0) {
            out = undefinedOut;
            return;
        }
        const float q = sum / static_cast<float>(static_cast<unsigned int>(n));
        if (variance) {
            const float m = at(s, 2, x, y);
            // Variance is the mean of the squares minus the square of the mean: samples 1 and 3
            // give 5 - 2 * 2 = 1. Image 2 must already hold the mean. It does for any pixel that
            // gets here, because the mean pass applied the same border and count tests.
            out = q - m * m;
        } else {
            out = q;
        }
    });
}

// Combines the statistics of two images per pixel. X and Y each hold the image, its mean and its
// variance; O holds the mean of the product at 0 and receives correlation, gradient and cost at 1
// to 3.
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
            // When the rules reject a pixel, each output gets the undefined value of its own
            // image, so the three stay consistent.
            at(O, 1, x, y) = undefinedO[1];
            at(O, 2, x, y) = undefinedO[2];
            at(O, 3, x, y) = undefinedO[3];
        }
    });
}

// Copies the undefined values of the first n images from device memory to the host; out must have
// room for n elements.
template <class T>
void readUndefined(const MobDeviceImageContainer<T>& c, T* out, unsigned int n)
{
    MobCuda::copyDeviceToHostChecked(out, c.mDeviceUndefined, n * sizeof(T));
}

} // namespace

namespace MobCuda {

// Computes the mean, and on request the variance, over a square window. The result has the mean in
// slice 0 and the variance in slice 1, or just one slice without variance.
MobDeviceImage<float> calculateMeanVarianceEx(MobDeviceImage<float> image, unsigned int window, bool withVariance)
{
    MobImagePool::initialize();
    const unsigned int w = image.mWidth, h = image.mHeight;
    MobDeviceImage<float> result = pooled<float>(w, h, withVariance ? 2 : 1, 1, image.mUndefinedValue, true, false);
    const unsigned int a = MobImageMeanCalculatorEx::effectiveWindow(window);
    MobDeviceImage<float> partial = pooled<float>(w, h, 1, 1, image.mUndefinedValue, true, false);
    MobDeviceImage<int> counts = pooled<int>(w, h, 1, 1, 0, true, false);
    MobDeviceImageContainer<float> s = pooledContainer<float>(w, h, 4);
    MobDeviceImageContainer<int> e = pooledContainer<int>(w, h, 1);
    // The order sets the indices used by the kernels: 0 input, 1 row sums, 2 mean, 3 variance.
    // Without variance the mean slice fills position 3 as well, which is harmless because no
    // variance pass then writes there.
    s.set(image, partial, result.slice(0), withVariance ? result.slice(1) : result.slice(0));
    e.set(counts);
    const float undefined = image.mUndefinedValue;
    const Dim3 block = blockSize(currentDevice(), 1024, 1024);
    const Dim3 grid = gridSize(w, h, block);
    // Each pass reads what the one before wrote, so each launch is synchronized before the next.
    launchAndSynchronize("MeanCalculatorRowsKernelEx", grid, block, 0, [&](const Device::BlockContext& b) {
        MeanCalculatorRowsKernelEx(b, s, e, a, undefined, undefined, false);
    });
    launchAndSynchronize("MeanCalculatorColsKernelEx", grid, block, 0,
                         [&](const Device::BlockContext& b) { ColsKernel(b, s, e, a, undefined, false); });
    if (withVariance) {
        // Overwrites the row sums in image 1 with sums of squares, so it may start only after the
        // mean's column pass has consumed them.
        launchAndSynchronize("VarianceCalculatorRowsKernelEx", grid, block, 0, [&](const Device::BlockContext& b) {
            MeanCalculatorRowsKernelEx(b, s, e, a, undefined, undefined, true);
        });
        launchAndSynchronize("VarianceCalculatorColsKernelEx", grid, block, 0,
                             [&](const Device::BlockContext& b) { ColsKernel(b, s, e, a, undefined, true); });
    }
    return result;
}

// Returns three slices in the order correlation, gradient, cost. Rejected pixels are marked with
// the result's undefined value, 1e20.
MobDeviceImage<float> buildZNCC(MobDeviceImage<float> x, MobDeviceImage<float> meanX, MobDeviceImage<float> varianceX,
                                MobDeviceImage<float> y, MobDeviceImage<float> meanY, MobDeviceImage<float> varianceY,
                                MobDeviceImage<float> meanXY, float minimumVariance, float maximumCost)
{
    MobImagePool::initialize();
    const unsigned int w = x.mWidth, h = x.mHeight;
    MobDeviceImage<float> result = pooled<float>(w, h, 3, 1, 1e20f, true, false);
    MobDeviceImageContainer<float> cx = pooledContainer<float>(w, h, 3);
    MobDeviceImageContainer<float> cy = pooledContainer<float>(w, h, 3);
    MobDeviceImageContainer<float> co = pooledContainer<float>(w, h, 4);
    cx.set(x, meanX, varianceX);
    cy.set(y, meanY, varianceY);
    co.set(meanXY, result.slice(0), result.slice(1), result.slice(2));
    float undefinedO[4];
    // Read after set(), so that the values belong to the attached images; the kernel then uses the
    // host copy.
    readUndefined(co, undefinedO, 4);
    const Dim3 block = blockSize(currentDevice(), 8, 8);
    const Dim3 grid = gridSize(w, h, block);
    launchAndSynchronize("ZNCCBuilderKernel", grid, block, 0, [&](const Device::BlockContext& b) {
        ZNCCBuilderKernel(b, cx, cy, co, undefinedO, minimumVariance, maximumCost);
    });
    return result;
}

// Convolves each slice and channel with a kernel of any width and height. Undefined samples get no
// special treatment and enter the sum like others.
MobDeviceImage<float> convolveEx(MobDeviceImage<float> image, MobDeviceImage<float> coefficients)
{
    MobImagePool::initialize();
    MobDeviceImage<float> result =
        pooled<float>(image.mWidth, image.mHeight, image.mSlices, image.mChannels, image.mUndefinedValue, true, false);
    if (result.empty() || image.empty() || coefficients.empty())
        return result;
    const unsigned int kw = coefficients.mWidth, kh = coefficients.mHeight;
    const Dim3 block = blockSize(currentDevice(), 1024, 1024);
    const Dim3 grid = gridSize(image.mWidth, image.mHeight, block);
    // Bytes of shared memory per block, enough for one float per coefficient.
    const std::size_t shared = static_cast<std::size_t>(kw) * kh * sizeof(float);
    const int w = static_cast<int>(image.mWidth), h = static_cast<int>(image.mHeight);
    const unsigned int nc = image.mChannels;
    for (unsigned int s = 0; s < image.mSlices; ++s) {
        const MobDeviceImage<float> src = image.slice(s), dst = result.slice(s);
        {
            // The scope gives each slice its own binding of the one texture, texImage, that the
            // kernel samples.
            TextureBinding binding(texImage, src, Device::FilterMode::Point);
            launchKernel("ConvolverKernelEx", grid, block, shared, [&](const Device::BlockContext& b) {
                float* k = static_cast<float*>(b.shared);
                const unsigned int threads = b.blockDim.x * b.blockDim.y;
                // The threads of a block share the loading of coefficients, each stepping by the
                // thread count. In a 4x4 block with a 5x5 kernel, thread 3 loads coefficients 3
                // and 19.
                b.threads([&](const Device::Dim3& t) {
                    for (unsigned int i = t.y * b.blockDim.x + t.x; i < kw * kh; i += threads)
                        k[i] = coefficients.pixel(i % kw, i / kw)[0];
                });
                // A separate pass over the threads, because any pixel needs the complete
                // coefficient table that the first pass fills.
                b.threads([&](const Device::Dim3& t) {
                    unsigned int x, y;
                    if (!pixelOf(b, t, dst.mWidth, dst.mHeight, x, y))
                        return;
                    for (unsigned int c = 0; c < nc; ++c) {
                        float sum = 0.0f;
                        for (unsigned int j = 0; j < kh; ++j) {
                            // Signed arithmetic is needed, as the offset can go below 0. Positions
                            // outside are clamped, which repeats the border: at y = 0 with kh = 5,
                            // j = 0 gives -2 and reads row 0.
                            int yy = static_cast<int>(y) + static_cast<int>(j) - static_cast<int>(kh / 2);
                            yy = yy < 0 ? 0 : (yy > h - 1 ? h - 1 : yy);
                            for (unsigned int i = 0; i < kw; ++i) {
                                int xx = static_cast<int>(x) + static_cast<int>(i) - static_cast<int>(kw / 2);
                                xx = xx < 0 ? 0 : (xx > w - 1 ? w - 1 : xx);
                                // The texture is addressed in single floats, with channels side by
                                // side: pixel 2, channel 1 of a 3-channel image is at 2 * 3 + 1 =
                                // 7.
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
        // launchKernel is used here without a built-in wait, so the wait follows explicitly for
        // each slice.
        synchronize();
    }
    return result;
}

} // namespace MobCuda

// ---- Device overloads of the host operations ----

MobDeviceImage<float> MobImageMeanCalculatorEx::compute(MobDeviceImage<float> image, unsigned int window,
                                                        bool withVariance)
{
    // The kernels handle one slice and one channel only, so other shapes are refused up front.
    VeskCore::Assert(image.mWidth != 0 && image.mHeight != 0 && image.mSlices == 1 && image.mChannels == 1, __FILE__,
                     __LINE__, "input image should be a grayscale image!");
    return MobCuda::calculateMeanVarianceEx(image, window, withVariance);
}

MobDeviceImage<float> MobImageZNCCBuilder::build(MobDeviceImage<float> x, MobDeviceImage<float> meanX,
                                                 MobDeviceImage<float> varianceX, MobDeviceImage<float> y,
                                                 MobDeviceImage<float> meanY, MobDeviceImage<float> varianceY,
                                                 MobDeviceImage<float> meanXY, float minimumVariance,
                                                 float maximumCost)
{
    // All seven inputs are compared with x, because the kernel bounds its threads by the size of x
    // alone and uses the same position in each image.
    const MobDeviceImage<float>* all[7] = {&x, &meanX, &varianceX, &y, &meanY, &varianceY, &meanXY};
    for (const MobDeviceImage<float>* i : all)
        VeskCore::Assert(i->mWidth == x.mWidth && i->mHeight == x.mHeight && i->mSlices == 1 && i->mChannels == 1,
                         __FILE__, __LINE__, "input images should have the same size and only one channel!");
    return MobCuda::buildZNCC(x, meanX, varianceX, y, meanY, varianceY, meanXY, minimumVariance, maximumCost);
}

MobDeviceImage<float> MobImageConvolverEx::convolve(MobDeviceImage<float> image, MobDeviceImage<float> kernel)
{
    return MobCuda::convolveEx(image, kernel);
}

// ---- Device mean, sum and transposition ----

namespace {

// Sums each row of the source into one pixel of out: row y goes to out(y, 0), which turns an image
// into a single row as wide as the source is high. Undefined samples are left out, and withCount
// stores the number of used samples in slice 1.
template <class T>
void rowReduction(const Device::BlockContext& b, const MobDeviceImage<T>& source, const MobDeviceImage<T>& out,
                  bool withCount)
{
    b.threads([&](const Device::Dim3& t) {
        const unsigned int y = b.blockIdx.y * b.blockDim.y + t.y;
        // One thread per row does all the work, the first in the first block column; the others
        // return.
        if (t.x != 0 || b.blockIdx.x != 0 || y >= source.mHeight || y >= out.mWidth)
            return;
        const T u = source.mUndefinedValue;
        for (unsigned int c = 0; c < source.mChannels && c < out.mChannels; ++c) {
            T sum = T(0);
            unsigned int count = 0;
            for (unsigned int x = 0; x < source.mWidth; ++x) {
                const T v = source.pixel(x, y)[c];
                if (v == u)
                    continue;
                sum += v;
                ++count;
            }
            // A row with only undefined samples yields a sum of 0 and a count of 0.
            out.pixel(y, 0, 0)[c] = sum;
            if (withCount && out.mSlices > 1)
                out.pixel(y, 0, 1)[c] = static_cast<T>(count);
        }
    });
}

// Reduces the row sums and counts to one pixel, using a single thread of a single block.
template <class T>
void MeanerStep2Kernel(const Device::BlockContext& b, const MobDeviceImage<T>& partial, const MobDeviceImage<T>& result)
{
    b.threads([&](const Device::Dim3& t) {
        if (t.x != 0 || t.y != 0 || b.blockIdx.x != 0 || b.blockIdx.y != 0)
            return;
        const T u = partial.mUndefinedValue;
        for (unsigned int c = 0; c < partial.mChannels && c < result.mChannels; ++c) {
            T sum = T(0), total = T(0);
            for (unsigned int x = 0; x < partial.mWidth; ++x) {
                const T v = partial.pixel(x, 0, 0)[c];
                if (v == u)
                    continue;
                sum += v;
                total += partial.pixel(x, 0, 1)[c];
            }
            // Dividing total sum by total count weights rows by their defined samples: sums 6 and
            // 4 with counts 3 and 1 give 10 / 4 = 2.5, not the 3 that averaging row means would
            // give. With no defined samples the result is 0 instead of a division by zero.
            result.pixel(0, 0, 0)[c] = total > T(0) ? sum / total : sum;
            result.pixel(0, 0, 1)[c] = total;
        }
    });
}

// Threads run over source pixels and write to swapped coordinates, so dst must be as wide as the
// source is high.
template <class T>
void TransposerKernel(const Device::BlockContext& b, const MobDeviceImage<T>& source, const MobDeviceImage<T>& dst)
{
    b.threads([&](const Device::Dim3& t) {
        unsigned int x, y;
        if (!pixelOf(b, t, source.mWidth, source.mHeight, x, y))
            return;
        for (unsigned int c = 0; c < source.mChannels; ++c)
            dst.pixel(y, x)[c] = source.pixel(x, y)[c];
    });
}

} // namespace

// Averages the defined samples per channel in two steps: row sums with counts, then the total.
// Both working images have two slices, sums and counts, and only the mean slice is returned.
template <class T>
MobDeviceImage<T> MobImageMeaner::compute(MobDeviceImage<T> source)
{
    MobImagePool::initialize();
    MobDeviceImage<T> partial = pooled<T>(source.mHeight, 1, 2, source.mChannels, source.mUndefinedValue, false, false);
    MobDeviceImage<T> result = pooled<T>(1, 1, 2, source.mChannels, source.mUndefinedValue, false, false);
    if (partial.empty() || result.empty() || source.empty())
        return result;
    const Dim3 block = MobCuda::blockSize(MobCuda::currentDevice(), 1024, 1024);
    // The grid is one block wide because rowReduction works only in the first block column.
    MobCuda::launchAndSynchronize("MeanerStep1Kernel", Dim3(1, MobCuda::gridExtent(source.mHeight, block.y), 1), block,
                                  0, [&](const Device::BlockContext& b) { rowReduction<T>(b, source, partial, true); });
    MobCuda::launchAndSynchronize("MeanerStep2Kernel", Dim3(1, 1, 1), block, 0,
                                  [&](const Device::BlockContext& b) { MeanerStep2Kernel<T>(b, partial, result); });
    return result.slice(0);
}

// Applies the same row reduction twice. A 640x480 source first becomes a 480x1 row of sums, and
// the second run adds that row into a single pixel.
template <class T>
MobDeviceImage<T> MobImageSummer::compute(MobDeviceImage<T> source)
{
    MobImagePool::initialize();
    MobDeviceImage<T> partial = pooled<T>(source.mHeight, 1, 1, source.mChannels, source.mUndefinedValue, false, false);
    MobDeviceImage<T> result = pooled<T>(1, 1, 1, source.mChannels, source.mUndefinedValue, false, false);
    if (partial.empty() || result.empty() || source.empty())
        return result;
    const Dim3 block = MobCuda::blockSize(MobCuda::currentDevice(), 1024, 1024);
    MobCuda::launchAndSynchronize("SummerKernel", Dim3(1, MobCuda::gridExtent(source.mHeight, block.y), 1), block, 0,
                                  [&](const Device::BlockContext& b) { rowReduction<T>(b, source, partial, false); });
    MobCuda::launchAndSynchronize("SummerKernel", Dim3(1, 1, 1), block, 0,
                                  [&](const Device::BlockContext& b) { rowReduction<T>(b, partial, result, false); });
    return result;
}

// Transposes slice by slice into an image with width and height exchanged.
template <class T>
MobDeviceImage<T> MobImageTransposer::compute(MobDeviceImage<T> source)
{
    MobImagePool::initialize();
    MobDeviceImage<T> result =
        pooled<T>(source.mHeight, source.mWidth, source.mSlices, source.mChannels, source.mUndefinedValue, false, true);
    if (result.empty() || source.empty())
        return result;
    const Dim3 block = MobCuda::blockSize(MobCuda::currentDevice(), 1024, 1024);
    // Sized by the source, since the kernel's threads stand for source pixels.
    const Dim3 grid = MobCuda::gridSize(source.mWidth, source.mHeight, block);
    for (unsigned int i = 0; i < source.mSlices; ++i) {
        const MobDeviceImage<T> s = source.slice(i), d = result.slice(i);
        MobCuda::launchAndSynchronize("TransposerKernel", grid, block, 0,
                                      [&](const Device::BlockContext& b) { TransposerKernel<T>(b, s, d); });
    }
    return result;
}

// The bodies are in this source file, so these operations are available for float and double
// through these instantiations.
template MobDeviceImage<float> MobImageMeaner::compute(MobDeviceImage<float>);
template MobDeviceImage<double> MobImageMeaner::compute(MobDeviceImage<double>);
template MobDeviceImage<float> MobImageSummer::compute(MobDeviceImage<float>);
template MobDeviceImage<double> MobImageSummer::compute(MobDeviceImage<double>);
template MobDeviceImage<float> MobImageTransposer::compute(MobDeviceImage<float>);
template MobDeviceImage<double> MobImageTransposer::compute(MobDeviceImage<double>);

// Brings the device mean back to the host as one float, which is channel 0. An empty result gives
// 0.
float MobImageMathUtils::mean(MobDeviceImage<float> image)
{
    VeskCore::Assert(image.mSlices == 1, __FILE__, __LINE__, "image must have only one slice!");
    MobDeviceImage<float> r = MobImageMeaner::compute(image);
    float v = 0.0f;
    if (!r.empty())
        MobCuda::copyDeviceToHostChecked(&v, r.mData, sizeof(float));
    return v;
}

// Host value of the sum over defined samples, again for channel 0 only and 0 for an empty result.
float MobImageMathUtils::sum(MobDeviceImage<float> image)
{
    VeskCore::Assert(image.mSlices == 1, __FILE__, __LINE__, "image must have only one slice!");
    MobDeviceImage<float> r = MobImageSummer::compute(image);
    float v = 0.0f;
    if (!r.empty())
        MobCuda::copyDeviceToHostChecked(&v, r.mData, sizeof(float));
    return v;
}

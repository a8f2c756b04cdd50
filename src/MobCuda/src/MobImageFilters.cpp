/*
 * Filters float images by cutting the work into one job per row and handing the jobs to
 * MobImageJobs::run. The convolver adds up kernel products and repeats edge pixels, while the
 * blurrer leaves out samples beyond the border and divides by the weight actually used. The
 * separable filters run the convolver twice, with a row kernel and then its transpose, and the
 * adaptive threshold builds on their box mean. Convolution and blur read one image and write
 * another, so no job sees a neighbour's result. Point operations either fill a new image or work
 * on the one passed in.
 */
#include "MobCuda/MobImageBlurrer.h"
#include "MobCuda/MobImageConvolver.h"
#include "MobCuda/MobImagePointOperations.h"
#include "MobCuda/MobImageSymmetricConvolver.h"

#include <algorithm>
#include <cmath>

// ---- Convolution ----

template <class T, class K>
void MobImageConvolverWorker<T, K>::run()
{
    const unsigned int w = mSource.mWidth;
    const unsigned int h = mSource.mHeight;
    const unsigned int nc = mSource.mChannels;
    const unsigned int kw = mKernel.mWidth;
    const unsigned int kh = mKernel.mHeight;
    // With an empty image the clamps below would give index -1, so nothing may be read before this
    // check.
    if (w == 0 || h == 0 || kw == 0 || kh == 0)
        return;
    // The kernel centre is at index kw / 2: width 5 covers offsets -2 to 2, while width 4 covers
    // -2 to 1.
    const int hw = static_cast<int>(kw / 2);
    const int hh = static_cast<int>(kh / 2);
    const T u = mSource.mUndefinedValue;
    const bool skip = mSkipUndefined != 0;
    const K* ker = mKernel.mData;
    const int y = static_cast<int>(mRow);
    // Channels are interleaved, so n is both the number of elements to compute and the distance
    // from one row to the next.
    const std::size_t n = static_cast<std::size_t>(w) * nc;
    // Every element sums its samples in the same order (kernel rows, then
    // columns); an undefined sample adds exactly nothing.
    std::vector<K> acc(n, K(0));
    K* a = acc.data();
    for (unsigned int i = 0; i < kh; ++i) {
        int yy = y + static_cast<int>(i) - hh;
        // Rows above or below the image repeat the nearest edge row: for y = 0 and hh = 2, i = 0
        // gives -2 and reads row 0.
        yy = yy < 0 ? 0 : (yy >= static_cast<int>(h) ? static_cast<int>(h) - 1 : yy);
        const T* r = mSource.mData + static_cast<std::size_t>(yy) * n;
        for (unsigned int j = 0; j < kw; ++j) {
            const K k = ker[static_cast<std::size_t>(i) * kw + j];
            const int offset = static_cast<int>(j) - hw;
            // Columns whose sample lies inside: [x0, x1).
            const int x0 = offset < 0 ? std::min(-offset, static_cast<int>(w)) : 0;
            // With w = 10, offset -2 gives [2, 10) and offset 3 gives [0, 7). The max keeps x1
            // from falling below x0 when the offset exceeds the width: w = 2 and offset 3 give [0,
            // 0), and both columns go through clamped().
            const int x1 = offset > 0 ? std::max(static_cast<int>(w) - offset, x0) : static_cast<int>(w);
            // Handles one border column by repeating the nearest edge pixel, channel by channel,
            // with the same undefined test as the interior loop.
            auto clamped = [&](int x) {
                int xx = x + offset;
                xx = xx < 0 ? 0 : (xx >= static_cast<int>(w) ? static_cast<int>(w) - 1 : xx);
                for (unsigned int c = 0; c < nc; ++c) {
                    const T v = r[static_cast<std::size_t>(xx) * nc + c];
                    if (!skip || v != u)
                        a[static_cast<std::size_t>(x) * nc + c] += k * static_cast<K>(v);
                }
            };
            for (int x = 0; x < x0; ++x)
                clamped(x);
            const std::size_t begin = static_cast<std::size_t>(x0) * nc, end = static_cast<std::size_t>(x1) * nc;
            // Shifting the row pointer lets source and accumulator share the index e. With offset
            // -2 the first interior column is 2, and src[begin] is then r[0].
            const T* src = r + static_cast<std::ptrdiff_t>(offset) * static_cast<std::ptrdiff_t>(nc);
            if (skip) {
                for (std::size_t e = begin; e < end; ++e) {
                    const T v = src[e];
                    // The weight of an undefined sample is not given to the others, so sums beside
                    // undefined pixels shrink: weights 0.25, 0.5, 0.25 over 8, 8, undefined give
                    // 6, not 8.
                    a[e] += v != u ? k * static_cast<K>(v) : K(0);
                }
            } else {
                for (std::size_t e = begin; e < end; ++e)
                    a[e] += k * static_cast<K>(src[e]);
            }
            for (int x = x1; x < static_cast<int>(w); ++x)
                clamped(x);
        }
    }
    T* dst = mDestination.mData + static_cast<std::size_t>(mRow) * n;
    const T* own = mSource.mData + static_cast<std::size_t>(mRow) * n;
    // When skipping, a pixel that is itself undefined is not written and keeps the undefined value
    // that convolve() filled in beforehand.
    for (std::size_t e = 0; e < n; ++e)
        if (!skip || own[e] != u)
            dst[e] = static_cast<T>(a[e]);
}

// run() is defined in this source file, so the types other files can link against have to be
// instantiated here.
template class MobImageConvolverWorker<float, float>;

void MobImageConvolver::convolve(MobImage<float> source, MobImage<float> kernel, MobImage<float>& destination,
                                 bool skipUndefined)
{
    // A destination that already has the right shape and data is reused; otherwise it is replaced
    // by a new image.
    if (destination.mWidth != source.mWidth || destination.mHeight != source.mHeight ||
        destination.mDepth != source.mDepth || destination.mChannels != source.mChannels || !destination.mData)
        destination = MobImage<float>(source.mWidth, source.mHeight, source.mDepth, source.mChannels, -1.0f);
    destination.mUndefinedValue = source.mUndefinedValue;
    // The workers rely on this fill for the pixels they skip, and it is also the whole result when
    // the kernel has no data. It runs before the source is read, so the two images must not share
    // pixels.
    std::fill(destination.mData, destination.mData + destination.elementCount(), source.mUndefinedValue);
    if (!source.mData || !kernel.mData)
        return;
    for (unsigned int z = 0; z < source.mDepth; ++z) {
        MobImage<float> s = source.slice(z);
        MobImage<float> d = destination.slice(z);
        std::vector<VeskCore::WorkerThread*> jobs;
        jobs.reserve(source.mHeight);
        for (unsigned int y = 0; y < source.mHeight; ++y)
            jobs.push_back(new MobImageConvolverWorker<float, float>(s, kernel, d, skipUndefined ? 1 : 0, y));
        MobImageJobs::run(jobs);
    }
}

// ---- Separable Gaussian ----

namespace {

// An odd size gives the kernel one centre element, so the result is not shifted by half a pixel.
// The comparison with sigma also fails for NaN.
void checkKernelArguments(unsigned int n, double sigma)
{
    VeskCore::Assert(n != 0, __FILE__, __LINE__, "invalid kernel size");
    VeskCore::Assert(n % 2 == 1, __FILE__, __LINE__, "kernel size must be an odd integer");
    VeskCore::Assert(sigma > 0, __FILE__, __LINE__, "sigma must be > 0");
}

} // namespace

MobImage<float> MobImageSymmetricConvolver::gaussianKernel(unsigned int n, double sigma)
{
    checkKernelArguments(n, sigma);
    MobImage<float> kernel(n, 1, 1, 1, -1.0f);
    float sum = 0.0f;
    for (unsigned int i = 0; i < n; ++i) {
        // t is the distance from the kernel centre: n = 5 gives -2, -1, 0, 1, 2.
        const double t = (n % 2 == 1 ? i + 0.5 : static_cast<double>(i)) - n * 0.5;
        const float v = static_cast<float>(std::exp(-t * t / (2.0 * sigma * sigma)));
        kernel.mData[i] = v;
        sum += v;
    }
    // Dividing by the sum makes the weights add up to 1, so flat areas keep their value. It also
    // cancels any constant factor, which is why the exponential above carries none.
    for (unsigned int i = 0; i < n; ++i)
        kernel.mData[i] = kernel.mData[i] / sum;
    return kernel;
}

// Two passes with n weights each replace one pass with n * n weights. This works for kernels that
// are the product of a row and a column.
MobImage<float> MobImageSymmetricConvolver::convolve(MobImage<float> source, MobImage<float> kernel,
                                                     bool skipUndefined)
{
    MobImage<float> temporary;
    MobImageConvolver::convolve(source, kernel, temporary, skipUndefined);
    MobImage<float> result;
    // The temporary carries the source's undefined value, so this pass skips the same pixels.
    // Where the source is undefined, the row sum at that place is lost to the column as well. The
    // first pass must be finished before this one starts reading.
    MobImageConvolver::convolve(temporary, kernel.transposed(), result, skipUndefined);
    return result;
}

MobImage<float> MobImageSymmetricConvolver::gaussianBlur(MobImage<float> source, double sigma, unsigned int n)
{
    // Undefined samples are skipped without rescaling the remaining weights, unlike in
    // MobImageBlurrer::blur().
    return convolve(source, gaussianKernel(n, sigma), true);
}

// Each pass weighs by 1 / n, so together every sample of the square counts 1 / (n * n), or 1 / 9
// for n = 3. Undefined samples add nothing, yet the divisor stays the same.
MobImage<float> MobImageSymmetricConvolver::boxMean(MobImage<float> source, unsigned int n)
{
    MobImage<float> kernel(n, 1, 1, 1, -1.0f);
    for (unsigned int i = 0; i < n; ++i)
        kernel.mData[i] = 1.0f / static_cast<float>(n);
    return convolve(source, kernel, true);
}

// ---- Blur ----

float MobImageBlurrer::gauss(float x, float y, float variance)
{
    // This is 2 pi times the variance, the normalisation of a two-dimensional Gaussian. A variance
    // of zero would also break the exponent below, so the check comes first.
    const float denominator = 6.2831855f * variance;
    VeskCore::Assert(denominator != 0.0f, __FILE__, __LINE__, "gauss(), denominator is 0");
    return std::exp(-(x * x + y * y) / (2.0f * variance)) / denominator;
}

MobImage<float> MobImageBlurrer::gaussianKernel(unsigned int n, float sigma)
{
    checkKernelArguments(n, sigma);
    MobImage<float> kernel(n, n, 1, 1, -1.0f);
    float sum = 0.0f;
    for (unsigned int i = 0; i < n; ++i) {
        // a is the vertical and b the horizontal distance from the centre, so the weights are
        // stored row by row.
        const float a = (n % 2 == 1 ? static_cast<float>(i) + 0.5f : static_cast<float>(i)) - n * 0.5f;
        for (unsigned int j = 0; j < n; ++j) {
            const float b = (n % 2 == 1 ? static_cast<float>(j) + 0.5f : static_cast<float>(j)) - n * 0.5f;
            const float v = gauss(b, a, sigma * sigma);
            kernel.mData[i * n + j] = v;
            sum += v;
        }
    }
    // Samples of the density on a grid do not add up to exactly 1, so they are scaled until they
    // do.
    for (unsigned int k = 0; k < n * n; ++k)
        kernel.mData[k] /= sum;
    return kernel;
}

namespace {

// Window of kernel positions [first, last] whose source lies inside.
inline void window(unsigned int pos, unsigned int size, unsigned int n, int& first, int& last)
{
    // For size 10 and n = 5, position 0 gives [2, 4], position 5 gives [0, 4] and position 9 gives
    // [0, 2].
    const int half = static_cast<int>(n / 2);
    first = std::max(0, half - static_cast<int>(pos));
    last = std::min(static_cast<int>(n) - 1, static_cast<int>(size) - 1 - static_cast<int>(pos) + half);
}

// Computes a weighted mean over the part of the kernel that lies inside the image. The template
// flag fixes at compile time whether undefined samples are tested for.
template <bool honourUndefined>
void blurRow(const MobImage<float>& source, MobImage<float>& destination, const MobImage<float>& kernel,
             unsigned int y)
{
    const unsigned int w = source.mWidth, h = source.mHeight, nc = source.mChannels;
    const unsigned int kw = kernel.mWidth, kh = kernel.mHeight;
    const int halfX = static_cast<int>(kw / 2), halfY = static_cast<int>(kh / 2);
    const float u = source.mUndefinedValue;
    int k0, k1;
    // The vertical range depends on y alone, so one calculation serves the whole row.
    window(y, h, kh, k0, k1);
    for (unsigned int x = 0; x < w; ++x) {
        int l0, l1;
        window(x, w, kw, l0, l1);
        for (unsigned int c = 0; c < nc; ++c) {
            // The destination starts as a clone of the source, so leaving this pixel alone keeps
            // it undefined.
            if (honourUndefined && source.mData[source.index(x, y, 0, c)] == u)
                continue;
            float sum = 0.0f, weights = 0.0f;
            for (int k = k0; k <= k1; ++k) {
                // The window limits keep this sum within the image, so the cast to unsigned cannot
                // wrap.
                const unsigned int sy = static_cast<unsigned int>(static_cast<int>(y) + k - halfY);
                const float* krow = kernel.mData + static_cast<std::size_t>(k) * kw;
                for (int l = l0; l <= l1; ++l) {
                    const unsigned int sx = static_cast<unsigned int>(static_cast<int>(x) + l - halfX);
                    const float v = source.mData[source.index(sx, sy, 0, c)];
                    if (honourUndefined && v == u)
                        continue;
                    sum += krow[l] * v;
                    weights += krow[l];
                }
            }
            float& out = destination.mData[destination.index(x, y, 0, c)];
            // Dividing by the weight used makes up for missing samples: in a corner, a uniform 3 x
            // 3 kernel keeps 4 of 9 samples, and (4v / 9) / (4 / 9) is v again. Without positive
            // weight there is no mean, so the pixel becomes undefined.
            if (honourUndefined)
                out = weights > 0.0f ? sum / weights : u;
            else
                out = sum / weights;
        }
    }
}

void checkBlurArguments(const MobImage<float>& source, const MobImage<float>& kernel)
{
    VeskCore::Assert(kernel.mWidth == kernel.mHeight, __FILE__, __LINE__, "invalid kernel");
    // The kernel must be strictly smaller in both directions: a 5 x 5 kernel needs an image of at
    // least 6 x 6.
    VeskCore::Assert(kernel.mWidth < source.mWidth && kernel.mHeight < source.mHeight, __FILE__, __LINE__,
                     "invalid source image");
}

} // namespace

template <class T>
void MobImageBlurrerWorker<T>::run()
{
    blurRow<true>(mSource, mDestination, mKernel, mRow);
}

template <class T>
void MobImageBlurrerWorkerNoUndet<T>::run()
{
    blurRow<false>(mSource, mDestination, mKernel, mRow);
}

template class MobImageBlurrerWorker<float>;
template class MobImageBlurrerWorkerNoUndet<float>;

MobImage<float> MobImageBlurrer::blur(MobImage<float> source, MobImage<float> kernel)
{
    checkBlurArguments(source, kernel);
    // The clone supplies the values of pixels the workers skip, and is returned unchanged if the
    // kernel has no data.
    MobImage<float> destination = MobImage<float>::clone(source);
    if (!source.mData || !kernel.mData)
        return destination;
    for (unsigned int z = 0; z < source.mDepth; ++z) {
        MobImage<float> s = source.slice(z), d = destination.slice(z);
        std::vector<VeskCore::WorkerThread*> jobs;
        for (unsigned int y = 0; y < source.mHeight; ++y)
            jobs.push_back(new MobImageBlurrerWorker<float>(s, d, kernel, y));
        MobImageJobs::run(jobs);
    }
    return destination;
}

MobImage<float> MobImageBlurrer::blurNoUndet(MobImage<float> source, MobImage<float> kernel)
{
    checkBlurArguments(source, kernel);
    MobImage<float> destination = MobImage<float>::clone(source);
    if (!source.mData || !kernel.mData)
        return destination;
    // Rows of all slices go into one batch here, whereas blur() runs one batch per slice.
    std::vector<VeskCore::WorkerThread*> jobs;
    for (unsigned int z = 0; z < source.mDepth; ++z) {
        MobImage<float> s = source.slice(z), d = destination.slice(z);
        for (unsigned int y = 0; y < source.mHeight; ++y)
            jobs.push_back(new MobImageBlurrerWorkerNoUndet<float>(s, d, kernel, y));
    }
    MobImageJobs::run(jobs);
    return destination;
}

// ---- Point operations ----

namespace {

// Calls make once per row of every slice and runs all jobs as one batch. The slice number z is
// passed on so that the caller can pick the matching slice of a second image.
template <class MakeJob>
void perRow(const MobImage<float>& image, MakeJob make)
{
    std::vector<VeskCore::WorkerThread*> jobs;
    for (unsigned int z = 0; z < image.mDepth; ++z) {
        MobImage<float> s = image.slice(z);
        for (unsigned int y = 0; y < image.mHeight; ++y)
            jobs.push_back(make(s, z, y));
    }
    MobImageJobs::run(jobs);
}

} // namespace

MobImage<float> MobImageThresholder::threshold(MobImage<float> source, float threshold, float low, float high)
{
    MobImage<float> destination(source.mWidth, source.mHeight, source.mDepth, source.mChannels,
                                source.mUndefinedValue);
    if (!source.mData)
        return destination;
    // Capturing by reference is enough, because perRow() calls this lambda only before it returns.
    perRow(source, [&](const MobImage<float>& s, unsigned int z, unsigned int y) {
        return new MobImageThresholderWorker<float>(s, destination.slice(z), threshold, low, high, y);
    });
    return destination;
}

// Nothing is returned: the workers receive slices of the image itself, and the result is seen
// through its pixels.
void MobImageSquareRooter::squareRoot(MobImage<float> image)
{
    if (!image.mData)
        return;
    perRow(image, [&](const MobImage<float>& s, unsigned int, unsigned int y) {
        return new MobImageSquareRooterWorker<float>(s, y);
    });
}

void MobImageScaler::shiftAndScale(MobImage<float> image, float offset, float factor)
{
    if (!image.mData)
        return;
    perRow(image, [&](const MobImage<float>& s, unsigned int, unsigned int y) {
        return new MobImageScalerWorker<float>(s, offset, factor, y);
    });
}

MobImage<float> MobImageGrayscaler::grayscale(MobImage<float> source, const std::vector<float>& weights)
{
    const bool ok = weights.size() == source.mChannels;
    VeskCore::Assert(ok, __FILE__, __LINE__, "invalid parameters");
    // The condition is tested again so that a mismatch yields an empty image if Assert returns.
    if (!ok || !source.mData)
        return MobImage<float>();
    MobImage<float> destination(source.mWidth, source.mHeight, source.mDepth, 1, source.mUndefinedValue);
    perRow(source, [&](const MobImage<float>& s, unsigned int z, unsigned int y) {
        return new MobImageGrayscalerWorker<float>(s, destination.slice(z), weights, y);
    });
    return destination;
}

MobImage<float> MobImageAdaptiveThresholder::threshold(MobImage<float> source, unsigned int windowSize,
                                                       float offset, float low, float high)
{
    // The box needs a centre pixel, so an even size grows by one: 4 becomes 5.
    if (windowSize % 2 == 0)
        ++windowSize;
    // The mean has the source's shape, so each worker can be given the same slice and row of
    // source, mean and destination.
    MobImage<float> mean = MobImageSymmetricConvolver::boxMean(source, windowSize);
    MobImage<float> destination(source.mWidth, source.mHeight, source.mDepth, source.mChannels,
                                source.mUndefinedValue);
    if (!source.mData)
        return destination;
    perRow(source, [&](const MobImage<float>& s, unsigned int z, unsigned int y) {
        return new MobImageAdaptiveThresholderWorker<float>(s, destination.slice(z), mean.slice(z), offset, low,
                                                            high, y);
    });
    return destination;
}

void MobImageClamper::clamp(MobImage<float> image, float lower, float upper)
{
    if (!image.mData)
        return;
    perRow(image, [&](const MobImage<float>& s, unsigned int, unsigned int y) {
        return new MobImageClamperWorker<float>(s, lower, upper, y);
    });
}

// Like clamp(), this works on the passed image and leaves one without data alone.
void MobImageValueSubstituter::substitute(MobImage<float> image, float value, float replacement)
{
    if (!image.mData)
        return;
    perRow(image, [&](const MobImage<float>& s, unsigned int, unsigned int y) {
        return new MobImageValueSubstituterWorker<float>(s, value, replacement, y);
    });
}

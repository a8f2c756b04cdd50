/*
 * Blurs float images with a square kernel by direct summation over each pixel's neighbourhood.
 * gaussianKernel builds a normalised kernel from gauss; blur and blurNoUndet check the sizes,
 * clone the source and create one worker per row. The workers call blurRow, which reads the source
 * and writes only its own destination row, so rows do not depend on each other.
 */
#include "MobCuda/MobImageBlurrer.h"

#include "MobCuda/internal/KernelArguments.h"
#include "VeskCore/Assert.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Takes the variance, so callers pass sigma * sigma; zero is ruled out because it is divided by.
float MobImageBlurrer::gauss(float x, float y, float variance)
{
    const float denominator = 6.2831855f * variance;
    VESK_ASSERT(denominator != 0.0f, "gauss(), denominator is 0");
    return std::exp(-(x * x + y * y) / (2.0f * variance)) / denominator;
}

MobImage<float> MobImageBlurrer::gaussianKernel(unsigned int n, float sigma)
{
    MobCudaInternal::checkGaussianKernelArguments(n, sigma);
    MobImage<float> kernel(n, n, 1, 1, -1.0f);
    float sum = 0.0f;
    for (unsigned int i = 0; i < n; ++i) {
        // Offset from the centre, which sits at index n / 2 for odd and even n: n = 3 gives -1, 0,
        // 1 and n = 4 gives -2, -1, 0, 1. blurRow anchors the kernel at the same index.
        const float a = (n % 2 == 1 ? static_cast<float>(i) + 0.5f : static_cast<float>(i)) - n * 0.5f;
        for (unsigned int j = 0; j < n; ++j) {
            const float b = (n % 2 == 1 ? static_cast<float>(j) + 0.5f : static_cast<float>(j)) - n * 0.5f;
            const float v = gauss(b, a, sigma * sigma);
            kernel.mData[i * n + j] = v;
            sum += v;
        }
    }
    // The sampled, cut-off Gaussian does not add up to 1 by itself; this makes it do so, up to
    // rounding.
    for (unsigned int k = 0; k < n * n; ++k)
        kernel.mData[k] /= sum;
    return kernel;
}

namespace {

// Window of kernel positions [first, last] whose source lies inside.
inline void window(unsigned int pos, unsigned int size, unsigned int n, int& first, int& last)
{
    const int half = static_cast<int>(n / 2);
    // With n = 5 and size = 10, pos 1 gives 1 to 4 and pos 9 gives 0 to 2.
    first = std::max(0, half - static_cast<int>(pos));
    last = std::min(static_cast<int>(n) - 1, static_cast<int>(size) - 1 - static_cast<int>(pos) + half);
}

// honourUndefined is a template argument, so the choice is fixed at compile time rather than
// tested per sample.
template <bool honourUndefined>
void blurRow(const MobImage<float>& source, MobImage<float>& destination, const MobImage<float>& kernel,
             unsigned int y)
{
    const unsigned int w = source.mWidth, h = source.mHeight, nc = source.mChannels;
    const unsigned int kw = kernel.mWidth, kh = kernel.mHeight;
    const int halfX = static_cast<int>(kw / 2), halfY = static_cast<int>(kh / 2);
    const float u = source.mUndefinedValue;
    int k0, k1;
    window(y, h, kh, k0, k1);
    for (unsigned int x = 0; x < w; ++x) {
        int l0, l1;
        window(x, w, kw, l0, l1);
        for (unsigned int c = 0; c < nc; ++c) {
            // Nothing is written here, so the pixel keeps the value blur cloned from the source. A
            // blank destination would lose it.
            if (honourUndefined && source.mData[source.index(x, y, 0, c)] == u)
                continue;
            float sum = 0.0f, weights = 0.0f;
            for (int k = k0; k <= k1; ++k) {
                const unsigned int sy = static_cast<unsigned int>(static_cast<int>(y) + k - halfY);
                const float* krow = kernel.mData + static_cast<std::size_t>(k) * kw;
                for (int l = l0; l <= l1; ++l) {
                    const unsigned int sx = static_cast<unsigned int>(static_cast<int>(x) + l - halfX);
                    const float v = source.mData[source.index(sx, sy, 0, c)];
                    if (honourUndefined && v == u)
                        continue;
                    sum += krow[l] * v;
                    // Only the weights actually used are added up. Dividing by them keeps the
                    // brightness at borders and beside undefined samples: a constant 5 stays 5, up
                    // to rounding, though part of the kernel is cut off.
                    weights += krow[l];
                }
            }
            float& out = destination.mData[destination.index(x, y, 0, c)];
            if (honourUndefined)
                out = weights > 0.0f ? sum / weights : u;
            else
                out = sum / weights;
        }
    }
}

void checkBlurArguments(const MobImage<float>& source, const MobImage<float>& kernel)
{
    VESK_ASSERT(kernel.mWidth == kernel.mHeight, "invalid kernel");
    // Strictly smaller: a 5 x 5 kernel needs a source of at least 6 x 6.
    VESK_ASSERT(kernel.mWidth < source.mWidth && kernel.mHeight < source.mHeight, "invalid source image");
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
    MobImage<float> destination = MobImage<float>::clone(source);
    // With no kernel data the caller gets the unblurred clone.
    if (!source.mData || !kernel.mData)
        return destination;
    for (unsigned int z = 0; z < source.mDepth; ++z) {
        MobImage<float> s = source.slice(z), d = destination.slice(z);
        MobImageJobs::perRow(source.mHeight,
                             [&](unsigned int y) { return new MobImageBlurrerWorker<float>(s, d, kernel, y); });
    }
    return destination;
}

MobImage<float> MobImageBlurrer::blurNoUndet(MobImage<float> source, MobImage<float> kernel)
{
    checkBlurArguments(source, kernel);
    MobImage<float> destination = MobImage<float>::clone(source);
    if (!source.mData || !kernel.mData)
        return destination;
    // blurRow<false> overwrites every sample, so the cloned values matter only for the early
    // return above.
    MobImageJobs::perSliceRow(source, [&](const MobImage<float>& s, unsigned int z, unsigned int y) {
        return new MobImageBlurrerWorkerNoUndet<float>(s, destination.slice(z), kernel, y);
    });
    return destination;
}

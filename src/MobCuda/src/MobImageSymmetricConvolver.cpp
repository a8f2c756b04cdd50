/*
 * Smooths images by running a one-row kernel along the rows and then, transposed, along the
 * columns. The Gaussian and box entry points build a kernel and pass it to convolve(), which picks
 * a folded separable pass when it can and the general convolver otherwise.
 */
#include "MobCuda/MobImageSymmetricConvolver.h"

#include "MobCuda/MobImageConvolver.h"
#include "MobCuda/MobImageSeparableBlur.h"
#include "MobCuda/internal/KernelArguments.h"

#include <algorithm>
#include <cmath>

MobImage<float> MobImageSymmetricConvolver::gaussianKernel(unsigned int n, double sigma)
{
    MobCudaInternal::checkGaussianKernelArguments(n, sigma);
    MobImage<float> kernel(n, 1, 1, 1, -1.0f);
    float sum = 0.0f;
    for (unsigned int i = 0; i < n; ++i) {
        // Odd n samples pixel centres: n = 3 gives t = -1, 0, 1. Even n = 4 gives -2, -1, 0, 1, so
        // the peak sits at index 2 and the weights do not mirror.
        const double t = (n % 2 == 1 ? i + 0.5 : static_cast<double>(i)) - n * 0.5;
        const float v = static_cast<float>(std::exp(-t * t / (2.0 * sigma * sigma)));
        kernel.mData[i] = v;
        sum += v;
    }
    // Dividing by the sum makes the weights add up to about 1, which keeps the level of a flat
    // area.
    for (unsigned int i = 0; i < n; ++i)
        kernel.mData[i] = kernel.mData[i] / sum;
    return kernel;
}

MobImage<float> MobImageSymmetricConvolver::convolve(MobImage<float> source, MobImage<float> kernel,
                                                     bool skipUndefined)
{
    // Symmetric kernels on planes without undefined samples take the folded
    // separable pass; undefined samples need the skipping convolution.
    std::vector<float> half;
    if (source.mData && source.mChannels == 1 && MobImageSeparableBlur::foldKernel(kernel, half)) {
        bool undefined = false;
        // Without skipUndefined nothing is scanned, and the folded pass is taken whatever the
        // samples hold.
        if (skipUndefined) {
            const float u = source.mUndefinedValue;
            const float* p = source.mData;
            const std::uint64_t n = source.elementCount();
            // In blocks that vectorise, stopping at the first block with one.
            for (std::uint64_t begin = 0; begin < n && !undefined; begin += 4096) {
                const std::uint64_t end = std::min<std::uint64_t>(n, begin + 4096);
                int found = 0;
                for (std::uint64_t i = begin; i < end; ++i)
                    found |= p[i] == u;
                undefined = found != 0;
            }
        }
        if (!undefined) {
            MobImage<float> result(source.mWidth, source.mHeight, source.mDepth, 1, source.mUndefinedValue);
            MobImage<float> scratch(source.mWidth, source.mHeight, 1, 1, source.mUndefinedValue);
            MobImageSeparableBlur::blur(source, scratch, result, half);
            return result;
        }
    }
    MobImage<float> temporary;
    MobImageConvolver::convolve(source, kernel, temporary, skipUndefined);
    MobImage<float> result;
    // The second pass reads the first pass's output, and the transposed kernel turns the row
    // filter into a column filter.
    MobImageConvolver::convolve(temporary, kernel.transposed(), result, skipUndefined);
    return result;
}

MobImage<float> MobImageSymmetricConvolver::gaussianBlur(MobImage<float> source, double sigma, unsigned int n)
{
    return convolve(source, gaussianKernel(n, sigma), true);
}

MobImage<float> MobImageSymmetricConvolver::boxMean(MobImage<float> source, unsigned int n)
{
    MobImage<float> kernel(n, 1, 1, 1, -1.0f);
    // Equal weights that add up to about 1, for example 0.2 each for n = 5.
    for (unsigned int i = 0; i < n; ++i)
        kernel.mData[i] = 1.0f / static_cast<float>(n);
    return convolve(source, kernel, true);
}

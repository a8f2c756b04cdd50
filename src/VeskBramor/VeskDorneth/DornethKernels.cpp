/*
 * Computes window means and variances, fills sample lists and scores them with block kernels, each
 * launched by a function that chooses grid and block size. A kernel body handles one block and
 * loops over its threads, which find their output element from the block and thread indices and
 * drop out when it lies past the image or list. Scoring takes the mean image and the filled
 * samples as input and writes its results back into the same samples, so the means and the fill
 * must come first. Mean and variance images are indexed from the region's origin, the reference
 * and neighbour images from their own.
 */
#include "VeskBramor/VeskDorneth/DornethKernels.h"

#include <algorithm>
#include <cmath>

#include "MobCuda/MobCuda.h"
#include "MobCuda/TextureBinding.h"
#include "VeskBramor/VeskDorneth/DornethDataFillerWorker.h"
#include "VeskBramor/VeskDorneth/DornethMrfDataCalculatorWorker.h"

namespace VeskDorneth {

using Platform::Device::BlockContext;
using Platform::Device::Dim3;
using Platform::Device::TextureReference;

namespace {

// The textures of the scoring kernel, one set per calling thread.
thread_local TextureReference imageTexture;
thread_local TextureReference imageMeanTexture;
thread_local TextureReference neighborImageTexture;

// The pitch counts bytes, so the row offset is added to a char pointer, while the column offset
// counts elements of T and steps over all channels of a pixel.
template <class T>
inline T* pixelAt(const MobDeviceImage<T>& image, unsigned int x, unsigned int y)
{
    return reinterpret_cast<T*>(reinterpret_cast<char*>(image.data()) + static_cast<std::size_t>(y) * image.pitch()) +
           static_cast<std::size_t>(x) * image.channels();
}

// Rounds up so that the blocks cover the whole area, sometimes with one block to spare: 100 pixels
// in blocks of 16 give 117 / 16 = 7 blocks, and 96 pixels also give 7 although 6 would do. The
// kernels must therefore check their indices against the real size.
Dim3 gridFor(unsigned int w, unsigned int h, const Dim3& block)
{
    return Dim3((w + block.x + 1) / block.x, (h + block.y + 1) / block.y, 1);
}

// One thread per output pixel: mean of the window.
void CalculateMeanKernel(const BlockContext& ctx, MobDeviceImage<float> image, ImageRegion region, int windowSize,
                         MobDeviceImage<float> mean)
{
    // Sizes below 1 act as 1, which leaves r = 0 and a window of the pixel alone; size 4 gives r =
    // 2 and a side of 5.
    const int r = std::max(windowSize, 1) / 2;
    const int side = 2 * r + 1;
    const float area = static_cast<float>(side * side);
    const int w = static_cast<int>(image.width()), h = static_cast<int>(image.height());
    ctx.threads([&](const Dim3& t) {
        const unsigned int x = ctx.blockIdx.x * ctx.blockDim.x + t.x;
        const unsigned int y = ctx.blockIdx.y * ctx.blockDim.y + t.y;
        if (x >= mean.width() || y >= mean.height() || x >= static_cast<unsigned int>(region.width) ||
            y >= static_cast<unsigned int>(region.height))
            return;
        const int X = static_cast<int>(x) + region.x, Y = static_cast<int>(y) + region.y;
        float* out = pixelAt(mean, x, y);
        // Only windows that lie wholly inside the image are averaged: with w = 10 and r = 2, X may
        // run from 2 to 7. The scoring kernel in turn takes a negative mean as no reference
        // window.
        if (X < r || X >= w - r || Y < r || Y >= h - r) {
            *out = mean.undefinedValue();
            return;
        }
        float sum = 0.0f;
        for (int v = Y - r; v <= Y + r; ++v) {
            const float* row = pixelAt(image, static_cast<unsigned int>(X - r), static_cast<unsigned int>(v));
            // The row pointer already stands at the window's left edge; stepping by the channel
            // count reads the first channel only.
            for (int u = 0; u < side; ++u)
                sum += row[static_cast<std::size_t>(u) * image.channels()];
        }
        *out = sum / area;
    });
}

// One thread per output pixel: variance of the window about its mean.
void CalculateVarianceKernel(const BlockContext& ctx, MobDeviceImage<float> image, ImageRegion region,
                             int windowSize, MobDeviceImage<float> mean, MobDeviceImage<float> variance)
{
    const int r = std::max(windowSize, 1) / 2;
    const int side = 2 * r + 1;
    const float area = static_cast<float>(side * side);
    const int w = static_cast<int>(image.width()), h = static_cast<int>(image.height());
    ctx.threads([&](const Dim3& t) {
        const unsigned int x = ctx.blockIdx.x * ctx.blockDim.x + t.x;
        const unsigned int y = ctx.blockIdx.y * ctx.blockDim.y + t.y;
        if (x >= variance.width() || y >= variance.height() || x >= static_cast<unsigned int>(region.width) ||
            y >= static_cast<unsigned int>(region.height))
            return;
        const int X = static_cast<int>(x) + region.x, Y = static_cast<int>(y) + region.y;
        float* out = pixelAt(variance, x, y);
        if (X < r || X >= w - r || Y < r || Y >= h - r) {
            *out = variance.undefinedValue();
            return;
        }
        // Needs the finished mean of the same region and window size. The border test above
        // matches the one in the mean kernel, so an undefined mean from the border is not used
        // here.
        const float m = *pixelAt(mean, x, y);
        // The squares are divided by the full window area, not by area minus one.
        float sq = 0.0f;
        for (int v = Y - r; v <= Y + r; ++v) {
            const float* row = pixelAt(image, static_cast<unsigned int>(X - r), static_cast<unsigned int>(v));
            for (int u = 0; u < side; ++u) {
                const float d = row[static_cast<std::size_t>(u) * image.channels()] - m;
                sq += d * d;
            }
        }
        *out = sq / area;
    });
}

// One block per region pixel; its threads share the pixel's samples.
void DataFillKernel(const BlockContext& ctx, MobDeviceImage<unsigned int> counts, MobDeviceImage<float> lines,
                    ImageRegion region, float step, MobDeviceImage<float> samples)
{
    // The grid has one block per pixel, so the block index is the pixel's position in the region.
    const unsigned int x = ctx.blockIdx.x, y = ctx.blockIdx.y;
    if (x >= counts.width() || y >= counts.height())
        return;
    const unsigned int* sc = pixelAt(counts, x, y);
    const unsigned int n = sc[1];
    if (n == 0)
        return;
    // There is no base here as in fillPixel(): the list must start at the region's first sample.
    const std::size_t f = sc[0];
    const unsigned int m = samples.channels();
    const std::size_t capacity = samples.width();
    const float* lp = pixelAt(lines, x, y);
    const bool rotated = m > 6 && lines.channels() > kWindowAngle;
    const float rx = static_cast<float>(static_cast<int>(x) + region.x);
    const float ry = static_cast<float>(static_cast<int>(y) + region.y);
    // The list is addressed as one row of samples side by side, so the pitch plays no part.
    float* base = samples.data();
    ctx.threads([&](const Dim3& t) {
        // Threads take samples in turn, so no two write the same slot: with 4 threads and n = 10,
        // thread 1 writes samples 1, 5 and 9.
        for (std::size_t k = t.x; k < n; k += ctx.blockDim.x) {
            const std::size_t j = f + k;
            // A thread's later samples lie further on still, so it can stop altogether.
            if (j >= capacity)
                return;
            float* s = base + j * m;
            // Follows the same formula as fillPixel(); a change to one needs the same change in
            // the other to keep both lists alike.
            const float u = lp[kSegmentStart] + static_cast<float>(k) * step;
            s[kSampleMean] = 0.0f;
            s[kSampleScore] = 0.0f;
            s[kSampleRefX] = rx;
            s[kSampleRefY] = ry;
            s[kSamplePosX] = lp[kLineStartX] + u * lp[kLineDirX];
            s[kSamplePosY] = lp[kLineStartY] + u * lp[kLineDirY];
            if (rotated) {
                s[kSampleScale] = lp[kScaleRatio];
                s[kSampleAngle] = lp[kWindowAngle];
            }
        }
    });
}

// One thread per sample.
void CalculateDataKernel(const BlockContext& ctx, const TextureReference* refTex, const TextureReference* meanTex,
                         const TextureReference* nbTex, int r, int area, ImageRegion region, unsigned int nbWidth,
                         unsigned int nbHeight, MobDeviceImage<float> samples, std::int64_t N)
{
    const unsigned int m = samples.channels();
    const bool rotated = m >= 8;
    const float invArea = 1.0f / static_cast<float>(area);
    ctx.threads([&](const Dim3& t) {
        // Numbers the threads row by row across the whole grid, in 64 bits so that long lists do
        // not overflow. With blocks of 16 x 16 and a grid 3 wide, thread (2, 1) of block (1, 0)
        // has row 1 and j = (1 * 3 + 1) * 16 + 2 = 66.
        const std::int64_t row = static_cast<std::int64_t>(ctx.blockDim.y) * ctx.blockIdx.y + t.y;
        const std::int64_t j = (row * ctx.gridDim.x + ctx.blockIdx.x) * ctx.blockDim.x + t.x;
        if (j >= N)
            return;
        float* s = samples.data() + static_cast<std::size_t>(j) * m;
        const int x = static_cast<int>(s[kSampleRefX]), y = static_cast<int>(s[kSampleRefY]);
        // The mean image covers only the region, hence the subtracted origin. Adding 0.5 addresses
        // the centre of a texel.
        const float meanRef = Platform::Device::tex2D<float>(*meanTex, static_cast<float>(x - region.x) + 0.5f,
                                                             static_cast<float>(y - region.y) + 0.5f);
        if (meanRef < 0.0f) {
            s[kSampleMean] = 0.0f;
            s[kSampleScore] = 0.0f;
            return;
        }
        const float gx = s[kSamplePosX], gy = s[kSamplePosY];
        const float c = rotated ? std::cos(s[kSampleAngle]) : 1.0f;
        const float sn = rotated ? std::sin(s[kSampleAngle]) : 0.0f;
        const float sc = rotated ? s[kSampleScale] : 1.0f;
        // Neighbour value for window offset k across and i down, turned by the sample's angle and
        // stretched by its scale. At 90 degrees and scale 2, the offset one to the right is read 2
        // pixels below the sample. The texture filters linearly, so x = 3.25 blends pixels 3 and 4
        // by 0.75 and 0.25.
        auto at = [&](int i, int k) {
            const float px = rotated ? gx + sc * (k * c - i * sn) : gx + static_cast<float>(k);
            const float py = rotated ? gy + sc * (k * sn + i * c) : gy + static_cast<float>(i);
            return Platform::Device::tex2D<float>(*nbTex, px + 0.5f, py + 0.5f);
        };
        // Rounding down to a texel centre makes the linear filter return that pixel unblended. The
        // value counts only if the position passes the bounds tests below.
        const float centre = Platform::Device::tex2D<float>(
            *nbTex, std::floor(gx) + 0.5f, std::floor(gy) + 0.5f); // the pixel under the sample
        // Written as a negated comparison so that NaN positions are rejected too, and placed ahead
        // of the casts, since converting NaN or values of -1 and below to unsigned is undefined.
        if (!(gx >= 0.0f && gy >= 0.0f) || static_cast<unsigned int>(gx) >= nbWidth ||
            static_cast<unsigned int>(gy) >= nbHeight || centre < 0.0f) {
            s[kSampleMean] = 0.0f;
            s[kSampleScore] = 0.0f;
            return;
        }
        float sum = 0.0f;
        for (int i = -r; i <= r; ++i)
            for (int k = -r; k <= r; ++k)
                sum += at(i, k);
        const float meanNb = sum * invArea;
        s[kSampleMean] = meanNb;
        if (meanNb < 0.0f) {
            s[kSampleMean] = 0.0f;
            s[kSampleScore] = 0.0f;
            return;
        }
        // A second pass over the window, as the deviations need the finished mean. The reference's
        // sum of squares is gathered here as well, so scoring needs no variance image.
        float cov = 0.0f, varNb = 0.0f, varRef = 0.0f;
        for (int i = -r; i <= r; ++i)
            for (int k = -r; k <= r; ++k) {
                const float ref = Platform::Device::tex2D<float>(*refTex, static_cast<float>(x + k) + 0.5f,
                                                                 static_cast<float>(y + i) + 0.5f) -
                                  meanRef;
                const float d = at(i, k) - meanNb;
                cov += ref * d;
                varNb += d * d;
                varRef += ref * ref;
            }
        // The sums need no division by the area because it cancels out: deviations -1, 0, 1
        // against -2, 0, 2 give 4 / sqrt(8 * 2) = 1. Where a window is flat the covariance
        // vanishes along with the denominator, and the threshold yields 0 instead of dividing zero
        // by zero.
        s[kSampleScore] = std::abs(cov) < 1.1920929e-7f ? 0.0f : cov / std::sqrt(varNb * varRef);
    });
}

} // namespace

void calculateWindowStatisticsOnDevice(const MobDeviceImage<float>& image, const ImageRegion& region,
                                       int windowSize, const MobDeviceImage<float>& mean,
                                       const MobDeviceImage<float>& variance, bool withVariance)
{
    const Dim3 block = MobCuda::blockSize(MobCuda::currentDevice(), 1024, 1024);
    // The mean image sets the grid for both launches, so the variance image is covered only as far
    // as the mean's size reaches.
    const Dim3 grid = gridFor(mean.width(), mean.height(), block);
    MobCuda::launchAndSynchronize("CalculateMeanKernel", grid, block, 0, [&](const BlockContext& ctx) {
        CalculateMeanKernel(ctx, image, region, windowSize, mean);
    });
    // Launched after the mean because it reads it. An empty variance image skips this step even
    // when the variance is asked for.
    if (withVariance && !variance.empty())
        MobCuda::launchAndSynchronize("CalculateVarianceKernel", grid, block, 0, [&](const BlockContext& ctx) {
            CalculateVarianceKernel(ctx, image, region, windowSize, mean, variance);
        });
}

void fillSamplesOnDevice(const MobDeviceImage<unsigned int>& sampleCounts,
                         const MobDeviceImage<float>& lineParameters, const ImageRegion& region, float step,
                         const MobDeviceImage<float>& samples, std::int64_t count)
{
    const unsigned int w = sampleCounts.width(), h = sampleCounts.height();
    // An empty region would otherwise divide by zero in the average below.
    if (w == 0 || h == 0)
        return;
    Platform::Device::DeviceProperties p;
    Platform::Device::getDeviceProperties(&p, MobCuda::currentDevice());
    // Aims at about ten samples per thread for an average pixel: 500000 samples on 100 x 100
    // pixels average 50, giving 50 / 10 + 1 = 6 threads. The result is then held between 1 and the
    // device's limit.
    const std::int64_t perPixel = count / (static_cast<std::int64_t>(w) * h) / 10 + 1;
    const unsigned int threads =
        static_cast<unsigned int>(std::max<std::int64_t>(1, std::min<std::int64_t>(perPixel, p.maxThreadsPerBlock)));
    MobCuda::launchAndSynchronize("DataFillKernel", Dim3(w, h, 1), Dim3(threads, 1, 1), 0,
                                  [&](const BlockContext& ctx) {
                                      DataFillKernel(ctx, sampleCounts, lineParameters, region, step, samples);
                                  });
}

void calculateDataOnDevice(const MobDeviceImage<float>& reference, const MobDeviceImage<float>& mean,
                           const MobDeviceImage<float>& neighbour, const ImageRegion& region, int windowSize,
                           const MobDeviceImage<float>& samples, std::int64_t count)
{
    if (count <= 0)
        return;
    const int r = std::max(windowSize, 1) / 2;
    const int area = (2 * r + 1) * (2 * r + 1);
    const Dim3 block = MobCuda::blockSize(MobCuda::currentDevice(), 1024, 1024);
    // Side of a square with room for one thread per sample: 1000 samples give 32, as 32 * 32 =
    // 1024. Threads numbered from count upwards return at once.
    const unsigned int e = static_cast<unsigned int>(std::ceil(std::sqrt(static_cast<double>(count))));
    const Dim3 grid = gridFor(e, e, block);
    // The bindings are named objects so that they last until the launch below returns. Reference
    // and mean are read at whole pixels and use point filtering; the neighbour is read between
    // pixels and needs linear filtering.
    const MobCuda::TextureBinding a(imageTexture, reference, Platform::Device::FilterMode::Point);
    const MobCuda::TextureBinding b(imageMeanTexture, mean, Platform::Device::FilterMode::Point);
    const MobCuda::TextureBinding c(neighborImageTexture, neighbour, Platform::Device::FilterMode::Linear);
    // Taken here, on the calling thread, because the textures are thread-local: naming them inside
    // the lambda would give a block run on another thread that thread's own, unbound set.
    const TextureReference* refTex = &imageTexture;
    const TextureReference* meanTex = &imageMeanTexture;
    const TextureReference* nbTex = &neighborImageTexture;
    MobCuda::launchAndSynchronize("CalculateDataKernel", grid, block, 0, [&](const BlockContext& ctx) {
        CalculateDataKernel(ctx, refTex, meanTex, nbTex, r, area, region, neighbour.width(), neighbour.height(), samples,
                            count);
    });
}

} // namespace VeskDorneth

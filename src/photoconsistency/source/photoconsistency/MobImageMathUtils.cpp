/*
 * Reduces an image to its mean or sum in two passes: each row collapses to one pixel of a strip as
 * wide as the image is high, then the strip collapses to a single pixel. Pixels equal to the
 * image's undefined value are skipped, and the strip carries the same undefined value into the
 * second pass. The host forms run one worker per row, the device forms launch kernels of the same
 * shape, and the region mean is a plain loop. The second pass reads what the first wrote, so the
 * passes cannot overlap. A device transpose built on the same launch pattern sits beside them.
 */
#include "photoconsistency/MobImageMathUtils.h"

#include "photoconsistency/internal/PhotoconsistencyImages.h"
#include "VeskCore/Assert.h"

using MobCuda::Dim3;
using namespace PhotoconsistencyInternal;

// Writes the row's sum to plane 0 and its number of defined pixels to plane 1, both at x = mRow.
// Each row has its own output pixel, so the workers share the strip without a lock.
template <class T>
void MobImageMeanerStep1Worker<T>::run()
{
    const T u = mInput.mUndefinedValue;
    for (unsigned int c = 0; c < mInput.mChannels; ++c) {
        T sum = T(0);
        unsigned int count = 0;
        for (unsigned int x = 0; x < mInput.mWidth; ++x) {
            const T v = mInput.mData[mInput.index(x, mRow, 0, c)];
            if (v == u)
                continue;
            sum += v;
            ++count;
        }
        mOutput.mData[mOutput.index(mRow, 0, 0, c)] = sum;
        mOutput.mData[mOutput.index(mRow, 0, 1, c)] = static_cast<T>(count);
    }
}

// Divides the sum of the row sums by the sum of the counts, so rows weigh by how many defined
// pixels they hold. Rows (2, 4) and (9, undefined) arrive as sums 6 and 9 with counts 2 and 1,
// giving 15 / 3 = 5, where averaging the row means would give 6.
template <class T>
void MobImageMeanerStep2Worker<T>::run()
{
    const T u = mInput.mUndefinedValue;
    for (unsigned int c = 0; c < mInput.mChannels; ++c) {
        T sum = T(0), total = T(0);
        for (unsigned int x = 0; x < mInput.mWidth; ++x) {
            const T v = mInput.mData[mInput.index(x, mRow, 0, c)];
            if (v == u)
                continue;
            sum += v;
            total += mInput.mData[mInput.index(x, mRow, 1, c)];
        }
        // With no defined pixel at all the total is 0, and the sum, also 0, is stored instead of
        // dividing by zero.
        mOutput.mData[mOutput.index(0, 0, 0, c)] = total > T(0) ? sum / total : sum;
        mOutput.mData[mOutput.index(0, 0, 1, c)] = total;
    }
}

// Serves both passes of sum(): the strip it writes is itself a one-row image, so running it again
// on row 0 leaves the grand total at x = 0.
template <class T>
void MobImageSummerWorker<T>::run()
{
    const T u = mInput.mUndefinedValue;
    for (unsigned int c = 0; c < mInput.mChannels; ++c) {
        T sum = T(0);
        for (unsigned int x = 0; x < mInput.mWidth; ++x) {
            const T v = mInput.mData[mInput.index(x, mRow, 0, c)];
            if (v != u)
                sum += v;
        }
        mOutput.mData[mOutput.index(mRow, 0, 0, c)] = sum;
    }
}

// The run() bodies are visible in this source file only, so a worker of another pixel type needs
// its own line here to link.
template class MobImageMeanerStep1Worker<float>;
template class MobImageMeanerStep2Worker<float>;
template class MobImageSummerWorker<float>;

// Returns 0 for an image without data, which a caller cannot tell from a true mean of 0.
float MobImageMathUtils::mean(MobImage<float> image)
{
    VESK_ASSERT(image.mDepth == 1, "image must have only one slice!");
    if (!image.mData || image.mWidth == 0 || image.mHeight == 0 || image.mChannels == 0 || image.mDepth == 0)
        return 0.0f;
    MobImagePool::initialize();
    MobImage<float> slice = image.slice(0);
    // One pixel per image row, with plane 0 for the sums and plane 1 for the counts.
    MobImage<float> step1 = pooledHost<float>(image.mHeight, 1, 2, image.mChannels, image.mUndefinedValue);
    MobImageJobs::perRow(image.mHeight,
                         [&](unsigned int y) { return new MobImageMeanerStep1Worker<float>(slice, step1, y); });
    MobImage<float> step2 = pooledHost<float>(1, 1, 2, image.mChannels, image.mUndefinedValue);
    // The strip has a single row, hence one job; it relies on perRow having finished the row jobs
    // above.
    MobImageJobs::perRow(1, [&](unsigned int y) { return new MobImageMeanerStep2Worker<float>(step1, step2, y); });
    return step2.mData[0];
}

// Runs on the calling thread and takes single-channel images only, returning 0 for others. The
// region is cut to the image first, and its x1 and y1 are exclusive.
float MobImageMathUtils::mean(MobImage<float> image, const PixelRegion& region)
{
    VESK_ASSERT(image.mDepth == 1, "image must have only one slice!");
    if (!image.mData || image.mChannels != 1 || image.mDepth != 1)
        return 0.0f;
    const PixelRegion r = region.within(image.mWidth, image.mHeight);
    const float u = image.mUndefinedValue;
    float sum = 0.0f, total = 0.0f;
    for (unsigned int y = r.y0; y < r.y1; ++y) {
        const float* row = image.mData + image.index(0, y, 0, 0);
        // Summing each row apart before adding it to the total keeps the order of additions used
        // by mean(). Float addition rounds differently in another order, so one running sum could
        // change the last digits.
        float rowSum = 0.0f;
        unsigned int count = 0;
        for (unsigned int x = r.x0; x < r.x1; ++x) {
            if (row[x] == u)
                continue;
            rowSum += row[x];
            ++count;
        }
        // The row sums of mean(): a sum equal to the undefined value is
        // left out there too.
        if (rowSum == u)
            continue;
        sum += rowSum;
        total += static_cast<float>(count);
    }
    // An empty region, or one without defined values, ends here with a total of 0 and returns the
    // sum, 0.
    return total > 0.0f ? sum / total : sum;
}

float MobImageMathUtils::sum(MobImage<float> image)
{
    VESK_ASSERT(image.mDepth == 1, "image must have only one slice!");
    if (!image.mData || image.mWidth == 0 || image.mHeight == 0 || image.mChannels == 0 || image.mDepth == 0)
        return 0.0f;
    MobImagePool::initialize();
    MobImage<float> slice = image.slice(0);
    // A single plane is enough, since no counts are needed for a sum.
    MobImage<float> step1 = pooledHost<float>(image.mHeight, 1, 1, image.mChannels, image.mUndefinedValue);
    MobImageJobs::perRow(image.mHeight,
                         [&](unsigned int y) { return new MobImageSummerWorker<float>(slice, step1, y); });
    MobImage<float> step2 = pooledHost<float>(1, 1, 1, image.mChannels, image.mUndefinedValue);
    MobImageJobs::perRow(1, [&](unsigned int y) { return new MobImageSummerWorker<float>(step1, step2, y); });
    return step2.mData[0];
}

// ---- Device forms ----

namespace {

// Device counterpart of the per-row workers, with one thread handling a whole row. Only the first
// column of threads in the first column of blocks works: with blocks 16 high, thread y = 3 of
// block 2 takes row 2 * 16 + 3 = 35. Threads beyond the last row, or beyond the width of the
// output strip, return at once.
template <class T>
void rowReduction(const Device::BlockContext& b, const MobDeviceImage<T>& source, const MobDeviceImage<T>& out,
                  bool withCount)
{
    b.threads([&](const Device::Dim3& t) {
        const unsigned int y = b.blockIdx.y * b.blockDim.y + t.y;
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
            out.pixel(y, 0, 0)[c] = sum;
            // The counts go to a second plane, which the sum neither asks for nor allocates.
            if (withCount && out.mSlices > 1)
                out.pixel(y, 0, 1)[c] = static_cast<T>(count);
        }
    });
}

// Runs on a single thread of the first block, as the strip has just one row to add up; the
// weighting by counts is that of the host's second step.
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
            result.pixel(0, 0, 0)[c] = total > T(0) ? sum / total : sum;
            result.pixel(0, 0, 1)[c] = total;
        }
    });
}

// Handles one plane. Each source pixel goes to its own mirrored place, (x, y) to (y, x), so
// threads never write the same pixel.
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

// Gives one mean per channel. The total counts stay in plane 1 of the pooled result, and only
// plane 0 is handed back.
template <class T>
MobDeviceImage<T> MobImageMeaner::compute(MobDeviceImage<T> source)
{
    MobImagePool::initialize();
    MobDeviceImage<T> partial =
        pooledDevice<T>(source.mHeight, 1, 2, source.mChannels, source.mUndefinedValue, false, false);
    MobDeviceImage<T> result = pooledDevice<T>(1, 1, 2, source.mChannels, source.mUndefinedValue, false, false);
    if (partial.empty() || result.empty() || source.empty())
        return result;
    const Dim3 block = MobCuda::blockSize(MobCuda::currentDevice(), 1024, 1024);
    // One block across suffices because rowReduction uses only the first thread column; the blocks
    // down cover the rows.
    MobCuda::launchAndSynchronize("MeanerStep1Kernel", Dim3(1, MobCuda::gridExtent(source.mHeight, block.y), 1), block,
                                  0, [&](const Device::BlockContext& b) { rowReduction<T>(b, source, partial, true); });
    MobCuda::launchAndSynchronize("MeanerStep2Kernel", Dim3(1, 1, 1), block, 0,
                                  [&](const Device::BlockContext& b) { MeanerStep2Kernel<T>(b, partial, result); });
    return result.slice(0);
}

// Gives one sum per channel.
template <class T>
MobDeviceImage<T> MobImageSummer::compute(MobDeviceImage<T> source)
{
    MobImagePool::initialize();
    MobDeviceImage<T> partial =
        pooledDevice<T>(source.mHeight, 1, 1, source.mChannels, source.mUndefinedValue, false, false);
    MobDeviceImage<T> result = pooledDevice<T>(1, 1, 1, source.mChannels, source.mUndefinedValue, false, false);
    if (partial.empty() || result.empty() || source.empty())
        return result;
    const Dim3 block = MobCuda::blockSize(MobCuda::currentDevice(), 1024, 1024);
    MobCuda::launchAndSynchronize("SummerKernel", Dim3(1, MobCuda::gridExtent(source.mHeight, block.y), 1), block, 0,
                                  [&](const Device::BlockContext& b) { rowReduction<T>(b, source, partial, false); });
    // The strip is now the source, of height 1, so its row 0 lands in pixel 0 of the result.
    MobCuda::launchAndSynchronize("SummerKernel", Dim3(1, 1, 1), block, 0,
                                  [&](const Device::BlockContext& b) { rowReduction<T>(b, partial, result, false); });
    return result;
}

template <class T>
MobDeviceImage<T> MobImageTransposer::compute(MobDeviceImage<T> source)
{
    MobImagePool::initialize();
    // Width and height swap places, while slices and channels keep their order.
    MobDeviceImage<T> result = pooledDevice<T>(source.mHeight, source.mWidth, source.mSlices, source.mChannels,
                                               source.mUndefinedValue, false, true);
    if (result.empty() || source.empty())
        return result;
    const Dim3 block = MobCuda::blockSize(MobCuda::currentDevice(), 1024, 1024);
    const Dim3 grid = MobCuda::gridSize(source.mWidth, source.mHeight, block);
    // The kernel sees one plane at a time, so every slice gets its own launch over the same grid,
    // laid out on the source's size.
    for (unsigned int i = 0; i < source.mSlices; ++i) {
        const MobDeviceImage<T> s = source.slice(i), d = result.slice(i);
        MobCuda::launchAndSynchronize("TransposerKernel", grid, block, 0,
                                      [&](const Device::BlockContext& b) { TransposerKernel<T>(b, s, d); });
    }
    return result;
}

// The device templates are built for float and double, unlike the host workers, which exist for
// float only.
template MobDeviceImage<float> MobImageMeaner::compute(MobDeviceImage<float>);
template MobDeviceImage<double> MobImageMeaner::compute(MobDeviceImage<double>);
template MobDeviceImage<float> MobImageSummer::compute(MobDeviceImage<float>);
template MobDeviceImage<double> MobImageSummer::compute(MobDeviceImage<double>);
template MobDeviceImage<float> MobImageTransposer::compute(MobDeviceImage<float>);
template MobDeviceImage<double> MobImageTransposer::compute(MobDeviceImage<double>);

// Copies back just the first float, the value of channel 0; an empty result leaves 0.
float MobImageMathUtils::mean(MobDeviceImage<float> image)
{
    VESK_ASSERT(image.mSlices == 1, "image must have only one slice!");
    MobDeviceImage<float> r = MobImageMeaner::compute(image);
    float v = 0.0f;
    if (!r.empty())
        MobCuda::copyDeviceToHostChecked(&v, r.mData, sizeof(float));
    return v;
}

float MobImageMathUtils::sum(MobDeviceImage<float> image)
{
    VESK_ASSERT(image.mSlices == 1, "image must have only one slice!");
    MobDeviceImage<float> r = MobImageSummer::compute(image);
    float v = 0.0f;
    if (!r.empty())
        MobCuda::copyDeviceToHostChecked(&v, r.mData, sizeof(float));
    return v;
}

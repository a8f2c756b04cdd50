/*
 * Computes windowed means and variances, whole-image means and sums, edge-clamped convolutions and
 * per-pixel ZNCC results for float images on the CPU. The main entry points share one pattern:
 * check the input, take output and scratch images from MobImagePool, then give rows() one worker
 * per image row. A worker writes only its own row, or its own element of a scratch row, so the
 * jobs of one batch need no locks among themselves. Batches do depend on each other, because a
 * later one reads what an earlier one left in shared images. Where planes travel in containers,
 * the slot number decides what a plane means.
 */
#include "MobCuda/MobImagePool.h"
#include "photoconsistency/source/photoconsistency/MobImageConvolverEx.h"
#include "photoconsistency/source/photoconsistency/MobImageMathUtils.h"
#include "photoconsistency/source/photoconsistency/MobImageMeanCalculatorEx.h"
#include "photoconsistency/source/photoconsistency/MobImageZNCCBuilder.h"

#include <vector>

namespace {

// MobImagePool::initialize() has to come before the first request; the entry points below call it
// once their empty-input checks have passed.
template <class T>
MobImage<T> pooledHost(unsigned int w, unsigned int h, unsigned int s, unsigned int c, T undefined)
{
    return MobImagePool::acquireHostImage(MobImageRequest<T>(w, h, s, c, undefined, false, false), "");
}

template <class T>
MobImageContainer<T> pooledHostContainer(unsigned int w, unsigned int h, unsigned int count)
{
    return MobImagePool::acquireHostImageContainer(MobImageRequest<T>(w, h, count, 1, static_cast<T>(-1), false, false),
                                                   "");
}

// make(y) allocates the worker for row y, and the raw pointers are handed over to run(), after
// which nothing here touches them. Callers start the next batch or return as soon as this function
// does, so they rely on run() coming back only when the last job has finished.
template <class Make>
void rows(unsigned int height, Make make)
{
    std::vector<VeskCore::WorkerThread*> jobs;
    jobs.reserve(height);
    for (unsigned int y = 0; y < height; ++y)
        jobs.push_back(make(y));
    MobImageJobs::run(jobs);
}

} // namespace

// ---- Local mean and variance ----

template <class T>
void MeanCalculatorRowsWorkerEx<T>::run()
{
    // h is half the window, so mWindow 5 gives h = 2. This is the horizontal half of a sum split
    // into two passes: a 5 by 5 window then costs about 10 reads per pixel instead of 25.
    const unsigned int w = mImages.mWidth, h = mWindow / 2;
    const T* in = mImages.mPointers[0] + static_cast<std::size_t>(w) * mRow;
    T* partial = mImages.mPointers[1] + static_cast<std::size_t>(w) * mRow;
    int* count = mCounts.mPointers[0] + static_cast<std::size_t>(w) * mRow;
    const T u = mImages.mUndefined[0];
    for (unsigned int x = 0; x < w; ++x) {
        float s;
        int n;
        bool inside;
        MeanVarianceRules::rowSums([in](unsigned int k) { return in[k]; }, x, w, h, u, false, s, n, inside);
        partial[x] = inside ? s : mImages.mUndefined[1];
        count[x] = n;
    }
}

// Overwrites slot 1, so it may start only after the mean column pass has read the plain sums
// there. The count n is dropped, because the counts left by the mean row pass belong to the same
// pixels and are used again.
template <class T>
void VarianceCalculatorRowsWorkerEx<T>::run()
{
    const unsigned int w = this->mImages.mWidth, h = this->mWindow / 2;
    const T* in = this->mImages.mPointers[0] + static_cast<std::size_t>(w) * this->mRow;
    T* partial = this->mImages.mPointers[1] + static_cast<std::size_t>(w) * this->mRow;
    const T u = this->mImages.mUndefined[0];
    for (unsigned int x = 0; x < w; ++x) {
        float s;
        int n;
        bool inside;
        // The true flag is the difference from the mean pass: the column pass subtracts the
        // squared mean from the averages of these values, so they have to be sums of squares.
        MeanVarianceRules::rowSums([in](unsigned int k) { return in[k]; }, x, w, h, u, true, s, n, inside);
        partial[x] = inside ? s : this->mImages.mUndefined[1];
    }
}

// Adds up the row sums of the 2h + 1 rows around row y, so the row pass must be complete for the
// neighbouring rows too, not just for this one.
template <class T>
void MeanCalculatorColsWorkerEx<T>::run()
{
    const auto& c = this->mImages;
    const unsigned int w = c.mWidth, hgt = c.mHeight, h = this->mWindow / 2, y = this->mRow;
    T* mean = c.mPointers[2] + static_cast<std::size_t>(w) * y;
    for (unsigned int x = 0; x < w; ++x) {
        // Adding h to x instead of subtracting it from w keeps the unsigned test right when the
        // window is wider than the image. With w = 10 and h = 2 the columns 2 to 7 get a mean. The
        // test y < h also keeps y - h below from wrapping.
        if (x < h || y < h || x + h >= w || y + h >= hgt) {
            mean[x] = c.mUndefined[2];
            continue;
        }
        float s = 0.0f;
        int n = 0;
        for (unsigned int k = y - h; k <= y + h; ++k) {
            s += c.mPointers[1][x + static_cast<std::size_t>(w) * k];
            n += this->mCounts.mPointers[0][x + static_cast<std::size_t>(w) * k];
        }
        // Dividing by the count and not by the window area keeps undefined pixels from pulling the
        // mean towards zero. A window without a defined pixel has n = 0 and gets the undefined
        // value instead of a division by zero.
        mean[x] = n > 0 ? s / static_cast<float>(static_cast<unsigned int>(n)) : c.mUndefined[2];
    }
}

template <class T>
void VarianceCalculatorColsWorkerEx<T>::run()
{
    const auto& c = this->mImages;
    const unsigned int w = c.mWidth, hgt = c.mHeight, h = this->mWindow / 2, y = this->mRow;
    const T* mean = c.mPointers[2] + static_cast<std::size_t>(w) * y;
    T* variance = c.mPointers[3] + static_cast<std::size_t>(w) * y;
    for (unsigned int x = 0; x < w; ++x) {
        if (x < h || y < h || x + h >= w || y + h >= hgt) {
            variance[x] = c.mUndefined[3];
            continue;
        }
        float s = 0.0f;
        int n = 0;
        for (unsigned int k = y - h; k <= y + h; ++k) {
            s += c.mPointers[1][x + static_cast<std::size_t>(w) * k];
            n += this->mCounts.mPointers[0][x + static_cast<std::size_t>(w) * k];
        }
        // Mean of the squares minus square of the mean: the pixels 1 and 3 give 10 / 2 - 2 * 2 =
        // 1. The mean column pass must have finished by now, and mean[x] is a real mean whenever n
        // > 0 because both passes test the same counts.
        variance[x] =
            n > 0 ? s / static_cast<float>(static_cast<unsigned int>(n)) - mean[x] * mean[x] : c.mUndefined[3];
    }
}

// The template bodies live in this source file, so other translation units can link only the
// instantiations named here; another pixel type needs its own lines.
template class MeanCalculatorRowsWorkerEx<float>;
template class MeanCalculatorColsWorkerEx<float>;
template class VarianceCalculatorRowsWorkerEx<float>;
template class VarianceCalculatorColsWorkerEx<float>;

MobImage<float> MobImageMeanCalculatorEx::compute(MobImage<float> image, unsigned int window, bool withVariance)
{
    const unsigned int w = image.mWidth, h = image.mHeight;
    VeskCore::Assert(w != 0 && h != 0 && image.mChannels == 1 && image.mDepth == 1, __FILE__, __LINE__,
                     "input image should be a grayscale image!");
    if (w == 0 || h == 0 || !image.mData)
        return MobImage<float>();
    MobImagePool::initialize();
    const unsigned int a = effectiveWindow(window);
    // Slice 0 receives the mean and, when asked for, slice 1 the variance. The output is requested
    // with the input's undefined value, so the same marker applies to both images.
    MobImage<float> output = pooledHost<float>(w, h, withVariance ? 2 : 1, 1, image.mUndefinedValue);
    MobImage<float> partial = pooledHost<float>(w, h, 1, 1, image.mUndefinedValue);
    MobImage<int> counts = pooledHost<int>(w, h, 1, 1, 0);
    MobImageContainer<float> s = pooledHostContainer<float>(w, h, 4);
    MobImageContainer<int> e = pooledHostContainer<int>(w, h, 1);
    // The workers find their planes by slot: 0 input, 1 row sums, 2 mean, 3 variance. Without
    // variance, slot 3 repeats the mean slice just to fill the container, and no worker that
    // writes it is started.
    s.set(image.slice(0), partial, output.slice(0), withVariance ? output.slice(1) : output.slice(0));
    e.set(counts);
    rows(h, [&](unsigned int y) { return new MeanCalculatorRowsWorkerEx<float>(s, e, a, y); });
    rows(h, [&](unsigned int y) { return new MeanCalculatorColsWorkerEx<float>(s, e, a, y); });
    if (withVariance) {
        rows(h, [&](unsigned int y) { return new VarianceCalculatorRowsWorkerEx<float>(s, e, a, y); });
        rows(h, [&](unsigned int y) { return new VarianceCalculatorColsWorkerEx<float>(s, e, a, y); });
    }
    return output;
}

// ---- Whole-image mean and sum ----

template <class T>
void MobImageMeanerStep1Worker<T>::run()
{
    // Reduces row mRow to one element per channel, stored at x = mRow: the sum in slice 0 and the
    // number of defined pixels in slice 1. An entirely undefined row leaves 0 in both.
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

// Adds up the sums and counts before the single division, so rows weigh by their defined pixels.
// Rows (1, 3) and (5, undefined) give sums 4 and 5 and counts 2 and 1, hence 9 / 3 = 3, where
// averaging the row means would give 3.5.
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
        mOutput.mData[mOutput.index(0, 0, 0, c)] = total > T(0) ? sum / total : sum;
        mOutput.mData[mOutput.index(0, 0, 1, c)] = total;
    }
}

// Serves both stages of sum(): first it turns each image row into one element, then the row of
// those elements into a single value. This works because the output runs along x, which makes it a
// valid input row for the second stage.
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

template class MobImageMeanerStep1Worker<float>;
template class MobImageMeanerStep2Worker<float>;
template class MobImageSummerWorker<float>;

float MobImageMathUtils::mean(MobImage<float> image)
{
    VeskCore::Assert(image.mDepth == 1, __FILE__, __LINE__, "image must have only one slice!");
    if (!image.mData || image.mWidth == 0 || image.mHeight == 0 || image.mChannels == 0 || image.mDepth == 0)
        return 0.0f;
    MobImagePool::initialize();
    MobImage<float> slice = image.slice(0);
    MobImage<float> step1 = pooledHost<float>(image.mHeight, 1, 2, image.mChannels, image.mUndefinedValue);
    rows(image.mHeight, [&](unsigned int y) { return new MobImageMeanerStep1Worker<float>(slice, step1, y); });
    MobImage<float> step2 = pooledHost<float>(1, 1, 2, image.mChannels, image.mUndefinedValue);
    rows(1, [&](unsigned int y) { return new MobImageMeanerStep2Worker<float>(step1, step2, y); });
    // Channels are reduced separately, but only the first element, the mean of channel 0, is
    // returned. An image without a defined pixel gives 0.
    return step2.mData[0];
}

float MobImageMathUtils::sum(MobImage<float> image)
{
    VeskCore::Assert(image.mDepth == 1, __FILE__, __LINE__, "image must have only one slice!");
    if (!image.mData || image.mWidth == 0 || image.mHeight == 0 || image.mChannels == 0 || image.mDepth == 0)
        return 0.0f;
    MobImagePool::initialize();
    MobImage<float> slice = image.slice(0);
    MobImage<float> step1 = pooledHost<float>(image.mHeight, 1, 1, image.mChannels, image.mUndefinedValue);
    rows(image.mHeight, [&](unsigned int y) { return new MobImageSummerWorker<float>(slice, step1, y); });
    MobImage<float> step2 = pooledHost<float>(1, 1, 1, image.mChannels, image.mUndefinedValue);
    rows(1, [&](unsigned int y) { return new MobImageSummerWorker<float>(step1, step2, y); });
    return step2.mData[0];
}

// ---- Plain convolution ----

template <class T>
void MobImageConvolverWorkerEx<T>::run()
{
    // Signed sizes are needed because the positions below can be negative before they are clamped.
    const int w = static_cast<int>(mInput.mWidth), h = static_cast<int>(mInput.mHeight);
    const unsigned int kw = mKernel.mWidth, kh = mKernel.mHeight, nc = mInput.mChannels;
    for (int x = 0; x < w; ++x)
        for (unsigned int c = 0; c < nc; ++c) {
            T sum = T(0);
            for (unsigned int e = 0; e < kh; ++e) {
                // The kernel is centred on element kh / 2 and applied without mirroring. Positions
                // outside the image repeat the nearest edge pixel, so the output keeps the input's
                // size: with kw = 3 at x = 0 the columns -1, 0 and 1 read 0, 0 and 1.
                int yy = static_cast<int>(mRow) + static_cast<int>(e) - static_cast<int>(kh / 2);
                yy = yy < 0 ? 0 : (yy > h - 1 ? h - 1 : yy);
                for (unsigned int k = 0; k < kw; ++k) {
                    int xx = x + static_cast<int>(k) - static_cast<int>(kw / 2);
                    xx = xx < 0 ? 0 : (xx > w - 1 ? w - 1 : xx);
                    sum += mInput.mData[mInput.index(xx, yy, 0, c)] * mKernel.mData[mKernel.index(k, e, 0, 0)];
                }
            }
            mOutput.mData[mOutput.index(x, mRow, 0, c)] = sum;
        }
}

template class MobImageConvolverWorkerEx<float>;

MobImage<float> MobImageConvolverEx::convolve(MobImage<float> image, MobImage<float> kernel)
{
    if (!image.mData || image.elementCount() == 0)
        return MobImage<float>();
    MobImagePool::initialize();
    MobImage<float> output =
        pooledHost<float>(image.mWidth, image.mHeight, image.mDepth, image.mChannels, image.mUndefinedValue);
    if (!kernel.mData)
        return output;
    // Each slice is filtered on its own, in its own batch; slice 0, channel 0 of the kernel serves
    // all slices and channels.
    for (unsigned int z = 0; z < image.mDepth; ++z) {
        MobImage<float> in = image.slice(z), out = output.slice(z);
        rows(image.mHeight, [&](unsigned int y) { return new MobImageConvolverWorkerEx<float>(in, out, kernel, y); });
    }
    return output;
}

// ---- ZNCC ----

template <class T>
void MobImageZNCCBuilderWorker<T>::run()
{
    // Slots 0 to 2 of mX and mY hold image, mean and variance. In mOutput slot 0 is an input,
    // meanXY, and only slots 1 to 3 are written.
    const unsigned int w = mX.mWidth;
    const std::size_t base = static_cast<std::size_t>(w) * mRow;
    for (unsigned int x = 0; x < w; ++x) {
        const std::size_t i = base + x;
        float rho, gradient, cost;
        // When pixel() returns false, all three planes get their undefined values together, so no
        // pixel ends up with only some of its results.
        if (ZNCCRules::pixel(mX.mPointers[0][i], mX.mPointers[1][i], mX.mPointers[2][i], mY.mPointers[0][i],
                             mY.mPointers[1][i], mY.mPointers[2][i], mOutput.mPointers[0][i], mOutput.mUndefined[0],
                             mMinimumVariance, mMaximumCost, rho, gradient, cost)) {
            mOutput.mPointers[1][i] = rho;
            mOutput.mPointers[2][i] = gradient;
            mOutput.mPointers[3][i] = cost;
        } else {
            mOutput.mPointers[1][i] = mOutput.mUndefined[1];
            mOutput.mPointers[2][i] = mOutput.mUndefined[2];
            mOutput.mPointers[3][i] = mOutput.mUndefined[3];
        }
    }
}

template class MobImageZNCCBuilderWorker<float>;

MobImage<float> MobImageZNCCBuilder::build(MobImage<float> x, MobImage<float> meanX, MobImage<float> varianceX,
                                           MobImage<float> y, MobImage<float> meanY, MobImage<float> varianceY,
                                           MobImage<float> meanXY, float minimumVariance, float maximumCost)
{
    // The worker applies one row offset, computed from the width of x, to all seven planes, so
    // equal sizes and a single channel are a precondition.
    const MobImage<float>* all[7] = {&x, &meanX, &varianceX, &y, &meanY, &varianceY, &meanXY};
    for (const MobImage<float>* i : all)
        VeskCore::Assert(i->mWidth == x.mWidth && i->mHeight == x.mHeight && i->mDepth == 1 && i->mChannels == 1,
                         __FILE__, __LINE__, "input images should have the same size and only one channel!");
    const unsigned int w = x.mWidth, h = x.mHeight;
    if (w == 0 || h == 0)
        return MobImage<float>();
    MobImagePool::initialize();
    MobImage<float> output = pooledHost<float>(w, h, 3, 1, 1e20f);
    MobImageContainer<float> cx = pooledHostContainer<float>(w, h, 3);
    MobImageContainer<float> cy = pooledHostContainer<float>(w, h, 3);
    MobImageContainer<float> co = pooledHostContainer<float>(w, h, 4);
    // Images of another size are refused here ("invalid image container").
    cx.set(x, meanX, varianceX);
    cy.set(y, meanY, varianceY);
    // Slots 1, 2 and 3 become slices 0, 1 and 2 of the result: rho, gradient and cost. totalCost()
    // depends on this order.
    co.set(meanXY, output.slice(0), output.slice(1), output.slice(2));
    rows(h, [&](unsigned int row) {
        return new MobImageZNCCBuilderWorker<float>(cx, cy, co, minimumVariance, maximumCost, row);
    });
    return output;
}

// Expects the three-slice result of build(), whose slice 2 is the cost; any other depth gives 0.
// sum() leaves undefined pixels out, so pixels without a result add nothing.
float MobImageZNCCBuilder::totalCost(MobImage<float> image)
{
    if (image.mDepth != 3)
        return 0.0f;
    const float s = MobImageMathUtils::sum(image.slice(2));
    return s == image.mUndefinedValue ? 0.0f : s;
}

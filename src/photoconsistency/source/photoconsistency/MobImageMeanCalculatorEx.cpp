/*
 * Computes the mean, and on request the variance, of the defined samples around each pixel,
 * splitting the square window into sums along rows and then along columns. The host compute rounds
 * the window, takes pooled images and runs one worker per row for each pass: row sums, mean, row
 * sums of squares, variance. The passes share one partial image and one count image, so each needs
 * the pass before it to be complete. The device overload hands its image to MobCuda instead.
 */
#include "photoconsistency/MobImageMeanCalculatorEx.h"

#include "photoconsistency/MobCudaPhotoconsistency.h"
#include "photoconsistency/internal/PhotoconsistencyImages.h"
#include "VeskCore/Assert.h"

using namespace PhotoconsistencyInternal;

template <class T>
void MeanCalculatorRowsWorkerEx<T>::run()
{
    const unsigned int w = mImages.mWidth, h = mWindow / 2;
    const T* in = mImages.mPointers[0] + static_cast<std::size_t>(w) * mRow;
    T* partial = mImages.mPointers[1] + static_cast<std::size_t>(w) * mRow;
    int* count = mCounts.mPointers[0] + static_cast<std::size_t>(w) * mRow;
    const T u = mImages.mUndefined[0];
    for (unsigned int x = this->mX0, e = this->end(); x < e; ++x) {
        float s;
        int n;
        bool inside;
        // Sums along this row only. With w = 10 and a window of 5, h is 2 and columns 2 to 7 are
        // inside; the others get a count of 0 and the undefined partial value.
        MeanVarianceRules::rowSums([in](unsigned int k) { return in[k]; }, x, w, h, u, false, s, n, inside);
        partial[x] = inside ? s : mImages.mUndefined[1];
        count[x] = n;
    }
}

template <class T>
void VarianceCalculatorRowsWorkerEx<T>::run()
{
    const unsigned int w = this->mImages.mWidth, h = this->mWindow / 2;
    const T* in = this->mImages.mPointers[0] + static_cast<std::size_t>(w) * this->mRow;
    T* partial = this->mImages.mPointers[1] + static_cast<std::size_t>(w) * this->mRow;
    const T u = this->mImages.mUndefined[0];
    for (unsigned int x = this->mX0, e = this->end(); x < e; ++x) {
        float s;
        int n;
        bool inside;
        // The count n is dropped here: squaring does not change which samples are defined, so the
        // counts stored by the mean's row pass still hold.
        MeanVarianceRules::rowSums([in](unsigned int k) { return in[k]; }, x, w, h, u, true, s, n, inside);
        partial[x] = inside ? s : this->mImages.mUndefined[1];
    }
}

template <class T>
void MeanCalculatorColsWorkerEx<T>::run()
{
    const auto& c = this->mImages;
    const unsigned int w = c.mWidth, hgt = c.mHeight, h = this->mWindow / 2, y = this->mRow;
    T* mean = c.mPointers[2] + static_cast<std::size_t>(w) * y;
    for (unsigned int x = this->mX0, e = this->end(); x < e; ++x) {
        // This must come before y - h is formed below, because the unsigned difference would wrap
        // in the first h rows. It also skips the columns whose partial sum is the undefined value,
        // so that value never enters a sum.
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
        // Dividing by the count of defined samples, not by the window's area, keeps gaps from
        // pulling the mean down. A count of 0 gives the undefined value instead of a division by
        // zero.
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
    for (unsigned int x = this->mX0, e = this->end(); x < e; ++x) {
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
        // Mean of the squares minus the square of the mean, divided by n and not n - 1. Defined
        // samples 1, 2, 3 have mean 2 and squares summing to 14, so the result is 14 / 3 - 4,
        // about 0.67.
        variance[x] =
            n > 0 ? s / static_cast<float>(static_cast<unsigned int>(n)) - mean[x] * mean[x] : c.mUndefined[3];
    }
}

// The run bodies are defined in this source file, so a worker for another element type needs its
// own line here to link.
template class MeanCalculatorRowsWorkerEx<float>;
template class MeanCalculatorColsWorkerEx<float>;
template class VarianceCalculatorRowsWorkerEx<float>;
template class VarianceCalculatorColsWorkerEx<float>;

MobImage<float> MobImageMeanCalculatorEx::compute(MobImage<float> image, unsigned int window, bool withVariance)
{
    return compute(image, window, withVariance, PixelRegion::whole(image.mWidth, image.mHeight));
}

MobImage<float> MobImageMeanCalculatorEx::compute(MobImage<float> image, unsigned int window, bool withVariance,
                                                  const PixelRegion& region)
{
    const unsigned int w = image.mWidth, h = image.mHeight;
    VESK_ASSERT(w != 0 && h != 0 && image.mChannels == 1 && image.mDepth == 1,
                "input image should be a grayscale image!");
    if (w == 0 || h == 0 || !image.mData)
        return MobImage<float>();
    MobImagePool::initialize();
    const unsigned int a = effectiveWindow(window);
    MobImage<float> output = pooledHost<float>(w, h, withVariance ? 2 : 1, 1, image.mUndefinedValue);
    MobImage<float> partial = pooledHost<float>(w, h, 1, 1, image.mUndefinedValue);
    MobImage<int> counts = pooledHost<int>(w, h, 1, 1, 0);
    MobImageContainer<float> s = pooledHostContainer<float>(w, h, 4);
    MobImageContainer<int> e = pooledHostContainer<int>(w, h, 1);
    // The workers find their images by slot: input, partial sums, mean, variance. Without variance
    // the mean slice fills slot 3 as well, which is harmless as the variance passes are then not
    // run.
    s.set(image.slice(0), partial, output.slice(0), withVariance ? output.slice(1) : output.slice(0));
    e.set(counts);
    // The column pass reads the row pass's sums half a window above and
    // below its rows.
    const PixelRegion c = region.within(w, h);
    // Only rows grow, since the row pass reads its sideways neighbours straight from the input.
    // With a = 5, output row 10 needs the partial sums of rows 8 to 12.
    const PixelRegion r = c.grownRows(a / 2, w, h);
    MobImageJobs::perRow(r.height(), [&](unsigned int y) {
        return new MeanCalculatorRowsWorkerEx<float>(s, e, a, r.y0 + y, r.x0, r.x1);
    });
    MobImageJobs::perRow(c.height(), [&](unsigned int y) {
        return new MeanCalculatorColsWorkerEx<float>(s, e, a, c.y0 + y, c.x0, c.x1);
    });
    // These passes overwrite the partial sums with sums of squares, so they can start only after
    // the mean's column pass. The last one also reads the finished mean.
    if (withVariance) {
        MobImageJobs::perRow(r.height(), [&](unsigned int y) {
            return new VarianceCalculatorRowsWorkerEx<float>(s, e, a, r.y0 + y, r.x0, r.x1);
        });
        MobImageJobs::perRow(c.height(), [&](unsigned int y) {
            return new VarianceCalculatorColsWorkerEx<float>(s, e, a, c.y0 + y, c.x0, c.x1);
        });
    }
    return output;
}

MobDeviceImage<float> MobImageMeanCalculatorEx::compute(MobDeviceImage<float> image, unsigned int window,
                                                        bool withVariance)
{
    VESK_ASSERT(image.mWidth != 0 && image.mHeight != 0 && image.mSlices == 1 && image.mChannels == 1,
                "input image should be a grayscale image!");
    return MobCuda::calculateMeanVarianceEx(image, window, withVariance);
}

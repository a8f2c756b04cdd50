#pragma once
// Local mean and variance over a square window, by a row pass into partial
// sums and a column pass. Undefined input values are left out: the window's
// defined samples are averaged, and a window without any gives the
// undefined value, as does a window that leaves the image.
#include "MobCuda/MobImage.h"
#include "MobCuda/MobImageContainer.h"
#include "MobCuda/MobImageJobs.h"
#include "photoconsistency/PixelRegion.h"

template <class T>
class MobDeviceImage;

// The four passes share one shape: the float container holds the input,
// the partial sums, the mean and the variance; the int container the
// partial counts of defined samples.
template <class T>
class MeanCalculatorRowsWorkerEx : public VeskCore::WorkerThread {
public:
    MeanCalculatorRowsWorkerEx(const MobImageContainer<T>& images, const MobImageContainer<int>& counts,
                               unsigned int window, unsigned int row, unsigned int x0 = 0, unsigned int x1 = ~0u)
        : mImages(images), mCounts(counts), mWindow(window), mRow(row), mX0(x0), mX1(x1)
    {
    }
    void run() override;

protected:
    MobImageContainer<T> mImages;
    MobImageContainer<int> mCounts;
    unsigned int mWindow;
    unsigned int mRow;
    unsigned int mX0, mX1; // columns x0 to x1 of the row
    unsigned int end() const { return mX1 < mImages.mWidth ? mX1 : mImages.mWidth; }
};

template <class T>
class MeanCalculatorColsWorkerEx : public MeanCalculatorRowsWorkerEx<T> {
public:
    using MeanCalculatorRowsWorkerEx<T>::MeanCalculatorRowsWorkerEx;
    void run() override;
};

template <class T>
class VarianceCalculatorRowsWorkerEx : public MeanCalculatorRowsWorkerEx<T> {
public:
    using MeanCalculatorRowsWorkerEx<T>::MeanCalculatorRowsWorkerEx;
    void run() override;
};

template <class T>
class VarianceCalculatorColsWorkerEx : public MeanCalculatorRowsWorkerEx<T> {
public:
    using MeanCalculatorRowsWorkerEx<T>::MeanCalculatorRowsWorkerEx;
    void run() override;
};

class MobImageMeanCalculatorEx {
public:
    // W x H, 2 slices (mean, variance) or 1 (mean), from the image pool.
    static MobImage<float> compute(MobImage<float> image, unsigned int window, bool withVariance);
    // The same within the region only; the image is read within the region
    // grown by half the window.
    static MobImage<float> compute(MobImage<float> image, unsigned int window, bool withVariance,
                                   const PixelRegion& region);
    static MobDeviceImage<float> compute(MobDeviceImage<float> image, unsigned int window, bool withVariance);
    // The window actually used: at least 3, odd.
    static unsigned int effectiveWindow(unsigned int window)
    {
        unsigned int a = window < 3 ? 3 : window;
        return a % 2 == 0 ? a + 1 : a;
    }
};

// Per-pixel rules shared by the CPU workers and the device kernels.
namespace MeanVarianceRules {

// Row pass at (x, y): sum (of squares) and count of the defined samples.
template <class Get>
inline void rowSums(Get input, unsigned int x, unsigned int width, unsigned int h, float undefined, bool squares,
                    float& sum, int& count, bool& inside)
{
    sum = 0.0f;
    count = 0;
    inside = x >= h && x + h < width;
    if (!inside)
        return;
    for (unsigned int k = x - h; k <= x + h; ++k) {
        const float v = input(k);
        if (v == undefined)
            continue;
        sum += squares ? v * v : v;
        ++count;
    }
}

} // namespace MeanVarianceRules

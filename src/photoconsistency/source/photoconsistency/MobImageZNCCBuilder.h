#pragma once
// Zero-mean normalised cross-correlation of two images from their local
// means and variances and the local mean of their product, with the
// derivative term and the weighted cost (slices 0, 1, 2; undefined 1e20).
#include <cmath>

#include "MobCuda/MobImage.h"
#include "MobCuda/MobImageContainer.h"
#include "MobCuda/MobImageJobs.h"
#include "photoconsistency/PixelRegion.h"

template <class T>
class MobDeviceImage;

template <class T>
class MobImageZNCCBuilderWorker : public VeskCore::WorkerThread {
public:
    MobImageZNCCBuilderWorker(const MobImageContainer<T>& x, const MobImageContainer<T>& y,
                              const MobImageContainer<T>& output, T minimumVariance, T maximumCost, unsigned int row,
                              unsigned int x0 = 0, unsigned int x1 = ~0u)
        : mX(x), mY(y), mOutput(output), mMinimumVariance(minimumVariance), mMaximumCost(maximumCost), mRow(row),
          mX0(x0), mX1(x1)
    {
    }
    void run() override;

private:
    MobImageContainer<T> mX, mY, mOutput;
    T mMinimumVariance, mMaximumCost;
    unsigned int mRow, mX0, mX1; // columns x0 to x1 of the row
};

class MobImageZNCCBuilder {
public:
    static MobImage<float> build(MobImage<float> x, MobImage<float> meanX, MobImage<float> varianceX,
                                 MobImage<float> y, MobImage<float> meanY, MobImage<float> varianceY,
                                 MobImage<float> meanXY, float minimumVariance, float maximumCost);
    // The same within the region only.
    static MobImage<float> build(MobImage<float> x, MobImage<float> meanX, MobImage<float> varianceX,
                                 MobImage<float> y, MobImage<float> meanY, MobImage<float> varianceY,
                                 MobImage<float> meanXY, float minimumVariance, float maximumCost,
                                 const PixelRegion& region);
    static MobDeviceImage<float> build(MobDeviceImage<float> x, MobDeviceImage<float> meanX,
                                       MobDeviceImage<float> varianceX, MobDeviceImage<float> y,
                                       MobDeviceImage<float> meanY, MobDeviceImage<float> varianceY,
                                       MobDeviceImage<float> meanXY, float minimumVariance, float maximumCost);
    // The same of x against y within the region, where y's local mean and
    // variance and the local mean of the product (x times y where both are
    // defined, x elsewhere) over the window are those MobImageMeanCalculatorEx
    // gives for y and for that product, computed here without them; x and y
    // are read within the region grown by half the window.
    static MobImage<float> buildWithStatistics(MobImage<float> x, MobImage<float> meanX, MobImage<float> varianceX,
                                               MobImage<float> y, unsigned int window, float minimumVariance,
                                               float maximumCost, const PixelRegion& region);
    static float totalCost(MobImage<float> image);
    // The sum of the defined costs within the region, row by row.
    static float totalCost(MobImage<float> image, const PixelRegion& region);
};

namespace ZNCCRules {

// One pixel: returns false when it is invalid; otherwise the ZNCC value,
// the derivative term and the cost.
inline bool pixel(float X, float mX, float vX, float Y, float mY, float vY, float mXY, float undefinedXY,
                  float minimumVariance, float maximumCost, float& rho, float& gradient, float& cost)
{
    if (mXY == undefinedXY)
        return false;
    if (vX < minimumVariance || vY < minimumVariance)
        return false;
    const float product = vX * vY;
    const float root = std::sqrt(product);
    const float s = static_cast<float>(1.0 / static_cast<double>(root));
    rho = (mXY - mY * mX) * s;
    const float m = vX < vY ? vX : vY;
    const float w = static_cast<float>(static_cast<double>(m) / (static_cast<double>(m) + 0.0015));
    cost = (1.0f - rho) * w;
    if (cost > maximumCost)
        return false;
    const float r = rho / vY;
    gradient = (mX * s - s * X - r * mY + r * Y) * w;
    return true;
}

} // namespace ZNCCRules

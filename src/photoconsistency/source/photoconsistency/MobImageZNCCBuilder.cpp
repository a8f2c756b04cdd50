/*
 * Scores image y against image x pixel by pixel and adds the resulting costs into one number. Host
 * images take one of two paths: either all means and variances are supplied and one worker per row
 * applies ZNCCRules::pixel, or y's statistics are formed on the way by MobImageZNCCRows. Device
 * images are checked and handed to MobCuda. Both host paths give a three-slice image, whose last
 * slice totalCost reads.
 */
#include "photoconsistency/MobImageZNCCBuilder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "photoconsistency/MobCudaPhotoconsistency.h"
#include "photoconsistency/MobImageMeanCalculatorEx.h"
#include "photoconsistency/MobImageMathUtils.h"
#include "photoconsistency/MobImageZNCCRows.h"
#include "photoconsistency/internal/PhotoconsistencyImages.h"
#include "VeskCore/Assert.h"

using namespace PhotoconsistencyInternal;

// Plane order is fixed by build: mX and mY hold image, mean, variance; mOutput holds the product
// mean as an input in plane 0 and the three results in planes 1 to 3.
template <class T>
void MobImageZNCCBuilderWorker<T>::run()
{
    const unsigned int w = mX.mWidth;
    // Widened before multiplying, so the offset of a late row in a large image does not wrap at 32
    // bits.
    const std::size_t base = static_cast<std::size_t>(w) * mRow;
    // The default mX1 of ~0u ends at the width; a start at or past the end leaves the row
    // untouched.
    const unsigned int end = mX1 < w ? mX1 : w;
    for (unsigned int x = mX0; x < end; ++x) {
        const std::size_t i = base + x;
        float rho, gradient, cost;
        // With variances 0.01 and 0.04 and a covariance of 0.01, rho is 0.01 / 0.02 = 0.5, the
        // weight 0.01 / 0.0115 = 0.87 and the cost about 0.43. A maximum cost of 0.4 rejects that
        // pixel after rho and cost are set but before gradient is, so the locals may be used only
        // on true.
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

// The body of run is in this source file, so each pixel type used elsewhere needs its
// instantiation here.
template class MobImageZNCCBuilderWorker<float>;

MobImage<float> MobImageZNCCBuilder::build(MobImage<float> x, MobImage<float> meanX, MobImage<float> varianceX,
                                           MobImage<float> y, MobImage<float> meanY, MobImage<float> varianceY,
                                           MobImage<float> meanXY, float minimumVariance, float maximumCost)
{
    return build(x, meanX, varianceX, y, meanY, varianceY, meanXY, minimumVariance, maximumCost,
                 PixelRegion::whole(x.mWidth, x.mHeight));
}

MobImage<float> MobImageZNCCBuilder::build(MobImage<float> x, MobImage<float> meanX, MobImage<float> varianceX,
                                           MobImage<float> y, MobImage<float> meanY, MobImage<float> varianceY,
                                           MobImage<float> meanXY, float minimumVariance, float maximumCost,
                                           const PixelRegion& region)
{
    // x is in the list too: its size check is trivial, but its depth and channel count are tested.
    const MobImage<float>* all[7] = {&x, &meanX, &varianceX, &y, &meanY, &varianceY, &meanXY};
    for (const MobImage<float>* i : all)
        VESK_ASSERT(i->mWidth == x.mWidth && i->mHeight == x.mHeight && i->mDepth == 1 && i->mChannels == 1,
                    "input images should have the same size and only one channel!");
    const unsigned int w = x.mWidth, h = x.mHeight;
    if (w == 0 || h == 0)
        return MobImage<float>();
    MobImagePool::initialize();
    // Workers write only inside the region; pixels outside it stay as they are set up here.
    MobImage<float> output = pooledHost<float>(w, h, 3, 1, 1e20f);
    MobImageContainer<float> cx = pooledHostContainer<float>(w, h, 3);
    MobImageContainer<float> cy = pooledHostContainer<float>(w, h, 3);
    MobImageContainer<float> co = pooledHostContainer<float>(w, h, 4);
    // Images of another size are refused here ("invalid image container").
    cx.set(x, meanX, varianceX);
    cy.set(y, meanY, varianceY);
    // The results reach output through these slices, so their order here must match the planes
    // that run writes.
    co.set(meanXY, output.slice(0), output.slice(1), output.slice(2));
    const PixelRegion r = region.within(w, h);
    // Jobs count from 0 within the clipped region: for rows 10 to 14, job 0 handles image row 10
    // and job 3 row 13.
    MobImageJobs::perRow(r.height(), [&](unsigned int row) {
        return new MobImageZNCCBuilderWorker<float>(cx, cy, co, minimumVariance, maximumCost, r.y0 + row, r.x0, r.x1);
    });
    return output;
}

MobImage<float> MobImageZNCCBuilder::buildWithStatistics(MobImage<float> x, MobImage<float> meanX,
                                                         MobImage<float> varianceX, MobImage<float> y,
                                                         unsigned int window, float minimumVariance,
                                                         float maximumCost, const PixelRegion& region)
{
    const MobImage<float>* all[4] = {&x, &meanX, &varianceX, &y};
    for (const MobImage<float>* i : all)
        VESK_ASSERT(i->mWidth == x.mWidth && i->mHeight == x.mHeight && i->mDepth == 1 && i->mChannels == 1,
                    "input images should have the same size and only one channel!");
    MobImageZNCCRows rows(x, meanX, varianceX, y, window, minimumVariance, maximumCost, region);
    // All row sums must exist before scoring, since an output row reads those of half a window
    // above and below it.
    rows.sumRows(rows.sumRegion().y0, rows.sumRegion().y1);
    rows.scoreRows(rows.region().y0, rows.region().y1);
    return rows.output();
}

float MobImageZNCCBuilder::totalCost(MobImage<float> image, const PixelRegion& region)
{
    if (image.mDepth != 3 || image.mChannels != 1)
        return 0.0f;
    const PixelRegion r = region.within(image.mWidth, image.mHeight);
    const float u = image.mUndefinedValue;
    float total = 0.0f;
    for (unsigned int y = r.y0; y < r.y1; ++y) {
        // The row pointer starts at image column 0 of the cost slice, so x stays an image column.
        const float* row = image.mData + image.index(0, y, 2, 0);
        float sum = 0.0f;
        for (unsigned int x = r.x0; x < r.x1; ++x)
            if (row[x] != u)
                sum += row[x];
        // Adding row subtotals keeps small costs from being rounded away against a large running
        // total; changing the grouping can change the last digits.
        total += sum;
    }
    return total;
}

float MobImageZNCCBuilder::totalCost(MobImage<float> image)
{
    if (image.mDepth != 3)
        return 0.0f;
    const float s = MobImageMathUtils::sum(image.slice(2));
    // A sum equal to the undefined value is reported as 0, so the marker is not taken for a cost.
    return s == image.mUndefinedValue ? 0.0f : s;
}

MobDeviceImage<float> MobImageZNCCBuilder::build(MobDeviceImage<float> x, MobDeviceImage<float> meanX,
                                                 MobDeviceImage<float> varianceX, MobDeviceImage<float> y,
                                                 MobDeviceImage<float> meanY, MobDeviceImage<float> varianceY,
                                                 MobDeviceImage<float> meanXY, float minimumVariance,
                                                 float maximumCost)
{
    const MobDeviceImage<float>* all[7] = {&x, &meanX, &varianceX, &y, &meanY, &varianceY, &meanXY};
    for (const MobDeviceImage<float>* i : all)
        VESK_ASSERT(i->mWidth == x.mWidth && i->mHeight == x.mHeight && i->mSlices == 1 && i->mChannels == 1,
                    "input images should have the same size and only one channel!");
    return MobCuda::buildZNCC(x, meanX, varianceX, y, meanY, varianceY, meanXY, minimumVariance, maximumCost);
}

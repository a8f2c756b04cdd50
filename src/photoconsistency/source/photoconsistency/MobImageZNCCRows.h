#pragma once
// The ZNCC of x against y within a region, where y's local mean and
// variance and the local mean of the product (x times y where both are
// defined, x elsewhere) are formed here from window sums (the values
// MobImageMeanCalculatorEx gives), in two row-wise steps: the row sums of
// a row of y, then the ZNCC of an output row from the row sums around it.
// Rows may be taken in bands, top to bottom, as their inputs become ready
// (an output row needs the row sums of half the window above and below);
// the output is that of one pass over the region.
#include "MobCuda/MobImage.h"
#include "photoconsistency/PixelRegion.h"

class MobImageZNCCRows {
public:
    // x, meanX, varianceX and y of one size and slice; the output (ZNCC,
    // derivative term, cost; undefined 1e20) is of that size. Empty
    // output for empty or mismatched inputs.
    MobImageZNCCRows(MobImage<float> x, MobImage<float> meanX, MobImage<float> varianceX, MobImage<float> y,
                     unsigned int window, float minimumVariance, float maximumCost, const PixelRegion& region);

    // The rows of the image whose row sums the output rows need.
    const PixelRegion& sumRegion() const { return mRows; }
    // The region within the image.
    const PixelRegion& region() const { return mRegion; }
    // Half the window: the rows of row sums around an output row.
    unsigned int halfWindow() const { return mHalf; }
    // Row sums of image rows y0 to y1 (within sumRegion's rows); y must be
    // final there.
    void sumRows(unsigned int y0, unsigned int y1);
    // Output rows y0 to y1 (within the region's rows), whose row sums
    // within half the window are made.
    void scoreRows(unsigned int y0, unsigned int y1);
    const MobImage<float>& output() const { return mOutput; }
    // Rows sums and output rows may run on the threads of a parallel region
    // the calling thread starts (the same values).
    void setParallel(bool parallel) { mParallel = parallel; }
    bool parallel() const { return mParallel; }

private:
    MobImage<float> mX, mMeanX, mVarianceX, mY, mOutput;
    MobImage<float> mSums; // region width x sum rows, 3 slices: y, y squared, product
    MobImage<int> mCounts; // defined samples of y and of the product
    PixelRegion mRegion, mRows;
    unsigned int mHalf = 0;
    float mMinimumVariance, mMaximumCost;
    bool mParallel = false;
};

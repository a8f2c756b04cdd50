/*
 * Shifts and scales an image row by row, with one worker per row writing back into the pixels it
 * reads.
 */
#pragma once
// (value + offset) x factor for the defined elements, in place.

#include "MobCuda/MobImage.h"
#include "MobCuda/MobImageJobs.h"

template <class T>
class MobImageScalerWorker : public VeskCore::WorkerThread {
public:
    MobImageScalerWorker(const MobImage<T>& image, T offset, T factor, unsigned int row)
        : mImage(image), mOffset(offset), mFactor(factor), mRow(row)
    {
    }
    void run() override
    {
        const std::size_t n = static_cast<std::size_t>(mImage.mWidth) * mImage.mChannels;
        T* p = mImage.mData + mImage.index(0, mRow, 0, 0);
        const T u = mImage.mUndefinedValue;
        // Undefined elements must stay bit for bit what they were, or later operations would take
        // them for data. For defined ones, value 3 with offset 1 and factor 2 gives 8.
        for (std::size_t i = 0; i < n; ++i)
            if (p[i] != u)
                p[i] = (p[i] + mOffset) * mFactor;
    }

private:
    MobImage<T> mImage;
    T mOffset, mFactor;
    unsigned int mRow;
};

class MobImageScaler {
public:
    static void shiftAndScale(MobImage<float> image, float offset, float factor);
    static void scale(MobImage<float> image, float factor) { shiftAndScale(image, 0.0f, factor); }
    // The middle argument is the offset here, whereas in the two-argument form the second argument
    // is the factor.
    static void scale(MobImage<float> image, float offset, float factor) { shiftAndScale(image, offset, factor); }
};

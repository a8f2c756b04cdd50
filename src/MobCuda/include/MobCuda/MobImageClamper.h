#pragma once
// Defined elements clamped into [lower, upper], in place.

#include "MobCuda/MobImage.h"
#include "MobCuda/MobImageJobs.h"

template <class T>
class MobImageClamperWorker : public VeskCore::WorkerThread {
public:
    MobImageClamperWorker(const MobImage<T>& image, T lower, T upper, unsigned int row)
        : mImage(image), mLower(lower), mUpper(upper), mRow(row)
    {
    }
    void run() override
    {
        const std::size_t n = static_cast<std::size_t>(mImage.mWidth) * mImage.mChannels;
        T* p = mImage.mData + mImage.index(0, mRow, 0, 0);
        const T u = mImage.mUndefinedValue;
        for (std::size_t i = 0; i < n; ++i)
            if (p[i] != u) {
                const T v = p[i] > mLower ? p[i] : mLower;
                p[i] = v < mUpper ? v : mUpper;
            }
    }

private:
    MobImage<T> mImage;
    T mLower, mUpper;
    unsigned int mRow;
};

class MobImageClamper {
public:
    static void clamp(MobImage<float> image, float lower, float upper);
};

#pragma once
// Threshold against the local mean over a square window: high where the
// source reaches the mean less the offset, low below it.

#include "MobCuda/MobImage.h"
#include "MobCuda/MobImageJobs.h"

template <class T>
class MobImageAdaptiveThresholderWorker : public VeskCore::WorkerThread {
public:
    MobImageAdaptiveThresholderWorker(const MobImage<T>& source, const MobImage<T>& destination,
                                      const MobImage<T>& mean, T offset, T low, T high, unsigned int row)
        : mSource(source), mDestination(destination), mMean(mean), mOffset(offset), mLow(low), mHigh(high), mRow(row)
    {
    }
    void run() override
    {
        const std::size_t n = static_cast<std::size_t>(mSource.mWidth) * mSource.mChannels;
        const T* s = mSource.mData + mSource.index(0, mRow, 0, 0);
        const T* m = mMean.mData + mMean.index(0, mRow, 0, 0);
        T* d = mDestination.mData + mDestination.index(0, mRow, 0, 0);
        const T u = mSource.mUndefinedValue;
        for (std::size_t i = 0; i < n; ++i)
            d[i] = s[i] == u ? u : (s[i] >= m[i] - mOffset ? mHigh : mLow);
    }

private:
    MobImage<T> mSource, mDestination, mMean;
    T mOffset, mLow, mHigh;
    unsigned int mRow;
};

class MobImageAdaptiveThresholder {
public:
    static MobImage<float> threshold(MobImage<float> source, unsigned int windowSize, float offset, float low,
                                     float high);
};

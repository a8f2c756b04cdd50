#pragma once
// Two-level threshold: high where the source reaches the threshold, low
// below it; undefined elements stay undefined.

#include "MobCuda/MobImage.h"
#include "MobCuda/MobImageJobs.h"

template <class T>
class MobImageThresholderWorker : public VeskCore::WorkerThread {
public:
    MobImageThresholderWorker(const MobImage<T>& source, const MobImage<T>& destination, T threshold, T low, T high,
                              unsigned int row)
        : mSource(source), mDestination(destination), mThreshold(threshold), mLow(low), mHigh(high), mRow(row)
    {
    }
    void run() override
    {
        const std::size_t n = static_cast<std::size_t>(mSource.mWidth) * mSource.mChannels;
        const T* s = mSource.mData + mSource.index(0, mRow, 0, 0);
        T* d = mDestination.mData + mDestination.index(0, mRow, 0, 0);
        const T u = mSource.mUndefinedValue;
        for (std::size_t i = 0; i < n; ++i)
            d[i] = s[i] == u ? u : (s[i] >= mThreshold ? mHigh : mLow);
    }

private:
    MobImage<T> mSource, mDestination;
    T mThreshold, mLow, mHigh;
    unsigned int mRow;
};

class MobImageThresholder {
public:
    // high where the source reaches the threshold, low below it.
    static MobImage<float> threshold(MobImage<float> source, float threshold, float low, float high);
};

/*
 * Swaps one exact value for another throughout an image, one row per worker, without needing a
 * second image.
 */
#pragma once
// Every element equal to a value replaced, in place (the undefined value
// is not looked at).

#include "MobCuda/MobImage.h"
#include "MobCuda/MobImageJobs.h"

template <class T>
class MobImageValueSubstituterWorker : public VeskCore::WorkerThread {
public:
    MobImageValueSubstituterWorker(const MobImage<T>& image, T value, T replacement, unsigned int row)
        : mImage(image), mValue(value), mReplacement(replacement), mRow(row)
    {
    }
    void run() override
    {
        const std::size_t n = static_cast<std::size_t>(mImage.mWidth) * mImage.mChannels;
        T* p = mImage.mData + mImage.index(0, mRow, 0, 0);
        // A plain equality test, so 0.999 is left alone when looking for 1, and a NaN can never be
        // matched because it does not equal itself.
        for (std::size_t i = 0; i < n; ++i)
            if (p[i] == mValue)
                p[i] = mReplacement;
    }

private:
    MobImage<T> mImage;
    T mValue, mReplacement;
    unsigned int mRow;
};

class MobImageValueSubstituter {
public:
    static void substitute(MobImage<float> image, float value, float replacement);
};

#pragma once
// Weighted sum of the channels into one; a pixel with an undefined channel
// becomes undefined.
#include <vector>

#include "MobCuda/MobImage.h"
#include "MobCuda/MobImageJobs.h"

template <class T>
class MobImageGrayscalerWorker : public VeskCore::WorkerThread {
public:
    MobImageGrayscalerWorker(const MobImage<T>& source, const MobImage<T>& destination, const std::vector<T>& weights,
                             unsigned int row)
        : mSource(source), mDestination(destination), mWeights(weights), mRow(row)
    {
    }
    void run() override
    {
        const unsigned int nc = mSource.mChannels;
        const T u = mSource.mUndefinedValue;
        for (unsigned int x = 0; x < mSource.mWidth; ++x) {
            const T* s = mSource.mData + mSource.index(x, mRow, 0, 0);
            T sum = T(0);
            bool defined = true;
            for (unsigned int c = 0; c < nc; ++c) {
                if (s[c] == u) {
                    defined = false;
                    break;
                }
                sum += s[c] * mWeights[c];
            }
            mDestination.mData[mDestination.index(x, mRow, 0, 0)] = defined ? sum : u;
        }
    }

private:
    MobImage<T> mSource, mDestination;
    std::vector<T> mWeights;
    unsigned int mRow;
};

class MobImageGrayscaler {
public:
    // One weight per channel; another count is reported and gives an empty
    // image (no row is read with too few weights).
    static MobImage<float> grayscale(MobImage<float> source, const std::vector<float>& weights);
    static MobImage<float> convert(MobImage<float> source, const std::vector<float>& weights)
    {
        return grayscale(source, weights);
    }
    // Red, green and blue weighted 0.2989360, 0.5870430 and 0.1140209.
    static MobImage<float> convert(MobImage<float> source);
};

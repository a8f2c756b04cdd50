/*
 * Applies simple value operations to images by pairing a row worker with a static entry class for
 * each operation. A worker finds the start of its row through index and then walks the elements
 * from there, so all channels of a pixel get the same treatment. Thresholding and grey-scale
 * conversion read one image and write another, while square root, scaling, clamping and
 * substitution overwrite the image they are given. Each worker writes only to its own row, so the
 * rows of one operation can run in any order.
 */
#pragma once
// Per-element operations, one job per row and depth slice: thresholds,
// square root, shift and scale, grey-scale conversion, clamping and value
// substitution. Undefined elements are kept (or produced) as stated.
#include <cmath>
#include <vector>

#include "MobCuda/MobImage.h"
#include "MobCuda/MobImageJobs.h"

// The comparison includes the threshold itself: with threshold 0.5, low 0 and high 1, the value
// 0.5 gives 1 and 0.49 gives 0. Undefined elements are tested first, otherwise a marker such as -1
// would count as a low value.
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
        // Widening before the multiplication keeps the product from wrapping in 32 bits. A row of
        // 640 pixels with 3 channels gives 1920 elements, and source and destination must both
        // hold that many per row, since one counter drives both.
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

// Skipping undefined elements matters here, because the root of a marker such as -1 would be NaN
// and no longer compare equal to it. A defined negative value does become NaN.
template <class T>
class MobImageSquareRooterWorker : public VeskCore::WorkerThread {
public:
    MobImageSquareRooterWorker(const MobImage<T>& image, unsigned int row) : mImage(image), mRow(row) {}
    void run() override
    {
        const std::size_t n = static_cast<std::size_t>(mImage.mWidth) * mImage.mChannels;
        T* p = mImage.mData + mImage.index(0, mRow, 0, 0);
        const T u = mImage.mUndefinedValue;
        for (std::size_t i = 0; i < n; ++i)
            if (p[i] != u)
                p[i] = std::sqrt(p[i]);
    }

private:
    MobImage<T> mImage;
    unsigned int mRow;
};

// The offset is added before the multiplication: value 3 with offset 1 and factor 2 gives 8, not
// 7. A result that happens to equal the undefined value counts as undefined for whatever operation
// comes next.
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
        for (std::size_t i = 0; i < n; ++i)
            if (p[i] != u)
                p[i] = (p[i] + mOffset) * mFactor;
    }

private:
    MobImage<T> mImage;
    T mOffset, mFactor;
    unsigned int mRow;
};

// Weights are matched to channels by position and are not normalised: the pixel (4, 8, 0) with
// weights 0.5, 0.25 and 0.25 gives 2 + 2 + 0 = 4. The loop runs over the source's channels and
// indexes the weights unchecked, so there must be at least as many weights as channels.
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
            // The position is computed separately for the destination because its pixels hold one
            // value where the source's hold several. The marker written is the source's, so the
            // destination has to carry the same undefined value for it to be recognised.
            mDestination.mData[mDestination.index(x, mRow, 0, 0)] = defined ? sum : u;
        }
    }

private:
    MobImage<T> mSource, mDestination;
    std::vector<T> mWeights;
    unsigned int mRow;
};

// Compares each element with its own local limit, the mean at the same position less the offset.
// With mean 100 and offset 5, the value 95 gives high and 94 gives low, so a larger offset lets
// more elements reach high. The mean needs the source's width and channel layout, as all three
// rows share one counter.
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
                // The lower bound is applied first, so the upper one wins if the two are ever
                // crossed. With bounds 0 and 1, 1.7 becomes 1 and -0.3 becomes 0. A NaN element
                // fails the first comparison and therefore ends up at the lower bound.
                const T v = p[i] > mLower ? p[i] : mLower;
                p[i] = v < mUpper ? v : mUpper;
            }
    }

private:
    MobImage<T> mImage;
    T mLower, mUpper;
    unsigned int mRow;
};

// Unlike the other workers it makes no exception for undefined elements, so passing the undefined
// value as the value to look for fills the gaps. The match is exact, without tolerance.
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
        for (std::size_t i = 0; i < n; ++i)
            if (p[i] == mValue)
                p[i] = mReplacement;
    }

private:
    MobImage<T> mImage;
    T mValue, mReplacement;
    unsigned int mRow;
};

class MobImageThresholder {
public:
    // high where the source reaches the threshold, low below it.
    static MobImage<float> threshold(MobImage<float> source, float threshold, float low, float high);
};

class MobImageSquareRooter {
public:
    static void squareRoot(MobImage<float> image);
};

class MobImageScaler {
public:
    static void shiftAndScale(MobImage<float> image, float offset, float factor);
    static void scale(MobImage<float> image, float factor) { shiftAndScale(image, 0.0f, factor); }
};

class MobImageGrayscaler {
public:
    // One weight per channel; another count is reported and gives an empty
    // image.
    static MobImage<float> grayscale(MobImage<float> source, const std::vector<float>& weights);
};

class MobImageAdaptiveThresholder {
public:
    static MobImage<float> threshold(MobImage<float> source, unsigned int windowSize, float offset, float low,
                                     float high);
};

class MobImageClamper {
public:
    static void clamp(MobImage<float> image, float lower, float upper);
};

class MobImageValueSubstituter {
public:
    static void substitute(MobImage<float> image, float value, float replacement);
};

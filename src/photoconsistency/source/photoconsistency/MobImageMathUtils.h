#pragma once
// Mean and sum of the defined values of channel 0 of a one-slice image.
#include "MobCuda/MobImage.h"
#include "MobCuda/MobImageJobs.h"
#include "photoconsistency/PixelRegion.h"

template <class T>
class MobDeviceImage;

template <class T>
class MobImageMeanerStep1Worker : public VeskCore::WorkerThread {
public:
    MobImageMeanerStep1Worker(const MobImage<T>& input, const MobImage<T>& output, unsigned int row)
        : mInput(input), mOutput(output), mRow(row)
    {
    }
    void run() override;

private:
    MobImage<T> mInput, mOutput;
    unsigned int mRow;
};

template <class T>
class MobImageMeanerStep2Worker : public VeskCore::WorkerThread {
public:
    MobImageMeanerStep2Worker(const MobImage<T>& input, const MobImage<T>& output, unsigned int row)
        : mInput(input), mOutput(output), mRow(row)
    {
    }
    void run() override;

private:
    MobImage<T> mInput, mOutput;
    unsigned int mRow;
};

template <class T>
class MobImageSummerWorker : public VeskCore::WorkerThread {
public:
    MobImageSummerWorker(const MobImage<T>& input, const MobImage<T>& output, unsigned int row)
        : mInput(input), mOutput(output), mRow(row)
    {
    }
    void run() override;

private:
    MobImage<T> mInput, mOutput;
    unsigned int mRow;
};

class MobImageMathUtils {
public:
    static float mean(MobImage<float> image);
    // The mean of the defined values within the region, summed as mean()
    // sums them: equal to it when no value outside the region is defined.
    static float mean(MobImage<float> image, const PixelRegion& region);
    static float sum(MobImage<float> image);
    static float mean(MobDeviceImage<float> image);
    static float sum(MobDeviceImage<float> image);
};

// Device forms: 1 x 1 results per channel, from the image pool.
class MobImageMeaner {
public:
    template <class T>
    static MobDeviceImage<T> compute(MobDeviceImage<T> source);
};

class MobImageSummer {
public:
    template <class T>
    static MobDeviceImage<T> compute(MobDeviceImage<T> source);
};

class MobImageTransposer {
public:
    template <class T>
    static MobDeviceImage<T> compute(MobDeviceImage<T> source);
};

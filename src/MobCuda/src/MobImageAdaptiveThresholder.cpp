/*
 * Thresholds an image against its local box mean: the mean image is computed first, then one
 * worker per row of a slice gets the matching source, mean and destination slices with offset, low
 * and high.
 */
#include "MobCuda/MobImageAdaptiveThresholder.h"

#include "MobCuda/MobImageSymmetricConvolver.h"

MobImage<float> MobImageAdaptiveThresholder::threshold(MobImage<float> source, unsigned int windowSize,
                                                       float offset, float low, float high)
{
    // An odd window has a middle pixel: 4 becomes 5 and 0 becomes 1.
    if (windowSize % 2 == 0)
        ++windowSize;
    MobImage<float> mean = MobImageSymmetricConvolver::boxMean(source, windowSize);
    MobImage<float> destination(source.mWidth, source.mHeight, source.mDepth, source.mChannels,
                                source.mUndefinedValue);
    if (!source.mData)
        return destination;
    MobImageJobs::perSliceRow(source, [&](const MobImage<float>& s, unsigned int z, unsigned int y) {
        return new MobImageAdaptiveThresholderWorker<float>(s, destination.slice(z), mean.slice(z), offset, low,
                                                            high, y);
    });
    return destination;
}

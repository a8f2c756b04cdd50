/*
 * Writes the thresholded source into a new image of the same shape, with one worker per row. Each
 * worker gets destination slice z, so its output lands in the slice it reads from.
 */
#include "MobCuda/MobImageThresholder.h"

MobImage<float> MobImageThresholder::threshold(MobImage<float> source, float threshold, float low, float high)
{
    MobImage<float> destination(source.mWidth, source.mHeight, source.mDepth, source.mChannels,
                                source.mUndefinedValue);
    if (!source.mData)
        return destination;
    MobImageJobs::perSliceRow(source, [&](const MobImage<float>& s, unsigned int z, unsigned int y) {
        return new MobImageThresholderWorker<float>(s, destination.slice(z), threshold, low, high, y);
    });
    return destination;
}

/*
 * Turns a multi-channel image into a single-channel one by giving each row worker one weight per
 * source channel.
 */
#include "MobCuda/MobImageGrayscaler.h"

#include "VeskCore/Assert.h"

MobImage<float> MobImageGrayscaler::grayscale(MobImage<float> source, const std::vector<float>& weights)
{
    VESK_CHECK(weights.size() == source.mChannels, MobImage<float>(), "invalid parameters");
    if (!source.mData)
        return MobImage<float>();
    MobImage<float> destination(source.mWidth, source.mHeight, source.mDepth, 1, source.mUndefinedValue);
    MobImageJobs::perSliceRow(source, [&](const MobImage<float>& s, unsigned int z, unsigned int y) {
        return new MobImageGrayscalerWorker<float>(s, destination.slice(z), weights, y);
    });
    return destination;
}

MobImage<float> MobImageGrayscaler::convert(MobImage<float> source)
{
    // The weights add up to about 1, and having three of them limits this to three-channel
    // sources.
    return grayscale(source, {0.2989360f, 0.5870430f, 0.1140209f});
}

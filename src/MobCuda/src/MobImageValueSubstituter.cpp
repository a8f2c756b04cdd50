/*
 * Passes a value and its replacement to one worker per row, and returns at once without image
 * data.
 */
#include "MobCuda/MobImageValueSubstituter.h"

void MobImageValueSubstituter::substitute(MobImage<float> image, float value, float replacement)
{
    if (!image.mData)
        return;
    MobImageJobs::perSliceRow(image, [&](const MobImage<float>& s, unsigned int, unsigned int y) {
        return new MobImageValueSubstituterWorker<float>(s, value, replacement, y);
    });
}

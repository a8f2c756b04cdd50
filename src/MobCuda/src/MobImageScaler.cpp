/*
 * Builds row workers that carry the offset and factor, leaving an image without data untouched.
 */
#include "MobCuda/MobImageScaler.h"

void MobImageScaler::shiftAndScale(MobImage<float> image, float offset, float factor)
{
    if (!image.mData)
        return;
    MobImageJobs::perSliceRow(image, [&](const MobImage<float>& s, unsigned int, unsigned int y) {
        return new MobImageScalerWorker<float>(s, offset, factor, y);
    });
}

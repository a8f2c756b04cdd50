/*
 * Returns at once for an image without data; otherwise each callback call makes one row's worker.
 */
#include "MobCuda/MobImageClamper.h"

void MobImageClamper::clamp(MobImage<float> image, float lower, float upper)
{
    if (!image.mData)
        return;
    MobImageJobs::perSliceRow(image, [&](const MobImage<float>& s, unsigned int, unsigned int y) {
        return new MobImageClamperWorker<float>(s, lower, upper, y);
    });
}

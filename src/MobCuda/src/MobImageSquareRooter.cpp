/*
 * Gives each row of each slice its own worker, and does nothing for an image without data.
 */
#include "MobCuda/MobImageSquareRooter.h"

void MobImageSquareRooter::squareRoot(MobImage<float> image)
{
    if (!image.mData)
        return;
    MobImageJobs::perSliceRow(image, [&](const MobImage<float>& s, unsigned int, unsigned int y) {
        return new MobImageSquareRooterWorker<float>(s, y);
    });
}

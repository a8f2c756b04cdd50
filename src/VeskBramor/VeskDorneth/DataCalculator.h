#pragma once
// Scores a neighbour's sample list of one region, in chunks over the
// hardware threads.
#include <cstdint>

#include "MobCuda/MobDeviceImage.h"
#include "MobCuda/MobImage.h"
#include "VeskBramor/VeskDorneth/ImageRegion.h"

namespace VeskDorneth {

class DataCalculator {
public:
    static void calculateOnHost(const MobImage<float>& viewImage, const MobImage<float>& meanImage,
                                const MobImage<float>& neighbourImage, const ImageRegion& region, int windowSize,
                                const MobImage<float>& samples, std::int64_t count);
    static void calculateOnDevice(const MobDeviceImage<float>& viewImage, const MobDeviceImage<float>& meanImage,
                                  const MobDeviceImage<float>& neighbourImage, const ImageRegion& region,
                                  int windowSize, const MobDeviceImage<float>& samples, std::int64_t count);
};

} // namespace VeskDorneth

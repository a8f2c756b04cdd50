#pragma once
// Fills a neighbour's sample list of one region from its sample counts and
// line parameters.
#include <cstdint>

#include "MobCuda/MobDeviceImage.h"
#include "MobCuda/MobImage.h"
#include "VeskBramor/VeskDorneth/ImageRegion.h"

namespace VeskDorneth {

class DataFiller {
public:
    // samples grows to count samples of 6 floats (8 when steerable) when it
    // is narrower; only its first count samples are written.
    static void fillOnHost(const MobImage<unsigned int>& sampleCounts, const MobImage<float>& lineParameters,
                           const ImageRegion& region, float step, MobImage<float>& samples, std::int64_t count,
                           bool steerable);
    // The same on the current device; a narrower buffer is replaced by a
    // linear one of count samples.
    static void fillOnDevice(const MobDeviceImage<unsigned int>& sampleCounts,
                             const MobDeviceImage<float>& lineParameters, const ImageRegion& region, float step,
                             MobDeviceImage<float>& samples, std::int64_t count, bool steerable);
};

} // namespace VeskDorneth

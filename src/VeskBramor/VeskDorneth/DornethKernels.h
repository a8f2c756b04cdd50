#pragma once
// Device twins of the region stages: window statistics, sample filling and
// sample scoring, launched on the calling thread's current device. Each
// launch is followed by a device synchronisation, which throws the device's
// error as std::runtime_error.
#include <cstdint>

#include "MobCuda/MobDeviceImage.h"
#include "VeskBramor/VeskDorneth/ImageRegion.h"

namespace VeskDorneth {

// Mean (and variance) of the window around every region pixel; no-data
// where the window leaves the image. mean and variance are region-sized.
void calculateWindowStatisticsOnDevice(const MobDeviceImage<float>& image, const ImageRegion& region,
                                       int windowSize, const MobDeviceImage<float>& mean,
                                       const MobDeviceImage<float>& variance, bool withVariance);

// The samples of every region pixel from its counts and line parameters.
void fillSamplesOnDevice(const MobDeviceImage<unsigned int>& sampleCounts,
                         const MobDeviceImage<float>& lineParameters, const ImageRegion& region, float step,
                         const MobDeviceImage<float>& samples, std::int64_t count);

// Scores of the first count samples (the neighbour read with linear
// filtering, the reference and the means with point sampling).
void calculateDataOnDevice(const MobDeviceImage<float>& reference, const MobDeviceImage<float>& mean,
                           const MobDeviceImage<float>& neighbour, const ImageRegion& region, int windowSize,
                           const MobDeviceImage<float>& samples, std::int64_t count);

} // namespace VeskDorneth

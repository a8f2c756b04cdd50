#pragma once
// Window mean (and variance) of a region of the view image: the result of
// the region pipeline's mean stage.
#include "MobCuda/MobDeviceImage.h"
#include "MobCuda/MobImage.h"
#include "VeskBramor/VeskDorneth/ImageRegion.h"

namespace VeskDorneth {

class WindowStatistics {
public:
    // One mean worker per region row; region-sized outputs, no-data -1.
    void computeOnHost(const MobImage<float>& image, const ImageRegion& region, int windowSize, bool withVariance);
    // The same on the current device, into pitched device images.
    void computeOnDevice(const MobDeviceImage<float>& image, const ImageRegion& region, int windowSize,
                         bool withVariance);

    MobImage<float> getHostMean() const { return mHostMean; }
    MobDeviceImage<float> getDeviceMean() const { return mDeviceMean; }
    MobImage<float> getHostVariance() const { return mHostVariance; }
    MobDeviceImage<float> getDeviceVariance() const { return mDeviceVariance; }

private:
    MobImage<float> mHostMean;
    MobDeviceImage<float> mDeviceMean;
    MobImage<float> mHostVariance;
    MobDeviceImage<float> mDeviceVariance;
};

} // namespace VeskDorneth

/*
 * Gives access to the image library's two usage fractions and overrides them for the lifetime of a
 * scope object.
 */
#include "VeskBramor/VeskDorneth/MemoryUsageLimits.h"

#include "MobCuda/MobCuda.h"
#include "MobCuda/MobImage.h"

namespace VeskDorneth {

float& hostMemoryUsageLimit()
{
    return usableHostMemoryFraction;
}

float& deviceMemoryUsageLimit()
{
    return usableDeviceMemoryFraction;
}

// The previous values are saved before they are overwritten, so nested scopes unwind correctly.
MemoryUsageLimits::MemoryUsageLimits(float host, float device)
    : mSavedHost(usableHostMemoryFraction), mSavedDevice(usableDeviceMemoryFraction)
{
    usableHostMemoryFraction = host;
    usableDeviceMemoryFraction = device;
}

MemoryUsageLimits::~MemoryUsageLimits()
{
    usableHostMemoryFraction = mSavedHost;
    usableDeviceMemoryFraction = mSavedDevice;
}

} // namespace VeskDorneth

/*
 * Empties the image pool for the device tests by calling release(-2).
 */
#include "DeviceSupport.h"
#include "MobCuda/MobImagePool.h"

void releasePooledDeviceItems() { MobImagePool::release(-2); }

#include "DeviceSupport.h"

void releasePooledDeviceItems() {}

#pragma once
// The calling thread's memory usage limits: the share of the machine's
// physical memory (host) and of the current GPU's memory (device) that may
// be in use after an allocation of the image library; 0 or below: no check.
// A refused allocation throws "bad alloc: not enough host memory" or
// "bad alloc: not enough device memory".

namespace VeskDorneth {

float& hostMemoryUsageLimit();
float& deviceMemoryUsageLimit();

// Sets the limits of a depth-map computation on the calling thread (at
// least 2 % of the physical memory and 8 % of the GPU's stay free) and
// restores the previous ones when it goes, also after an exception.
class MemoryUsageLimits {
public:
    static constexpr float kHostLimit = 0.98f;
    static constexpr float kDeviceLimit = 0.92f;

    MemoryUsageLimits(float host = kHostLimit, float device = kDeviceLimit);
    ~MemoryUsageLimits();
    MemoryUsageLimits(const MemoryUsageLimits&) = delete;
    MemoryUsageLimits& operator=(const MemoryUsageLimits&) = delete;

private:
    float mSavedHost;
    float mSavedDevice;
};

} // namespace VeskDorneth

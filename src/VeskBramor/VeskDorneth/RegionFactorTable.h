#pragma once
// The process-wide table of region factors, one per device id (0 and above
// a GPU, negative a CPU slot), that scales the region area of the MRF data
// computation: halved when a pass runs out of memory, raised by 1.3 after
// every eleventh success in a row, reset when a view gives up. Entries are
// made on first use (factor 10, count 0) and live until the process ends.
// The lock flag is false when the caller already holds regionFactorMutex().
#include <cstdint>
#include <mutex>
#include <vector>

namespace VeskDorneth {

std::mutex& regionFactorMutex();

float getRegionFactor(int device, bool lock = true);
void setRegionFactor(int device, float value, bool lock = true);
int getRegionSuccessCount(int device, bool lock = true);
void setRegionSuccessCount(int device, int value, bool lock = true);

enum RegionOutcome : int { RegionPassSucceeded = 0, RegionPassFailed = 1, RegionViewGaveUp = 2 };
// Under the mutex: 0 a pass succeeded, 1 a pass failed and is repeated,
// anything else a reset.
void updateRegionFactor(int device, int outcome);

// The square regions a view is cut into: as many across and down as cover
// the image, those at its right and bottom edges cut to it.
struct RegionLayout {
    int regionSide = 0;
    unsigned int regionsAcross = 0;
    unsigned int regionsDown = 0;
    float area = 0.0f;          // the region area before the square root
    float bytesPerPixel = 0.0f; // sample bytes per region pixel
};

// The regions of a range image of rangeWidth x rangeHeight pixels matched
// against neighbour images of the given sizes (working resolution), when
// availableBytes of host memory (and, on a GPU, deviceFreeBytes) are shared
// by deviceCount devices. The area is capped at 90000 pixels (and the
// device's factor rewritten to match); below 100 pixels the calling
// thread's host limit is switched off; below 9 pixels it throws
// std::runtime_error("min region size reached").
RegionLayout computeRegionLayout(std::uint64_t availableBytes, bool onGpu, std::uint64_t deviceFreeBytes,
                                 const std::vector<std::pair<int, int>>& neighbourSizes, float epipolarLineStep,
                                 int device, int deviceCount, unsigned int rangeWidth, unsigned int rangeHeight);

// computeRegionLayout with the memory read now: the available physical
// memory and, on a GPU (device >= 0), the current device's free memory.
RegionLayout computeRegionSize(const std::vector<std::pair<int, int>>& neighbourSizes, float epipolarLineStep,
                               int device, int deviceCount, unsigned int rangeWidth, unsigned int rangeHeight);

} // namespace VeskDorneth

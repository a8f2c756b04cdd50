/*
 * Chooses how large the square regions of a view may be, from the free memory and a correction
 * factor learned per device. computeRegionSize measures the memory and computeRegionLayout turns
 * it into an area, a side and a grid. updateRegionFactor feeds the outcome of a pass back into the
 * factor, which scales the next layout. The table is shared by all threads and guarded by one
 * mutex.
 */
#include "VeskBramor/VeskDorneth/RegionFactorTable.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "MobCuda/MobCuda.h"
#include "Platform/SystemInfo.h"
#include "VeskBramor/VeskDorneth/MemoryUsageLimits.h"

namespace VeskDorneth {

namespace {

struct Entry {
    float factor = 10.0f;
    int successCount = 0;
};

std::map<int, Entry>& table()
{
    static std::map<int, Entry> entries;
    return entries;
}

template <class F>
auto withEntry(int device, bool lock, F&& f)
{
    // Without lock the caller must already hold regionFactorMutex, which cannot be taken twice by
    // one thread. A device seen for the first time gets an entry with the defaults.
    if (!lock)
        return f(table()[device]);
    std::lock_guard<std::mutex> guard(regionFactorMutex());
    return f(table()[device]);
}

// Corresponds to a region of 300 x 300 pixels.
constexpr float kMaxArea = 90000.0f;

} // namespace

std::mutex& regionFactorMutex()
{
    static std::mutex m;
    return m;
}

float getRegionFactor(int device, bool lock)
{
    return withEntry(device, lock, [](Entry& e) { return e.factor; });
}

void setRegionFactor(int device, float value, bool lock)
{
    withEntry(device, lock, [value](Entry& e) { e.factor = value; });
}

int getRegionSuccessCount(int device, bool lock)
{
    return withEntry(device, lock, [](Entry& e) { return e.successCount; });
}

void setRegionSuccessCount(int device, int value, bool lock)
{
    withEntry(device, lock, [value](Entry& e) { e.successCount = value; });
}

void updateRegionFactor(int device, int outcome)
{
    withEntry(device, true, [outcome](Entry& e) {
        if (outcome == RegionPassSucceeded) {
            const int count = e.successCount + 1;
            // Starting from a count of 0, the eleventh success raises the factor, for example from
            // 10 to 13. A failure halves it at once and restarts the count.
            if (count > 10) {
                e.factor *= 1.3f;
                e.successCount = 0;
            } else {
                e.successCount = count;
            }
        } else if (outcome == RegionPassFailed) {
            e.factor *= 0.5f;
            e.successCount = 0;
        } else {
            e.factor = 10.0f;
            e.successCount = 0;
        }
    });
}

RegionLayout computeRegionLayout(std::uint64_t availableBytes, bool onGpu, std::uint64_t deviceFreeBytes,
                                 const std::vector<std::pair<int, int>>& neighbourSizes, float epipolarLineStep,
                                 int device, int deviceCount, unsigned int rangeWidth, unsigned int rangeHeight)
{
    const std::uint64_t n = std::max<std::uint64_t>(1, neighbourSizes.size());
    const std::uint64_t devices = static_cast<std::uint64_t>(std::max(1, deviceCount));
    std::uint64_t budget = availableBytes / n / devices;
    if (onGpu)
        budget = std::min(budget, deviceFreeBytes);
    float diagonal = 0.0f;
    for (const auto& s : neighbourSizes) {
        const float w = static_cast<float>(s.first), h = static_cast<float>(s.second);
        diagonal = std::max(diagonal, std::sqrt(w * w + h * h));
    }
    RegionLayout out;
    // With step 1 and a largest neighbour of 4000 x 3000, the diagonal is 5000 and the estimate
    // 120000 bytes per pixel.
    out.bytesPerPixel = (1.0f / epipolarLineStep) * diagonal * 6.0f * 4.0f;
    const float budgetF = static_cast<float>(budget);
    float area = out.bytesPerPixel > 0.0f ? budgetF / out.bytesPerPixel * getRegionFactor(device)
                                          : kMaxArea;
    // The factor is lowered to the value that just reaches the cap, so that a later halving really
    // shrinks the region. At 120000 bytes per pixel and a budget of 1.2e9, factor 10 would give
    // 100000 pixels; it becomes 9.
    if (area > kMaxArea) {
        if (out.bytesPerPixel > 0.0f && budget > 0)
            setRegionFactor(device, out.bytesPerPixel * kMaxArea / budgetF);
        area = kMaxArea;
    } else {
        // For very small regions the calling thread's host memory check is switched off, until
        // something sets the limit again.
        if (area < 100.0f)
            hostMemoryUsageLimit() = 0.0f;
        // Also catches NaN, and keeps the side at 3 or more for the divisions below.
        if (!(area >= 9.0f))
            throw std::runtime_error("min region size reached");
    }
    out.area = area;
    out.regionSide = static_cast<int>(std::sqrt(area));
    const unsigned int side = static_cast<unsigned int>(out.regionSide);
    // Just enough regions to cover the image; the last ones are cut at its
    // edges.
    out.regionsAcross = std::max(1u, (rangeWidth + side - 1) / side);
    // Rounds up: 1000 pixels at side 300 need 4 regions.
    out.regionsDown = std::max(1u, (rangeHeight + side - 1) / side);
    return out;
}

RegionLayout computeRegionSize(const std::vector<std::pair<int, int>>& neighbourSizes, float epipolarLineStep,
                               int device, int deviceCount, unsigned int rangeWidth, unsigned int rangeHeight)
{
    const std::uint64_t available = Platform::availablePhysicalMemory();
    std::uint64_t deviceFree = 0;
    const bool onGpu = device >= 0;
    if (onGpu) {
        std::size_t freeMB = 0, totalMB = 0;
        MobCuda::getMemoryInfo(device, freeMB, totalMB);
        // Megabytes to bytes.
        deviceFree = static_cast<std::uint64_t>(freeMB) << 20;
    }
    return computeRegionLayout(available, onGpu, deviceFree, neighbourSizes, epipolarLineStep, device, deviceCount,
                               rangeWidth, rangeHeight);
}

} // namespace VeskDorneth

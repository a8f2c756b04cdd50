/*
 * Reads the wall clock and the process's data memory, keeps the largest memory reading in a
 * global, and allocates aligned blocks that must be returned through alignedRelease.
 */
#include "poisson-reconstruction/MemoryMeter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Poisson {

double peakMemoryUsage = 0.0;

double secondsNow()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return double(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) / 1000.0;
}

std::uint64_t processMemoryBytes()
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    std::uint64_t kb = 0;
    while (std::fgets(line, sizeof(line), f))
        if (std::strncmp(line, "VmData:", 7) == 0) {
            // Parsing skips the blanks after the label and stops at the unit; the figure is in
            // units of 1024 bytes.
            kb = std::strtoull(line + 7, nullptr, 10);
            break;
        }
    std::fclose(f);
    return kb * 1024;
}

double memoryUsageMiB()
{
    const double mb = double(processMemoryBytes()) * 9.5367431640625e-07;
    if (mb > peakMemoryUsage)
        peakMemoryUsage = mb;
    return mb;
}

void* alignedAllocate(std::size_t size, std::size_t alignment)
{
    char* block = static_cast<char*>(std::malloc(size + alignment + 8));
    if (!block)
        return nullptr;
    std::uintptr_t p = reinterpret_cast<std::uintptr_t>(block) + 8;
    // Rounding up by mask needs a power-of-two alignment. A block at 1000 with alignment 64 gives
    // 1008, then 1024, and the slot just below, at 1016, keeps the malloc address for
    // alignedRelease.
    p = (p + alignment - 1) & ~(std::uintptr_t(alignment) - 1);
    reinterpret_cast<void**>(p)[-1] = block;
    return reinterpret_cast<void*>(p);
}

void alignedRelease(void* p)
{
    if (p)
        std::free(static_cast<void**>(p)[-1]);
}

void solverReport(const char*, ...) {}

} // namespace Poisson

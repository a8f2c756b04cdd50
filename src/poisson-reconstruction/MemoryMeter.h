#pragma once
// Timer, memory meter and report sink of the reconstruction's solver.
#include <cstddef>
#include <cstdint>

namespace Poisson {

// The largest reading of memoryUsageMiB since it was last reset (MiB).
extern double peakMemoryUsage;

// Wall-clock seconds with millisecond resolution.
double secondsNow();
// Private data memory of the process in bytes (VmData of /proc/self/status).
std::uint64_t processMemoryBytes();
// processMemoryBytes in MiB; raises peakMemoryUsage.
double memoryUsageMiB();
void* alignedAllocate(std::size_t size, std::size_t alignment);
void alignedRelease(void* p);
// Sink of the solver's report lines: they are discarded.
void solverReport(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace Poisson

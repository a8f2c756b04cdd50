#pragma once
// Operating-system facts: available memory (behind a replaceable provider so
// memory rules can be tested), file version texts, CPU features, thread names
// and symbolic stack traces.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Platform {

// Returns the bytes of physical memory currently available.
using MemoryProvider = std::function<std::uint64_t()>;

// The provider in use; the default reads MemAvailable from /proc/meminfo.
std::uint64_t availablePhysicalMemory();
// Replaces the provider (an empty function restores the default).
void setMemoryProvider(MemoryProvider provider);
// Parses the text of /proc/meminfo; 0 when MemAvailable is missing.
std::uint64_t parseMemAvailable(const std::string& meminfoText);

// The bytes of physical memory in total; the default reads MemTotal.
std::uint64_t totalPhysicalMemory();
// Replaces the total-memory provider (an empty function restores the default).
void setTotalMemoryProvider(MemoryProvider provider);

// Version text recorded with an executable or library: the contents of a
// "<file>.version" side file when present, else empty. Linux binaries carry
// no version resource.
std::string fileVersion(const std::string& path);

// Whether the processor supports SSE4.2.
bool hasSse42();
// Whether the processor supports AVX2 (asked once).
bool hasAvx2();

// The CPUs this process may run on (its affinity mask, as taskset or a
// container's CPU set leaves it), at least 1; the hardware thread count
// when the mask cannot be read.
int usableCpuCount();

// Names the calling thread for debuggers (at most 15 bytes are kept).
void setCurrentThreadName(const char* name);
std::string currentThreadName();

struct StackFrame {
    std::string symbol;   // demangled function name, empty when unknown
    std::string module;   // file of the executable or library
    std::uintptr_t offset = 0; // address relative to the module's base
    std::uintptr_t address = 0;
};

// Frames of the calling thread, innermost first, skipping `skip` frames of
// the caller. Returns false when no frame could be captured.
bool captureStackTrace(std::vector<StackFrame>& frames, int skip = 0);

// Writes the calling thread's frames to a file descriptor, one per line,
// with async-signal-safe calls only (for crash handlers). Call it once
// outside a handler first, so that the unwinder is loaded before a crash.
void writeStackTrace(int fd);

} // namespace Platform

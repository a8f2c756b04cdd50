/*
 * Wraps the device runtime: device queries, memory, copies and kernel launches. Queries answer
 * with zeros, -1 or "unknown" when something fails, plain copies return the error, and the checked
 * forms log it and throw. deviceAlloc and deviceAllocPitch first pass a per-thread memory rule.
 * Launches return nothing, so a kernel's failure is picked up by synchronize, which waits and then
 * checks the last error. The memory and capability queries that must switch device for an index
 * put the earlier one back.
 */
#include "MobCuda/MobCuda.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

#include "VeskCore/Logger.h"

// 0 switches the memory rule off. Each thread has its own value, so a limit set on one thread does
// not bind another; deviceMemoryFraction is a second name for the same variable.
thread_local float usableDeviceMemoryFraction = 0.0f;
thread_local float& deviceMemoryFraction = usableDeviceMemoryFraction;

namespace Device = Platform::Device;

namespace MobCuda {

namespace {

bool validIndex(int index)
{
    // A failed count reads as 0 devices, which makes every index invalid.
    return index >= 0 && index < deviceCount();
}

// On false, p may hold nothing usable, so callers keep their defaults.
bool properties(int index, Device::DeviceProperties& p)
{
    if (!validIndex(index))
        return false;
    return Device::getDeviceProperties(&p, index) == Device::Success;
}

void versionParts(int v, int& major, int& minor)
{
    // For example 12040 splits into 12 and 4.
    major = v / 1000;
    minor = (v % 100) / 10;
}

// Refuses a request the thread's device memory rule does not allow.
void checkDeviceMemory(std::size_t bytes)
{
    const float fraction = usableDeviceMemoryFraction;
    // The negated form also treats NaN as no rule.
    if (!(fraction > 0.0f))
        return;
    std::size_t freeBytes = 0, totalBytes = 0;
    if (Device::memGetInfo(&freeBytes, &totalBytes) != Device::Success) {
        // A failed query counts as no free memory, so a request above 0 bytes is refused.
        freeBytes = 0;
        totalBytes = 0;
    }
    // This test must precede the subtraction below, which would wrap around in an unsigned type.
    if (freeBytes < bytes)
        throw std::runtime_error("bad alloc: not enough device memory");
    // The share of total memory that must stay free after the request. A fraction of 0.75 on 8 GB
    // reserves 2 GB: with 3 GB free, 1 GB is granted and 1.5 GB refused.
    const double reserveD = (1.0 - static_cast<double>(fraction)) * static_cast<double>(totalBytes);
    // A fraction above 1 makes reserveD negative, which has no defined conversion to an unsigned
    // type.
    const std::uint64_t reserve = reserveD <= 0.0 ? 0 : static_cast<std::uint64_t>(reserveD);
    if (freeBytes - bytes < reserve)
        throw std::runtime_error("bad alloc: not enough device memory");
}

[[noreturn]] void throwAllocationFailure(Error e)
{
    // The error is thrown here, so the pending one is taken as well; otherwise a later synchronize
    // could report it again.
    Device::getLastError();
    throw std::runtime_error(Device::errorString(e));
}

} // namespace

int deviceCount()
{
    int n = 0;
    if (Device::getDeviceCount(&n) != Device::Success)
        return 0;
    return n;
}

int currentDevice()
{
    int d = -1;
    if (Device::getDevice(&d) != Device::Success)
        return -1;
    return d;
}

bool setDevice(int index)
{
    if (!validIndex(index))
        return false;
    if (currentDevice() == index)
        return true;
    return Device::setDevice(index) == Device::Success;
}

void deviceName(int index, char* buffer, std::size_t bufferSize)
{
    if (!buffer || bufferSize == 0)
        return;
    Device::DeviceProperties p;
    if (properties(index, p))
        std::snprintf(buffer, bufferSize, "%s", p.name);
    else
        std::snprintf(buffer, bufferSize, "%s", "unknown");
}

std::string deviceName(int index)
{
    char buffer[256];
    deviceName(index, buffer, sizeof buffer);
    return buffer;
}

void getDeviceName(int index, char* buffer, std::size_t bufferSize) { deviceName(index, buffer, bufferSize); }

void deviceMemoryInfo(int index, std::size_t& freeMB, std::size_t& totalMB)
{
    freeMB = 0;
    totalMB = 0;
    // The query reports on the current device, so another index needs a temporary switch.
    const int remembered = currentDevice();
    if (!validIndex(index))
        return;
    if (index != remembered && !setDevice(index))
        return;
    std::size_t f = 0, t = 0;
    if (Device::memGetInfo(&f, &t) == Device::Success) {
        // Shifting by 20 turns bytes into whole mebibytes, rounding down: 1572864 bytes give 1.
        freeMB = f >> 20;
        totalMB = t >> 20;
    }
    if (validIndex(remembered) && currentDevice() != remembered)
        setDevice(remembered);
}

void getMemoryInfo(int index, std::size_t& freeMB, std::size_t& totalMB) { deviceMemoryInfo(index, freeMB, totalMB); }
void memoryInfo(int index, std::size_t& freeMB, std::size_t& totalMB) { deviceMemoryInfo(index, freeMB, totalMB); }

void computeCapability(int index, int& major, int& minor)
{
    major = minor = 0;
    Device::DeviceProperties p;
    if (properties(index, p)) {
        major = p.major;
        minor = p.minor;
    }
}

void maxGridSize(int index, int& x, int& y, int& z)
{
    x = y = z = 0;
    Device::DeviceProperties p;
    if (properties(index, p)) {
        x = p.maxGridSize[0];
        y = p.maxGridSize[1];
        z = p.maxGridSize[2];
    }
}

void threadLimits(int index, int& x, int& y, int& z, int& maxThreads)
{
    x = y = z = maxThreads = 0;
    Device::DeviceProperties p;
    if (properties(index, p)) {
        x = p.maxThreadsDim[0];
        y = p.maxThreadsDim[1];
        z = p.maxThreadsDim[2];
        maxThreads = p.maxThreadsPerBlock;
    }
}

void driverVersion(int& major, int& minor)
{
    int v = 0;
    if (Device::driverGetVersion(&v) != Device::Success)
        v = 0;
    versionParts(v, major, minor);
}

void runtimeVersion(int& major, int& minor)
{
    int v = 0;
    if (Device::runtimeGetVersion(&v) != Device::Success)
        v = 0;
    versionParts(v, major, minor);
}

// Asks a running kernel for its architecture number: one thread writes it to a device integer that
// is then copied back.
int probeRuntimeCapabilities()
{
    // None of these steps is checked: a device that cannot run the probe
    // leaves the integer at 0.
    int host = 0;
    void* device = nullptr;
    Device::malloc(&device, sizeof(int));
    Device::memcpy(device, &host, sizeof(int), Device::CopyKind::HostToDevice);
    if (Device::configureCall(Dim3(1), Dim3(1), 0, 0) == Device::Success) {
        int* target = static_cast<int*>(device);
        Device::launch("RuntimeCapabilitiesCudaKernel", [target](const Device::BlockContext& b) {
            if (target)
                *target = b.arch;
        });
    }
    // The kernel must finish before its integer is read. Taking the last error keeps a failed
    // probe from surfacing in a later synchronize.
    Device::deviceSynchronize();
    Device::getLastError();
    Device::memcpy(&host, device, sizeof(int), Device::CopyKind::DeviceToHost);
    Device::free(device);
    return host;
}

void runtimeCapabilities(int index, int& major, int& minor)
{
    major = minor = 0;
    if (!validIndex(index))
        return;
    const int remembered = currentDevice();
    if (setDevice(index)) {
        const int d = probeRuntimeCapabilities();
        // A result of 99 or less, which includes the 0 of a probe that did not run, is reported as
        // 0.0.
        if (d > 99) {
            major = d / 100;
            minor = d % 100;
        }
    }
    // With no current device before, remembered is -1 and setDevice refuses it.
    setDevice(remembered);
}

bool isDeviceSuitable(int index, std::size_t minimumFreeMB, int minimumMajor, int minimumMinor)
{
    // An invalid index reads as 0 MB and 0.0, so it fails against a minimum above that.
    std::size_t freeMB = 0, totalMB = 0;
    deviceMemoryInfo(index, freeMB, totalMB);
    int major = 0, minor = 0;
    computeCapability(index, major, minor);
    // The major number decides first: against a minimum of 6.1, 7.0 passes and 6.0 fails.
    const bool capable = major > minimumMajor || (major == minimumMajor && minor >= minimumMinor);
    return freeMB >= minimumFreeMB && capable;
}

bool isDeviceCapable(int index, std::size_t minimumFreeMB, int minimumMajor, int minimumMinor)
{
    return isDeviceSuitable(index, minimumFreeMB, minimumMajor, minimumMinor);
}

// Picks a two-dimensional block from the device's thread limit, then trims it to the caps; a cap
// of 0 means none. A limit of 1024 with maxX 20 gives 20 x 32. Without device properties the block
// is a single thread.
Dim3 blockSize(int index, unsigned int maxX, unsigned int maxY)
{
    Dim3 b(1, 1, 1);
    Device::DeviceProperties p;
    if (!properties(index, p))
        return b;
    const int n = p.maxThreadsPerBlock;
    switch (n) {
    case 128: b = Dim3(16, 8, 1); break;
    case 256: b = Dim3(16, 16, 1); break;
    case 512: b = Dim3(32, 16, 1); break;
    case 1024: b = Dim3(32, 32, 1); break;
    // Other limits keep 32 rows: 2048 gives 64 x 32.
    default: b = Dim3(static_cast<unsigned int>(n > 0 ? n : 0) / 32, 32, 1); break;
    }
    if (maxX > 0 && maxX < b.x)
        b.x = maxX;
    if (maxY > 0 && maxY < b.y)
        b.y = maxY;
    return b;
}

Dim3 linearBlockSize(int index, unsigned int maximum)
{
    Device::DeviceProperties p;
    if (!properties(index, p))
        return Dim3(1, 1, 1);
    // A limit that is not positive is taken as 1, so the block is never empty.
    unsigned int n = p.maxThreadsPerBlock > 0 ? static_cast<unsigned int>(p.maxThreadsPerBlock) : 1;
    if (maximum > 0 && n > maximum)
        n = maximum;
    return Dim3(n, 1, 1);
}

void* deviceAlloc(std::size_t bytes)
{
    checkDeviceMemory(bytes);
    void* p = nullptr;
    const Error e = Device::malloc(&p, bytes);
    if (e != Device::Success)
        throwAllocationFailure(e);
    return p;
}

void* deviceAllocPitch(std::size_t widthBytes, std::size_t rows, std::size_t& pitch)
{
    // A product that would overflow becomes the largest size, so the memory rule, when on, refuses
    // it instead of seeing a small wrapped number. The test for 0 rows protects the division.
    const std::size_t bytes = rows != 0 && widthBytes > std::numeric_limits<std::size_t>::max() / rows
                                  ? std::numeric_limits<std::size_t>::max()
                                  : widthBytes * rows;
    checkDeviceMemory(bytes);
    void* p = nullptr;
    pitch = 0;
    const Error e = Device::mallocPitch(&p, &pitch, widthBytes, rows);
    if (e != Device::Success)
        throwAllocationFailure(e);
    return p;
}

void deviceFree(void* pointer)
{
    // The result is dropped here; deviceFreeChecked reports it.
    if (pointer)
        Device::free(pointer);
}

Error copyHostToDevice(void* dst, const void* src, std::size_t bytes)
{
    return Device::memcpy(dst, src, bytes, Device::CopyKind::HostToDevice);
}

Error copyDeviceToHost(void* dst, const void* src, std::size_t bytes)
{
    return Device::memcpy(dst, src, bytes, Device::CopyKind::DeviceToHost);
}

Error copyDeviceToDevice(void* dst, const void* src, std::size_t bytes)
{
    return Device::memcpy(dst, src, bytes, Device::CopyKind::DeviceToDevice);
}

Error clearDeviceMemory(void* pointer, std::size_t bytes) { return Device::memset(pointer, 0, bytes); }

void checkError(Error error)
{
    if (error == Device::Success)
        return;
    const std::string text = Device::errorString(error);
    VeskCore::logLine("*** ERROR *** (", text, ")");
    throw std::runtime_error(text);
}

// Goes straight to the allocator: the thread's memory fraction is not consulted, unlike in
// deviceAlloc.
void* deviceMallocChecked(std::size_t bytes)
{
    void* p = nullptr;
    checkError(Device::malloc(&p, bytes));
    return p;
}

void deviceFreeChecked(void* pointer) { checkError(Device::free(pointer)); }
void copyHostToDeviceChecked(void* dst, const void* src, std::size_t bytes)
{
    checkError(copyHostToDevice(dst, src, bytes));
}
void copyDeviceToHostChecked(void* dst, const void* src, std::size_t bytes)
{
    checkError(copyDeviceToHost(dst, src, bytes));
}
void copyDeviceToDeviceChecked(void* dst, const void* src, std::size_t bytes)
{
    checkError(copyDeviceToDevice(dst, src, bytes));
}
void clearDeviceMemoryChecked(void* pointer, std::size_t bytes) { checkError(clearDeviceMemory(pointer, bytes)); }

void* mallocChecked(std::size_t bytes) { return deviceMallocChecked(bytes); }
void freeChecked(void* pointer) { deviceFreeChecked(pointer); }
void copyToDeviceChecked(void* dst, const void* src, std::size_t bytes) { copyHostToDeviceChecked(dst, src, bytes); }
void copyToHostChecked(void* dst, const void* src, std::size_t bytes) { copyDeviceToHostChecked(dst, src, bytes); }

void synchronize()
{
    // Waiting comes first because a kernel still running may yet fail. The error found can stem
    // from an earlier unchecked call, not just the latest launch.
    Device::deviceSynchronize();
    checkError(Device::getLastError());
}

void launchKernel(const char* kernel, Dim3 grid, Dim3 block, std::size_t sharedBytes, const Device::KernelBody& body)
{
    // launch uses the configuration set just before it, so it is skipped when that was refused.
    if (Device::configureCall(grid, block, sharedBytes, 0) == Device::Success)
        Device::launch(kernel, body);
}

void launchAndSynchronize(const char* kernel, Dim3 grid, Dim3 block, std::size_t sharedBytes,
                          const Device::KernelBody& body)
{
    if (Device::configureCall(grid, block, sharedBytes, 0) == Device::Success)
        Device::launch(kernel, body);
    synchronize();
}

void logDeviceReport(int index, bool aligned)
{
    auto line = [aligned](const char* label, const std::string& value) {
        std::string l = label;
        // Padding the labels to 26 characters makes the colons line up.
        if (aligned && l.size() < 26)
            l.append(26 - l.size(), ' ');
        VeskCore::logLine(l, ": ", value);
    };
    auto dotted = [](int a, int b) { return std::to_string(a) + "." + std::to_string(b); };
    // Counted from 1 for the reader: index 0 of 2 devices prints as 1/2.
    line("CUDA device", std::to_string(index + 1) + "/" + std::to_string(deviceCount()));
    line("CUDA device name", deviceName(index));
    int major = 0, minor = 0;
    runtimeVersion(major, minor);
    line("CUDA runtime version", dotted(major, minor));
    driverVersion(major, minor);
    line("CUDA driver version", dotted(major, minor));
    std::size_t freeMB = 0, totalMB = 0;
    deviceMemoryInfo(index, freeMB, totalMB);
    line("CUDA free memory", std::to_string(freeMB));
    line("CUDA total memory", std::to_string(totalMB));
    int x = 0, y = 0, z = 0, n = 0;
    maxGridSize(index, x, y, z);
    line("CUDA blocks properties", std::to_string(x) + "x" + std::to_string(y) + "x" + std::to_string(z));
    threadLimits(index, x, y, z, n);
    line("CUDA threads properties", std::to_string(x) + "x" + std::to_string(y) + "x" + std::to_string(z) +
                                        " (max: " + std::to_string(n) + ")");
    computeCapability(index, major, minor);
    line("CUDA capabilities", dotted(major, minor));
    // Not a plain query: this allocates on the device and runs the probe kernel there.
    runtimeCapabilities(index, major, minor);
    line("CUDA runtime capabilities", dotted(major, minor));
}

void logDeviceInfo(int index, bool aligned) { logDeviceReport(index, aligned); }

} // namespace MobCuda

#pragma once
// The image library's device layer: device queries and selection, block
// sizes, device memory under a per-thread free-memory rule, copies,
// synchronisation and errors as exceptions, the device report and probe.
// Everything acts on the calling thread's current device.
#include <cstddef>
#include <string>

#include "Platform/Device/DeviceRuntime.h"

// Share of a device's total memory the computation on this thread may leave
// in use; 0 (no limit) on every new thread.
extern thread_local float usableDeviceMemoryFraction;
// Another name of the same per-thread value.
extern thread_local float& deviceMemoryFraction;

template <class T>
class MobDeviceImage;

namespace MobCuda {

using Dim3 = Platform::Device::Dim3;
using Error = Platform::Device::Error;

int deviceCount();
int currentDevice();
bool setDevice(int index);
// Writes the device's name, or "unknown", into a buffer of bufferSize bytes.
void deviceName(int index, char* buffer, std::size_t bufferSize);
std::string deviceName(int index);
void getDeviceName(int index, char* buffer, std::size_t bufferSize);
// Free and total memory of a device in MB; 0 and 0 on any failure.
void deviceMemoryInfo(int index, std::size_t& freeMB, std::size_t& totalMB);
void getMemoryInfo(int index, std::size_t& freeMB, std::size_t& totalMB);
void memoryInfo(int index, std::size_t& freeMB, std::size_t& totalMB);
void computeCapability(int index, int& major, int& minor);
void maxGridSize(int index, int& x, int& y, int& z);
void threadLimits(int index, int& x, int& y, int& z, int& maxThreads);
void driverVersion(int& major, int& minor);
void runtimeVersion(int& major, int& minor);
void runtimeCapabilities(int index, int& major, int& minor);
bool isDeviceSuitable(int index, std::size_t minimumFreeMB, int minimumMajor, int minimumMinor);
bool isDeviceCapable(int index, std::size_t minimumFreeMB, int minimumMajor, int minimumMinor);
Dim3 blockSize(int index, unsigned int maxX, unsigned int maxY);
Dim3 linearBlockSize(int index, unsigned int maximum);
// Launch grid over n items with block extent b: (n + b + 1) / b.
inline unsigned int gridExtent(unsigned int n, unsigned int b) { return (n + b + 1) / b; }
inline Dim3 gridSize(unsigned int w, unsigned int h, const Dim3& block)
{
    return Dim3(gridExtent(w, block.x), gridExtent(h, block.y), 1);
}

void* deviceAlloc(std::size_t bytes);
void* deviceAllocPitch(std::size_t widthBytes, std::size_t rows, std::size_t& pitch);
void deviceFree(void* pointer);
Error copyHostToDevice(void* dst, const void* src, std::size_t bytes);
Error copyDeviceToHost(void* dst, const void* src, std::size_t bytes);
Error copyDeviceToDevice(void* dst, const void* src, std::size_t bytes);
Error clearDeviceMemory(void* pointer, std::size_t bytes);

// Nothing for success; otherwise logs "*** ERROR *** (text)" and throws a
// std::runtime_error carrying the runtime's text.
void checkError(Error error);
void* deviceMallocChecked(std::size_t bytes);
void deviceFreeChecked(void* pointer);
void copyHostToDeviceChecked(void* dst, const void* src, std::size_t bytes);
void copyDeviceToHostChecked(void* dst, const void* src, std::size_t bytes);
void copyDeviceToDeviceChecked(void* dst, const void* src, std::size_t bytes);
void clearDeviceMemoryChecked(void* pointer, std::size_t bytes);
// Other names of the checked calls.
void* mallocChecked(std::size_t bytes);
void freeChecked(void* pointer);
void copyToDeviceChecked(void* dst, const void* src, std::size_t bytes);
void copyToHostChecked(void* dst, const void* src, std::size_t bytes);

// Waits for the device, then reports the last error through checkError.
void synchronize();

void logDeviceReport(int index, bool aligned);
void logDeviceInfo(int index, bool aligned);
int probeRuntimeCapabilities();

// Every element of every slice becomes the value.
template <class T>
void setConstant(MobDeviceImage<T> image, T value);

// Configures a launch and, when that succeeds, runs the kernel body.
void launchKernel(const char* kernel, Dim3 grid, Dim3 block, std::size_t sharedBytes,
                  const Platform::Device::KernelBody& body);
// Configures a launch; when that succeeds runs the kernel body; then
// synchronises in either case (errors surface there as exceptions).
void launchAndSynchronize(const char* kernel, Dim3 grid, Dim3 block, std::size_t sharedBytes,
                          const Platform::Device::KernelBody& body);

} // namespace MobCuda

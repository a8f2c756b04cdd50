#pragma once
// Devices emulated in host memory, with controls for tests: memory sizes,
// injected failures and launch statistics.
#include "Platform/Device/DeviceRuntime.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Platform {
namespace Device {

struct LaunchRecord {
    std::string kernel;
    Dim3 grid;
    Dim3 block;
    std::size_t sharedBytes = 0;
    int device = -1;
};

class EmulatedBackend : public Backend {
public:
    explicit EmulatedBackend(const EmulatedConfig& config);
    ~EmulatedBackend() override;

    // ---- Test controls ----
    // The (skip + 1)-th and following calls of that kind fail with the error,
    // `times` calls in all (a negative count: every later call).
    void injectFailure(Call call, Error error, int skip = 0, int times = 1);
    // Launches of the named kernel fail asynchronously: the error shows at
    // the next synchronisation.
    void injectKernelFailure(const std::string& kernel, Error error, int skip = 0, int times = 1);
    void clearFailures();
    // Calls made since the last reset, per kind.
    int callCount(Call call) const;
    const std::vector<LaunchRecord>& launches() const { return mLaunches; }
    int launchCount(const std::string& kernel) const;
    void resetStatistics();

    DeviceProperties& properties(int device) { return mDevices.at(device).properties; }
    void setTotalMemory(int device, std::size_t bytes);
    // Makes the device report this much free memory now (allocations then
    // take from it).
    void setFreeMemory(int device, std::size_t bytes);
    std::size_t allocatedBytes(int device) const;
    std::size_t allocationCount(int device) const;
    void setDriverVersion(int v) { mConfig.driverVersion = v; }
    void setRuntimeVersion(int v) { mConfig.runtimeVersion = v; }

    // ---- Backend ----
    const char* name() const override { return "emulated"; }
    Error getDeviceCount(int* count) override;
    Error getDevice(int* device) override;
    Error setDevice(int device) override;
    Error getDeviceProperties(DeviceProperties* properties, int device) override;
    Error memGetInfo(std::size_t* freeBytes, std::size_t* totalBytes) override;
    Error malloc(void** pointer, std::size_t bytes) override;
    Error mallocPitch(void** pointer, std::size_t* pitch, std::size_t widthBytes, std::size_t rows) override;
    Error free(void* pointer) override;
    Error memcpy(void* dst, const void* src, std::size_t bytes, CopyKind kind) override;
    Error memcpy2D(void* dst, std::size_t dpitch, const void* src, std::size_t spitch, std::size_t widthBytes,
                   std::size_t rows, CopyKind kind) override;
    Error memset(void* pointer, int value, std::size_t bytes) override;
    Error memset2D(void* pointer, std::size_t pitch, int value, std::size_t widthBytes, std::size_t rows) override;
    Error deviceSynchronize() override;
    Error getLastError() override;
    Error driverGetVersion(int* version) override;
    Error runtimeGetVersion(int* version) override;
    Error configureCall(Dim3 grid, Dim3 block, std::size_t sharedBytes, int stream) override;
    Error setupArgument(const void* argument, std::size_t size, std::size_t offset) override;
    Error launch(const char* kernelName, const KernelBody& body) override;
    Error bindTexture2D(std::size_t* offset, TextureReference* texture, const void* pointer,
                        const ChannelFormatDesc* desc, std::size_t width, std::size_t height,
                        std::size_t pitch) override;
    Error unbindTexture(TextureReference* texture) override;
    Error eventCreate(Event* event) override;
    Error eventRecord(Event event, int stream) override;
    Error eventSynchronize(Event event) override;
    Error eventElapsedTime(float* milliseconds, Event start, Event stop) override;
    Error eventDestroy(Event event) override;

private:
    struct Fault {
        Error error;
        int skip;
        int times;
    };
    struct DeviceState {
        DeviceProperties properties;
        std::size_t reserved = 0; // memory taken by others
        std::size_t allocated = 0;
        std::size_t count = 0;
    };
    struct Allocation {
        std::size_t size;
        int device;
    };

    // Counts the call; returns the injected error, if any, and records it as
    // the thread's last error.
    Error enter(Call call);
    Error fail(Error error); // records and returns
    Error allocate(void** pointer, std::size_t bytes);
    int current();           // the calling thread's device
    bool validDevice(int d) const { return d >= 0 && d < static_cast<int>(mDevices.size()); }
    // Whether [p, p + bytes) lies inside one allocation.
    bool inside(const void* p, std::size_t bytes) const;
    bool checkRange(const void* p, std::size_t bytes, bool device) const;

    EmulatedConfig mConfig;
    std::vector<DeviceState> mDevices;
    std::map<std::uintptr_t, Allocation> mAllocations;
    mutable std::recursive_mutex mMutex;
    std::map<Call, Fault> mFaults;
    std::map<std::string, Fault> mKernelFaults;
    int mCalls[static_cast<int>(Call::Count)] = {};
    std::vector<LaunchRecord> mLaunches;
};

} // namespace Device
} // namespace Platform

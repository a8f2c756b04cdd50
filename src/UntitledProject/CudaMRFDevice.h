#pragma once
// The device records of the GPU MRF solver: one per device of the runtime,
// with its properties, the 2-D thread-block shape derived from its largest
// block and a tracker of the memory allocated through it, in a process-wide
// manager created on first use. Every operation that calls the runtime
// first selects the record's device; failed calls throw std::runtime_error
// with the runtime's text.
#include <memory>
#include <string>
#include <vector>

#include "MobCuda/MobCuda.h"
#include "Platform/Device/DeviceRuntime.h"
#include "UntitledProject/CudaMRFDeviceMemoryTracker.h"
#include "UntitledProject/CudaMRFKernelBase.h"

namespace CudaMRF {

class Device;

// Work that runs on a device record (Device::execute).
class DeviceJob {
public:
    virtual ~DeviceJob() = default;
    virtual void run(Device& device) = 0;
};

class Device {
public:
    Device(unsigned int index, const Platform::Device::DeviceProperties& properties);
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    unsigned int index() const { return mIndex; }
    const Platform::Device::DeviceProperties& properties() const { return mProperties; }
    Dim3 block2D() const { return mBlock; }
    Dim3 block1D() const;
    void setBlock(const Dim3& block) { mBlock = block; }
    Dim3 defaultBlock2D() const { return blockFor(mProperties.maxThreadsPerBlock); }
    // y: the largest power of two with y * y <= m (at least 1); x = y,
    // doubled while x * y < m.
    static Dim3 blockFor(int maxThreadsPerBlock);

    // Makes this record's device the current one.
    void select() const;
    void run(KernelBase& kernel) const;
    void execute(DeviceJob& job);

    void synchronize() const;
    void copyDeviceToDevice(void* dst, const void* src, std::size_t bytes) const;
    void copyDeviceToHost(void* dst, const void* src, std::size_t bytes) const;
    void copyHostToDevice(void* dst, const void* src, std::size_t bytes) const;
    void fill(void* address, int value, std::size_t bytes) const;
    void clear(void* address, std::size_t bytes) const;

    // Device memory recorded in the tracker until released. Releasing null
    // does nothing; an address this record did not hand out is refused
    // (invalid device pointer) and not freed.
    void* allocate(std::size_t bytes);
    void release(void* address);
    std::size_t allocatedBytes() const { return mTracker.total(); }
    const DeviceMemoryTracker& tracker() const { return mTracker; }

    // The properties report, one "label value" line each.
    std::string describe() const;

private:
    unsigned int mIndex;
    DeviceMemoryTracker mTracker;
    Platform::Device::DeviceProperties mProperties;
    Dim3 mBlock;
};

class DeviceManager {
public:
    static DeviceManager& instance();
    int deviceCount() const { return static_cast<int>(mDevices.size()); }
    // Null when there is no device.
    Device* current() const { return mCurrent; }
    // Selects the record first; null for an index without a record.
    Device* device(int index);
    // Record `index` becomes current and its device the calling thread's
    // (nothing when it is current already or has no record).
    void select(unsigned int index);

private:
    DeviceManager();
    std::vector<std::unique_ptr<Device>> mDevices;
    Device* mCurrent = nullptr;
};

} // namespace CudaMRF

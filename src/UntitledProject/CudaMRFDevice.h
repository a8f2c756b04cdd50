#pragma once
// The device records of the GPU MRF solver: one per device of the runtime,
// with its properties and the 2-D thread-block shape derived from its
// largest block, in a process-wide manager created on first use.
#include <string>
#include <vector>

#include "MobCuda/MobCuda.h"
#include "Platform/Device/DeviceRuntime.h"

namespace CudaMRF {

using Dim3 = MobCuda::Dim3;

class Device {
public:
    Device(unsigned int index, const Platform::Device::DeviceProperties& properties);

    unsigned int index() const { return mIndex; }
    const Platform::Device::DeviceProperties& properties() const { return mProperties; }
    Dim3 block2D() const { return mBlock; }
    Dim3 block1D() const;
    void setBlock(const Dim3& block) { mBlock = block; }
    Dim3 defaultBlock2D() const { return blockFor(mProperties.maxThreadsPerBlock); }
    // y: the largest power of two with y * y <= m (at least 1); x = y,
    // doubled while x * y < m.
    static Dim3 blockFor(int maxThreadsPerBlock);

    // Checked operations (std::runtime_error with the runtime's text).
    void synchronize() const;
    void copyDeviceToDevice(void* dst, const void* src, std::size_t bytes) const;
    void copyDeviceToHost(void* dst, const void* src, std::size_t bytes) const;
    void copyHostToDevice(void* dst, const void* src, std::size_t bytes) const;
    void clear(void* address, std::size_t bytes) const;
    // The properties report, one "label value" line each.
    std::string describe() const;

private:
    unsigned int mIndex;
    Platform::Device::DeviceProperties mProperties;
    Dim3 mBlock;
};

class DeviceManager {
public:
    static DeviceManager& instance();
    int deviceCount() const { return static_cast<int>(mDevices.size()); }
    // Null when there is no device.
    Device* current() const { return mCurrent; }
    Device* device(int index);

private:
    DeviceManager();
    std::vector<Device> mDevices;
    Device* mCurrent = nullptr;
};

} // namespace CudaMRF

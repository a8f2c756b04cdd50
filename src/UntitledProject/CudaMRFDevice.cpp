#include "UntitledProject/CudaMRFDevice.h"

#include <sstream>
#include <stdexcept>

namespace CudaMRF {

namespace {

void check(Platform::Device::Error e)
{
    if (e != Platform::Device::Success)
        throw std::runtime_error(Platform::Device::errorString(e));
}

} // namespace

Device::Device(unsigned int index, const Platform::Device::DeviceProperties& properties)
    : mIndex(index), mProperties(properties), mBlock(blockFor(properties.maxThreadsPerBlock))
{
}

Dim3 Device::blockFor(int m)
{
    unsigned int y = 1;
    while (static_cast<long long>(2 * y) * (2 * y) <= m)
        y *= 2;
    unsigned int x = y;
    while (static_cast<long long>(x) * y < m)
        x *= 2;
    return Dim3(x, y, 1);
}

Dim3 Device::block1D() const
{
    return Dim3(static_cast<unsigned int>(mProperties.maxThreadsPerBlock), 1, 1);
}

void Device::synchronize() const
{
    check(Platform::Device::deviceSynchronize());
}

void Device::copyDeviceToDevice(void* dst, const void* src, std::size_t bytes) const
{
    check(Platform::Device::memcpy(dst, src, bytes, Platform::Device::CopyKind::DeviceToDevice));
}

void Device::copyDeviceToHost(void* dst, const void* src, std::size_t bytes) const
{
    check(Platform::Device::memcpy(dst, src, bytes, Platform::Device::CopyKind::DeviceToHost));
}

void Device::copyHostToDevice(void* dst, const void* src, std::size_t bytes) const
{
    check(Platform::Device::memcpy(dst, src, bytes, Platform::Device::CopyKind::HostToDevice));
}

void Device::clear(void* address, std::size_t bytes) const
{
    check(Platform::Device::memset(address, 0, bytes));
}

std::string Device::describe() const
{
    const Platform::Device::DeviceProperties& p = mProperties;
    std::ostringstream s;
    s << "Major revision number:         " << p.major << "\n"
      << "Minor revision number:         " << p.minor << "\n"
      << "Name:                          " << p.name << "\n"
      << "Total global memory:           " << p.totalGlobalMem << "\n"
      << "Maximum threads per block:     " << p.maxThreadsPerBlock << "\n"
      << "Maximum block dimension:       (" << p.maxThreadsDim[0] << ", " << p.maxThreadsDim[1] << ", "
      << p.maxThreadsDim[2] << ")\n"
      << "Maximum grid dimension:        (" << p.maxGridSize[0] << ", " << p.maxGridSize[1] << ", "
      << p.maxGridSize[2] << ")\n"
      << "Clock rate:                    " << p.clockRate << "\n";
    return s.str();
}

DeviceManager& DeviceManager::instance()
{
    static DeviceManager manager;
    return manager;
}

DeviceManager::DeviceManager()
{
    int count = 0;
    if (Platform::Device::getDeviceCount(&count) != Platform::Device::Success || count <= 0)
        return;
    mDevices.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Platform::Device::DeviceProperties p;
        Platform::Device::getDeviceProperties(&p, i);
        mDevices.emplace_back(static_cast<unsigned int>(i), p);
    }
    mCurrent = &mDevices.front();
}

Device* DeviceManager::device(int index)
{
    return index >= 0 && index < deviceCount() ? &mDevices[static_cast<std::size_t>(index)] : nullptr;
}

} // namespace CudaMRF

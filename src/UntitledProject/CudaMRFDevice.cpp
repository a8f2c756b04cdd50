/*
 * Puts the device runtime behind one record per GPU and turns its error codes into exceptions. The
 * manager builds the records once, on first use, and remembers which one is current. Copies,
 * fills, allocations and launches go through select first, which has the manager switch devices
 * when another record is current. Memory from allocate is entered in the record's tracker, and
 * release accepts nothing but null and addresses found there.
 */
#include "UntitledProject/CudaMRFDevice.h"

#include "UntitledProject/CudaMRFKernelImpl.h"

#include <sstream>
#include <stdexcept>

namespace CudaMRF {

namespace {

// The error is reported by the exception, so it is taken off the thread's
// last error: later calls do not see it again.
void check(Platform::Device::Error e)
{
    if (e != Platform::Device::Success) {
        Platform::Device::getLastError();
        throw std::runtime_error(Platform::Device::errorString(e));
    }
}

} // namespace

// Gives the launch template in the kernel header access to the file-local check.
void checkCall(Platform::Device::Error e)
{
    check(e);
}

// The tracker keeps this record's address, which stays valid because records cannot be copied and
// the manager holds them on the heap.
Device::Device(unsigned int index, const Platform::Device::DeviceProperties& properties)
    : mIndex(index), mTracker(this), mProperties(properties), mBlock(blockFor(properties.maxThreadsPerBlock))
{
}

void Device::select() const
{
    DeviceManager::instance().select(mIndex);
}

void Device::run(KernelBase& kernel) const
{
    // The kernel starts on whichever device is current, so the switch has to come before the
    // launch.
    select();
    kernel.launch();
}

void Device::execute(DeviceJob& job)
{
    // Nothing is selected here: the record's own methods select for themselves, but a job that
    // calls the runtime directly has to call select first.
    job.run(*this);
}

Dim3 Device::blockFor(int m)
{
    // For 1024 threads y grows to 32 and x stays 32, giving 32 x 32. For 512, y stops at 16
    // because 32 * 32 is too many, and x doubles once to give 32 x 16. Zero gives 1 x 1.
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
    select();
    check(Platform::Device::deviceSynchronize());
}

void Device::copyDeviceToDevice(void* dst, const void* src, std::size_t bytes) const
{
    select();
    check(Platform::Device::memcpy(dst, src, bytes, Platform::Device::CopyKind::DeviceToDevice));
}

void Device::copyDeviceToHost(void* dst, const void* src, std::size_t bytes) const
{
    select();
    check(Platform::Device::memcpy(dst, src, bytes, Platform::Device::CopyKind::DeviceToHost));
}

void Device::copyHostToDevice(void* dst, const void* src, std::size_t bytes) const
{
    select();
    check(Platform::Device::memcpy(dst, src, bytes, Platform::Device::CopyKind::HostToDevice));
}

void Device::fill(void* address, int value, std::size_t bytes) const
{
    select();
    check(Platform::Device::memset(address, value, bytes));
}

void Device::clear(void* address, std::size_t bytes) const
{
    fill(address, 0, bytes);
}

void* Device::allocate(std::size_t bytes)
{
    select();
    void* address = nullptr;
    check(Platform::Device::malloc(&address, bytes));
    // A null result is returned but not recorded, and release ignores it later.
    if (address)
        mTracker.add(address, bytes);
    return address;
}

void Device::release(void* address)
{
    if (!address)
        return;
    // Handing the error code to check makes it throw, so the runtime is never asked to free a
    // foreign address.
    if (!mTracker.contains(address))
        check(Platform::Device::ErrorInvalidDevicePointer);
    select();
    check(Platform::Device::free(address));
    // Comes after the free on purpose: if that throws, the address stays recorded and its bytes
    // still count.
    mTracker.remove(address);
}

std::string Device::describe() const
{
    const Platform::Device::DeviceProperties& p = mProperties;
    std::ostringstream s;
    s << "Major revision number:         " << p.major << "\n"
      << "Minor revision number:         " << p.minor << "\n"
      << "Name:                          " << p.name << "\n"
      << "Total global memory:           " << p.totalGlobalMem << "\n"
      << "Total shared memory per block: " << p.sharedMemPerBlock << "\n"
      << "Total registers per block:     " << p.regsPerBlock << "\n"
      << "Warp size:                     " << p.warpSize << "\n"
      << "Maximum memory pitch:          " << p.memPitch << "\n"
      << "Maximum threads per block:     " << p.maxThreadsPerBlock << "\n"
      << "Maximum block dimension:       (" << p.maxThreadsDim[0] << ", " << p.maxThreadsDim[1] << ", "
      << p.maxThreadsDim[2] << ")\n"
      << "Maximum grid dimension:        (" << p.maxGridSize[0] << ", " << p.maxGridSize[1] << ", "
      << p.maxGridSize[2] << ")\n"
      << "Clock rate:                    " << p.clockRate << "\n"
      << "Total constant memory:         " << p.totalConstMem << "\n"
      << "Texture alignment:             " << p.textureAlignment << "\n"
      << "Concurrent copy and execution: " << (p.deviceOverlap ? "Yes" : "No") << "\n"
      << "Number of multiprocessors:     " << p.multiProcessorCount << "\n"
      << "Kernel execution timeout:      " << (p.kernelExecTimeoutEnabled ? "Yes" : "No") << "\n";
    return s.str();
}

DeviceManager& DeviceManager::instance()
{
    // A function-local static is built on the first call, and the language makes that safe when
    // several threads arrive at once.
    static DeviceManager manager;
    return manager;
}

DeviceManager::DeviceManager()
{
    int count = 0;
    // Without a device there are no records and mCurrent stays null; select then does nothing and
    // device returns null.
    if (Platform::Device::getDeviceCount(&count) != Platform::Device::Success || count <= 0)
        return;
    for (int i = 0; i < count; ++i) {
        Platform::Device::DeviceProperties p;
        Platform::Device::getDeviceProperties(&p, i);
        mDevices.push_back(std::make_unique<Device>(static_cast<unsigned int>(i), p));
    }
    // Record 0 becomes current without a setDevice call, so selecting it right afterwards does
    // nothing.
    mCurrent = mDevices.front().get();
}

Device* DeviceManager::device(int index)
{
    if (index < 0 || index >= deviceCount())
        return nullptr;
    select(static_cast<unsigned int>(index));
    return mDevices[static_cast<std::size_t>(index)].get();
}

void DeviceManager::select(unsigned int index)
{
    if (!mCurrent || mCurrent->index() == index || index >= mDevices.size())
        return;
    // The runtime switches first, so a failure throws while mCurrent still names the old record.
    check(Platform::Device::setDevice(static_cast<int>(index)));
    mCurrent = mDevices[index].get();
}

} // namespace CudaMRF

/*
 * Emulates a GPU in host memory: device allocations are ordinary heap blocks recorded by address,
 * and copies, fills and texture bindings are checked against that record before memory is touched.
 * Most calls first pass through enter(), which counts them and may return an injected failure,
 * then validate their arguments and report errors through fail(). The current device, last error
 * and pending launch configuration belong to the calling thread, while devices, allocations,
 * faults and statistics are shared and guarded by one mutex. A launch needs configureCall, then
 * optional setupArgument calls, then launch, which runs the kernel body for the blocks before it
 * returns. A kernel failure is not returned by launch but shows up later in deviceSynchronize or
 * getLastError.
 */
#include "Platform/Device/EmulatedBackend.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Platform {
namespace Device {

struct EventImpl {
    bool recorded = false;
    std::chrono::steady_clock::time_point time;
};

namespace {

// Per-thread state of the emulated runtime, tied to the backend that set it.
struct ThreadState {
    // Compared by address only and never dereferenced, so it may name a backend other than the one
    // now in use.
    const void* owner = nullptr;
    int device = 0;
    Error lastError = Success;
    bool configured = false;
    Dim3 grid, block;
    std::size_t shared = 0;
    std::vector<unsigned char> arguments; // of the configured call
};

constexpr std::size_t kArgumentBytes = 4096;

thread_local ThreadState tState;

// Returns this thread's state, resetting it when another backend used it last. After a switch the
// thread is back on device 0 with no error, configuration or arguments. Switching back does not
// restore the earlier state, since there is one slot per thread.
ThreadState& state(const void* owner)
{
    if (tState.owner != owner) {
        tState = ThreadState();
        tState.owner = owner;
    }
    return tState;
}

// Architecture of the code a device runs: binaries exist for 2.0, 3.0, 5.0
// and 6.0, PTX for 2.0; a binary runs on devices of its major version.
int runningArch(int major, int minor)
{
    (void)minor;
    if (major == 2 || major == 3 || major == 5 || major == 6)
        return major * 100;
    // Majors without a binary of their own, such as 4 or 7, run the 2.0 code; major 1 falls
    // through to 0, which launch reports as ErrorNoKernelImageForDevice.
    if (major >= 2)
        return 200;
    return 0;
}

// Rounds up to a multiple of a: 700 with 512 gives (700 + 511) / 512 * 512 = 1024. An alignment of
// 0 leaves v unchanged instead of dividing by zero.
std::size_t roundUp(std::size_t v, std::size_t a) { return a ? (v + a - 1) / a * a : v; }

// Tells whether one end of a copy lies in host memory. Callers negate it to decide whether
// checkRange must look for the range among the device allocations.
bool hostSide(CopyKind k, bool destination)
{
    switch (k) {
    case CopyKind::HostToHost: return true;
    case CopyKind::HostToDevice: return !destination;
    case CopyKind::DeviceToHost: return destination;
    case CopyKind::DeviceToDevice: return false;
    }
    // Reached only by a value outside the enumerators.
    return true;
}

} // namespace

EmulatedBackend::EmulatedBackend(const EmulatedConfig& config) : mConfig(config)
{
    // A negative count is treated as no devices, in which case calls that need one return
    // ErrorNoDevice.
    const int n = config.deviceCount < 0 ? 0 : config.deviceCount;
    mDevices.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        mDevices[i].properties = config.properties;
        // Several devices share one set of properties, so an index is appended to tell them apart:
        // "Card" becomes "Card 0" and "Card 1". A single device keeps the configured name.
        if (n > 1) {
            std::string nm = std::string(config.properties.name) + " " + std::to_string(i);
            std::strncpy(mDevices[i].properties.name, nm.c_str(), sizeof(mDevices[i].properties.name) - 1);
        }
    }
}

// Releases whatever callers did not free, so device pointers of this backend become invalid with
// it.
EmulatedBackend::~EmulatedBackend()
{
    for (auto& a : mAllocations)
        std::free(reinterpret_cast<void*>(a.first));
}

// Replaces any earlier fault for the same call, including its remaining counts. enter() consumes
// it.
void EmulatedBackend::injectFailure(Call call, Error error, int skip, int times)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mFaults[call] = Fault{error, skip, times};
}

// The fault is matched by exact kernel name and consumed in launch(), which still returns Success;
// the error goes to the launching thread's last error.
void EmulatedBackend::injectKernelFailure(const std::string& kernel, Error error, int skip, int times)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mKernelFaults[kernel] = Fault{error, skip, times};
}

void EmulatedBackend::clearFailures()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mFaults.clear();
    mKernelFaults.clear();
}

// Includes calls that ended in an error, injected or not, because enter() counts before it
// decides.
int EmulatedBackend::callCount(Call call) const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mCalls[static_cast<int>(call)];
}

// Counts launches that got past the configuration check, even those whose kernel was then kept
// from running by a fault.
int EmulatedBackend::launchCount(const std::string& kernel) const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    int n = 0;
    for (const auto& l : mLaunches)
        n += l.kernel == kernel;
    return n;
}

void EmulatedBackend::resetStatistics()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    for (int& c : mCalls)
        c = 0;
    mLaunches.clear();
}

// An unknown device index throws std::out_of_range here and in the three accessors below, unlike
// the runtime calls, which return an error code.
void EmulatedBackend::setTotalMemory(int device, std::size_t bytes)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mDevices.at(device).properties.totalGlobalMem = bytes;
}

// Makes memGetInfo report the given free size by reserving the rest. With a total of 1000 and 200
// allocated, asking for 300 reserves 500, and 1000 - (200 + 500) is 300. If the total cannot cover
// the request, nothing is reserved and the free size is simply what remains.
void EmulatedBackend::setFreeMemory(int device, std::size_t bytes)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    DeviceState& d = mDevices.at(device);
    const std::size_t total = d.properties.totalGlobalMem;
    const std::size_t used = d.allocated;
    d.reserved = total > used + bytes ? total - used - bytes : 0;
}

std::size_t EmulatedBackend::allocatedBytes(int device) const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mDevices.at(device).allocated;
}

std::size_t EmulatedBackend::allocationCount(int device) const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mDevices.at(device).count;
}

// Stores the error for this thread and hands it back, so callers can write return fail(...).
// Successful calls do not clear a stored error.
Error EmulatedBackend::fail(Error error)
{
    state(this).lastError = error;
    return error;
}

// Counts the call and applies its fault, if one is set. With skip 2 and times 1, the first two
// calls pass, the third fails and later ones pass again. Callers must return at once on a non-zero
// result, which fail() has already stored.
Error EmulatedBackend::enter(Call call)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    ++mCalls[static_cast<int>(call)];
    auto it = mFaults.find(call);
    if (it == mFaults.end())
        return Success;
    Fault& f = it->second;
    if (f.skip > 0) {
        --f.skip;
        return Success;
    }
    // A used-up fault stays in the map with times 0 and has no effect. A negative times is never
    // decremented, so the call keeps failing until the fault is replaced or cleared.
    if (f.times == 0)
        return Success;
    if (f.times > 0)
        --f.times;
    return fail(f.error);
}

int EmulatedBackend::current()
{
    ThreadState& s = state(this);
    return s.device;
}

// True when the whole range lies in a single allocation; a range running into a neighbouring one
// is refused. It takes no lock, so callers must hold mMutex. For an allocation at 0x1000 of 0x100
// bytes, 0x10 bytes at 0x10F0 fit, 0x11 do not.
bool EmulatedBackend::inside(const void* p, std::size_t bytes) const
{
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    // upper_bound finds the first allocation starting after the address, so the one before it is
    // the only candidate to contain it.
    auto it = mAllocations.upper_bound(a);
    if (it == mAllocations.begin())
        return false;
    --it;
    return a >= it->first && a + bytes <= it->first + it->second.size;
}

// An empty range passes even with a null pointer. A host range is only checked for null, as its
// real extent is unknown here; a device range must lie in an allocation. Callers hold mMutex.
bool EmulatedBackend::checkRange(const void* p, std::size_t bytes, bool device) const
{
    if (bytes == 0)
        return true;
    if (!p)
        return false;
    return !device || inside(p, bytes);
}

Error EmulatedBackend::getDeviceCount(int* count)
{
    if (Error e = enter(Call::GetDeviceCount)) {
        if (count)
            *count = 0;
        return e;
    }
    if (!count)
        return fail(ErrorInvalidValue);
    *count = static_cast<int>(mDevices.size());
    // The count of 0 has already been written, so the caller gets both a usable number and the
    // error.
    if (mDevices.empty())
        return fail(ErrorNoDevice);
    return Success;
}

Error EmulatedBackend::getDevice(int* device)
{
    if (Error e = enter(Call::GetDevice))
        return e;
    if (!device)
        return fail(ErrorInvalidValue);
    if (mDevices.empty())
        return fail(ErrorNoDevice);
    *device = current();
    return Success;
}

Error EmulatedBackend::setDevice(int device)
{
    if (Error e = enter(Call::SetDevice))
        return e;
    if (mDevices.empty())
        return fail(ErrorNoDevice);
    if (!validDevice(device))
        return fail(ErrorInvalidDevice);
    // Affects the calling thread only; other threads keep their own current device.
    state(this).device = device;
    return Success;
}

Error EmulatedBackend::getDeviceProperties(DeviceProperties* properties, int device)
{
    if (Error e = enter(Call::GetDeviceProperties))
        return e;
    if (!properties)
        return fail(ErrorInvalidValue);
    if (!validDevice(device))
        return fail(ErrorInvalidDevice);
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    *properties = mDevices[device].properties;
    return Success;
}

Error EmulatedBackend::memGetInfo(std::size_t* freeBytes, std::size_t* totalBytes)
{
    if (Error e = enter(Call::MemGetInfo))
        return e;
    if (!freeBytes || !totalBytes)
        return fail(ErrorInvalidValue);
    const int d = current();
    // A thread starts on device 0, which is invalid only when the backend has no devices.
    if (!validDevice(d))
        return fail(ErrorNoDevice);
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    const DeviceState& s = mDevices[d];
    const std::size_t total = s.properties.totalGlobalMem;
    const std::size_t used = s.allocated + s.reserved;
    *totalBytes = total;
    *freeBytes = total > used ? total - used : 0;
    return Success;
}

// Shared by malloc and mallocPitch. Charges the current device and writes *pointer only on
// success; the callers have already set it to null.
Error EmulatedBackend::allocate(void** pointer, std::size_t bytes)
{
    const int d = current();
    if (!validDevice(d))
        return fail(ErrorNoDevice);
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    DeviceState& s = mDevices[d];
    const std::size_t total = s.properties.totalGlobalMem;
    const std::size_t used = s.allocated + s.reserved;
    const std::size_t freeBytes = total > used ? total - used : 0;
    if (bytes > freeBytes)
        return fail(ErrorMemoryAllocation);
    // A zero-byte request still gets a distinct, freeable block. It is recorded with size 0, so it
    // uses no device memory but does count as an allocation.
    const std::size_t size = bytes == 0 ? 1 : bytes;
    // The size is rounded because aligned_alloc expects a multiple of the alignment.
    void* p = std::aligned_alloc(256, roundUp(size, 256));
    if (!p)
        return fail(ErrorMemoryAllocation);
    // The requested size is recorded, not the rounded one, so accesses into the padding fail the
    // range check.
    mAllocations[reinterpret_cast<std::uintptr_t>(p)] = Allocation{bytes, d};
    s.allocated += bytes;
    ++s.count;
    *pointer = p;
    return Success;
}

Error EmulatedBackend::malloc(void** pointer, std::size_t bytes)
{
    if (pointer)
        *pointer = nullptr;
    if (Error e = enter(Call::Malloc))
        return e;
    if (!pointer)
        return fail(ErrorInvalidValue);
    return allocate(pointer, bytes);
}

Error EmulatedBackend::mallocPitch(void** pointer, std::size_t* pitch, std::size_t widthBytes, std::size_t rows)
{
    if (pointer)
        *pointer = nullptr;
    if (Error e = enter(Call::MallocPitch))
        return e;
    if (!pointer || !pitch)
        return fail(ErrorInvalidValue);
    // A width of 700 bytes with alignment 512 gives a pitch of 1024, and 10 rows then take 10240
    // bytes.
    const std::size_t p = roundUp(widthBytes == 0 ? 1 : widthBytes, mConfig.pitchAlignment);
    // Divides instead of multiplying so that p * rows cannot wrap to a small size that would be
    // allocated successfully.
    if (rows != 0 && p > static_cast<std::size_t>(-1) / rows)
        return fail(ErrorMemoryAllocation);
    if (Error e = allocate(pointer, p * rows))
        return e;
    *pitch = p;
    return Success;
}

Error EmulatedBackend::free(void* pointer)
{
    if (Error e = enter(Call::Free))
        return e;
    if (!pointer)
        return Success;
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    // Only the exact start of an allocation is accepted; a pointer into its middle gives
    // ErrorInvalidDevicePointer.
    auto it = mAllocations.find(reinterpret_cast<std::uintptr_t>(pointer));
    if (it == mAllocations.end())
        return fail(ErrorInvalidDevicePointer);
    // Credits the device that made the allocation, which need not be the thread's current one.
    DeviceState& s = mDevices[it->second.device];
    s.allocated -= it->second.size;
    --s.count;
    mAllocations.erase(it);
    std::free(pointer);
    return Success;
}

Error EmulatedBackend::memcpy(void* dst, const void* src, std::size_t bytes, CopyKind kind)
{
    if (Error e = enter(Call::Memcpy))
        return e;
    if (mDevices.empty())
        return fail(ErrorNoDevice);
    {
        // The lock covers the check only, so long copies do not block other threads. The caller
        // must not free either range until the copy returns.
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        if (!checkRange(dst, bytes, !hostSide(kind, true)) || !checkRange(src, bytes, !hostSide(kind, false)))
            return fail(ErrorInvalidValue);
    }
    // With zero bytes the pointers may be null, which memmove does not allow.
    if (bytes)
        std::memmove(dst, src, bytes);
    return Success;
}

Error EmulatedBackend::memcpy2D(void* dst, std::size_t dpitch, const void* src, std::size_t spitch,
                                std::size_t widthBytes, std::size_t rows, CopyKind kind)
{
    if (Error e = enter(Call::Memcpy2D))
        return e;
    if (mDevices.empty())
        return fail(ErrorNoDevice);
    if (rows == 0 || widthBytes == 0)
        return Success;
    if (widthBytes > dpitch || widthBytes > spitch)
        return fail(ErrorInvalidValue);
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        // The last row needs no padding after it: pitch 1024, width 700 and 3 rows span 2 * 1024 +
        // 700 = 2748 bytes.
        const std::size_t dspan = dpitch * (rows - 1) + widthBytes;
        const std::size_t sspan = spitch * (rows - 1) + widthBytes;
        if (!checkRange(dst, dspan, !hostSide(kind, true)) || !checkRange(src, sspan, !hostSide(kind, false)))
            return fail(ErrorInvalidValue);
    }
    for (std::size_t r = 0; r < rows; ++r)
        std::memmove(static_cast<char*>(dst) + r * dpitch, static_cast<const char*>(src) + r * spitch, widthBytes);
    return Success;
}

Error EmulatedBackend::memset(void* pointer, int value, std::size_t bytes)
{
    if (Error e = enter(Call::Memset))
        return e;
    if (mDevices.empty())
        return fail(ErrorNoDevice);
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        if (!checkRange(pointer, bytes, true))
            return fail(ErrorInvalidValue);
    }
    if (bytes)
        std::memset(pointer, value, bytes);
    return Success;
}

Error EmulatedBackend::memset2D(void* pointer, std::size_t pitch, int value, std::size_t widthBytes,
                                std::size_t rows)
{
    if (Error e = enter(Call::Memset2D))
        return e;
    if (mDevices.empty())
        return fail(ErrorNoDevice);
    if (rows == 0 || widthBytes == 0)
        return Success;
    if (widthBytes > pitch)
        return fail(ErrorInvalidValue);
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        if (!checkRange(pointer, pitch * (rows - 1) + widthBytes, true))
            return fail(ErrorInvalidValue);
    }
    // Only widthBytes of each row are written; the padding up to the pitch keeps its contents.
    for (std::size_t r = 0; r < rows; ++r)
        std::memset(static_cast<char*>(pointer) + r * pitch, value, widthBytes);
    return Success;
}

Error EmulatedBackend::deviceSynchronize()
{
    if (Error e = enter(Call::DeviceSynchronize))
        return e;
    if (mDevices.empty())
        return fail(ErrorNoDevice);
    // There is nothing to wait for, as launches finish before they return. The stored error, which
    // may stem from any earlier failed call of this thread, is left in place for getLastError to
    // clear.
    return state(this).lastError;
}

// Reads and clears in one step, so a second call returns Success. It bypasses enter() and is
// therefore neither counted nor open to injected failures.
Error EmulatedBackend::getLastError()
{
    ThreadState& s = state(this);
    const Error e = s.lastError;
    s.lastError = Success;
    return e;
}

Error EmulatedBackend::driverGetVersion(int* version)
{
    if (Error e = enter(Call::DriverGetVersion))
        return e;
    if (!version)
        return fail(ErrorInvalidValue);
    *version = mConfig.driverVersion;
    return Success;
}

Error EmulatedBackend::runtimeGetVersion(int* version)
{
    if (Error e = enter(Call::RuntimeGetVersion))
        return e;
    if (!version)
        return fail(ErrorInvalidValue);
    *version = mConfig.runtimeVersion;
    return Success;
}

Error EmulatedBackend::configureCall(Dim3 grid, Dim3 block, std::size_t sharedBytes, int stream)
{
    ThreadState& s = state(this);
    // Dropped before anything can fail, so a rejected configuration cannot leave an older one, or
    // its arguments, to be launched by mistake.
    s.configured = false;
    s.arguments.clear();
    if (Error e = enter(Call::ConfigureCall))
        return e;
    const int d = current();
    if (!validDevice(d))
        return fail(ErrorNoDevice);
    DeviceProperties p;
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        p = mDevices[d].properties;
    }
    // Widened before multiplying: a 65536 x 65536 block would wrap to 0 in 32 bits and pass the
    // limit.
    const unsigned long long threads =
        static_cast<unsigned long long>(block.x) * block.y * block.z;
    if (block.x == 0 || block.y == 0 || block.z == 0 || grid.x == 0 || grid.y == 0 || grid.z == 0 ||
        threads > static_cast<unsigned long long>(p.maxThreadsPerBlock) ||
        block.x > static_cast<unsigned>(p.maxThreadsDim[0]) || block.y > static_cast<unsigned>(p.maxThreadsDim[1]) ||
        block.z > static_cast<unsigned>(p.maxThreadsDim[2]) || grid.x > static_cast<unsigned>(p.maxGridSize[0]) ||
        grid.y > static_cast<unsigned>(p.maxGridSize[1]) || grid.z > static_cast<unsigned>(p.maxGridSize[2]) ||
        stream != 0)
        return fail(ErrorInvalidConfiguration);
    if (sharedBytes > 48 * 1024)
        return fail(ErrorLaunchOutOfResources);
    s.configured = true;
    s.grid = grid;
    s.block = block;
    s.shared = sharedBytes;
    return Success;
}

Error EmulatedBackend::setupArgument(const void* argument, std::size_t size, std::size_t offset)
{
    ThreadState& s = state(this);
    if (Error e = enter(Call::SetupArgument))
        return e;
    if (!s.configured)
        return fail(ErrorInvalidConfiguration);
    // Testing the offset first keeps the subtraction from wrapping. At offset 4092 a 4-byte
    // argument fits and an 8-byte one does not.
    if (!argument || size == 0 || offset > kArgumentBytes || size > kArgumentBytes - offset)
        return fail(ErrorInvalidValue);
    // Arguments may arrive in any order, and gaps read as zero: 4 bytes at offset 8 as the first
    // argument make a 12-byte block whose first 8 bytes are 0.
    if (s.arguments.size() < offset + size)
        s.arguments.resize(offset + size, 0);
    std::memcpy(s.arguments.data() + offset, argument, size);
    return Success;
}

// Runs the body once per block, and returns only when all blocks are done. An injected Launch
// failure returns before the configuration is used up, so the launch can be repeated without
// configuring again.
Error EmulatedBackend::launch(const char* kernelName, const KernelBody& body)
{
    ThreadState& s = state(this);
    if (Error e = enter(Call::Launch))
        return e;
    if (!s.configured)
        return fail(ErrorInvalidConfiguration);
    // Each configuration serves one launch, even if the kernel then fails.
    s.configured = false;
    const int d = current();
    int major, minor;
    Error kernelError = Success;
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        major = mDevices[d].properties.major;
        minor = mDevices[d].properties.minor;
        mLaunches.push_back(LaunchRecord{kernelName ? kernelName : "", s.grid, s.block, s.shared, d});
        auto it = mKernelFaults.find(kernelName ? kernelName : "");
        if (it != mKernelFaults.end()) {
            Fault& f = it->second;
            if (f.skip > 0)
                --f.skip;
            else if (f.times != 0) {
                if (f.times > 0)
                    --f.times;
                kernelError = f.error;
            }
        }
    }
    const int arch = runningArch(major, minor);
    // Takes precedence over an injected kernel error.
    if (arch == 0)
        kernelError = ErrorNoKernelImageForDevice;
    if (kernelError) {
        // The kernel does not run; its failure shows at the synchronisation.
        s.lastError = kernelError;
        return Success;
    }
    // Local copies keep this launch stable if the body itself calls the runtime on this thread and
    // changes its state.
    const Dim3 grid = s.grid, block = s.block;
    const std::size_t shared = s.shared;
    const std::vector<unsigned char> arguments = std::move(s.arguments);
    // A moved-from vector has unspecified contents; clearing makes it definitely empty.
    s.arguments.clear();
    const long long blocks = static_cast<long long>(grid.x) * grid.y * grid.z;
    auto runBlock = [&](long long i, std::vector<unsigned char>& sharedMemory) {
        BlockContext c;
        c.gridDim = grid;
        c.blockDim = block;
        // Turns the linear index into a grid position with x running fastest. In a 4 x 3 x 2 grid,
        // block 17 is x = 17 % 4 = 1, y = (17 / 4) % 3 = 1, z = 17 / 12 = 1.
        c.blockIdx.x = static_cast<unsigned>(i % grid.x);
        c.blockIdx.y = static_cast<unsigned>((i / grid.x) % grid.y);
        c.blockIdx.z = static_cast<unsigned>(i / (static_cast<long long>(grid.x) * grid.y));
        c.shared = sharedMemory.empty() ? nullptr : sharedMemory.data();
        c.arch = arch;
        c.arguments = arguments.empty() ? nullptr : arguments.data();
        c.argumentBytes = arguments.size();
        body(c);
    };
    // In parallel mode the body is called from several threads at once, so blocks must not rely on
    // their order and must update common data atomically.
    if (mConfig.parallelBlocks && blocks > 1) {
#pragma omp parallel
        {
            // One buffer per OpenMP thread, zeroed once and reused for its blocks. A block may
            // find the previous block's data there, so kernels must initialise shared memory
            // themselves.
            std::vector<unsigned char> sharedMemory(shared);
#pragma omp for schedule(static)
            for (long long i = 0; i < blocks; ++i)
                runBlock(i, sharedMemory);
        }
    } else {
        std::vector<unsigned char> sharedMemory(shared);
        for (long long i = 0; i < blocks; ++i)
            runBlock(i, sharedMemory);
    }
    return Success;
}

Error EmulatedBackend::bindTexture2D(std::size_t* offset, TextureReference* texture, const void* pointer,
                                     const ChannelFormatDesc* desc, std::size_t width, std::size_t height,
                                     std::size_t pitch)
{
    if (offset)
        *offset = 0;
    if (Error e = enter(Call::BindTexture))
        return e;
    if (!texture || !desc)
        return fail(ErrorInvalidValue);
    // desc->x is in bits: 100 texels of 32 bits need a pitch of at least 400 bytes. A rejected
    // binding also marks the texture unbound, so an earlier binding does not survive it.
    if (!pointer || width == 0 || height == 0 || pitch < width * (desc->x / 8)) {
        texture->bound = false;
        return fail(ErrorInvalidValue);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        // The texture must lie in one device allocation; as with 2-D copies, the last row needs no
        // padding.
        if (!inside(pointer, pitch * (height - 1) + width * (desc->x / 8))) {
            texture->bound = false;
            return fail(ErrorInvalidValue);
        }
    }
    texture->channelDesc = *desc;
    texture->ptr = pointer;
    texture->width = width;
    texture->height = height;
    texture->pitch = pitch;
    texture->bound = true;
    return Success;
}

Error EmulatedBackend::unbindTexture(TextureReference* texture)
{
    if (Error e = enter(Call::UnbindTexture))
        return e;
    if (!texture)
        return fail(ErrorInvalidValue);
    texture->bound = false;
    texture->ptr = nullptr;
    return Success;
}

Error EmulatedBackend::eventCreate(Event* event)
{
    // Cleared first so that the caller holds null after any failure. On success the caller owns
    // the event and releases it with eventDestroy.
    if (event)
        *event = nullptr;
    if (Error e = enter(Call::EventCreate))
        return e;
    if (!event)
        return fail(ErrorInvalidValue);
    *event = new EventImpl();
    return Success;
}

Error EmulatedBackend::eventRecord(Event event, int stream)
{
    if (Error e = enter(Call::EventRecord))
        return e;
    if (!event)
        return fail(ErrorInvalidResourceHandle);
    event->recorded = true;
    // Host time is enough, because this thread's earlier launches have already finished. Recording
    // again overwrites the earlier time.
    event->time = std::chrono::steady_clock::now();
    return Success;
}

Error EmulatedBackend::eventSynchronize(Event event)
{
    if (Error e = enter(Call::EventSynchronize))
        return e;
    if (!event)
        return fail(ErrorInvalidResourceHandle);
    return Success;
}

Error EmulatedBackend::eventElapsedTime(float* milliseconds, Event start, Event stop)
{
    if (Error e = enter(Call::EventElapsedTime))
        return e;
    if (!milliseconds)
        return fail(ErrorInvalidValue);
    if (!start || !stop)
        return fail(ErrorInvalidResourceHandle);
    // An event that was never recorded has no meaningful time. The result is negative when stop
    // was recorded before start.
    if (!start->recorded || !stop->recorded)
        return fail(ErrorInvalidResourceHandle);
    *milliseconds =
        std::chrono::duration<float, std::milli>(stop->time - start->time).count();
    return Success;
}

// Accepts null, since deleting null does nothing. It bypasses enter(), so it is not counted and
// cannot be made to fail.
Error EmulatedBackend::eventDestroy(Event event)
{
    delete event;
    return Success;
}

} // namespace Device
} // namespace Platform

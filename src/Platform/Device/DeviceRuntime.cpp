/*
 * Routes a CUDA-like set of device calls to whichever backend is current, and gives kernels
 * texture reads and an atomic add on the host. The free functions each ask currentBackend() for
 * the object in the registry and pass their arguments on unchanged. useNoneBackend() and
 * useEmulatedBackend() switch it; if neither has run, the first call installs a backend that
 * reports no device. The registry keeps replaced backends alive, so a reference taken before a
 * switch stays valid until exit.
 */
#include "Platform/Device/DeviceRuntime.h"
#include "Platform/Device/EmulatedBackend.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace Platform {
namespace Device {

Backend::~Backend() = default;

// The texts are literals: the caller may keep the pointer and must not free it. A value outside
// the listed ones gets the default text.
const char* errorString(Error error)
{
    switch (error) {
    case Success: return "no error";
    case ErrorInvalidValue: return "invalid argument";
    case ErrorMemoryAllocation: return "out of memory";
    case ErrorInitialization: return "initialization error";
    case ErrorLaunchFailure: return "unspecified launch failure";
    case ErrorLaunchOutOfResources: return "too many resources requested for launch";
    case ErrorInvalidConfiguration: return "invalid configuration argument";
    case ErrorInvalidDevice: return "invalid device ordinal";
    case ErrorInvalidDevicePointer: return "invalid device pointer";
    case ErrorInvalidTexture: return "invalid texture reference";
    case ErrorUnknown: return "unknown error";
    case ErrorInvalidResourceHandle: return "invalid resource handle";
    case ErrorNotReady: return "device not ready";
    case ErrorNoDevice: return "no CUDA-capable device is detected";
    case ErrorNoKernelImageForDevice: return "no kernel image is available for execution on the device";
    default: return "unrecognized error code";
    }
}

// Memory sizes are in bytes: 1 GiB of global memory, 49152 of shared memory per block and 65536 of
// constant memory.
DeviceProperties EmulatedConfig::defaultProperties()
{
    DeviceProperties p;
    std::strncpy(p.name, "Emulated Device", sizeof p.name - 1);
    p.totalGlobalMem = std::size_t(1) << 30;
    p.maxThreadsPerBlock = 1024;
    p.maxThreadsDim[0] = 1024;
    p.maxThreadsDim[1] = 1024;
    p.maxThreadsDim[2] = 64;
    p.maxGridSize[0] = 2147483647;
    p.maxGridSize[1] = 65535;
    p.maxGridSize[2] = 65535;
    p.major = 6;
    p.minor = 1;
    p.sharedMemPerBlock = 48 * 1024;
    p.regsPerBlock = 65536;
    p.warpSize = 32;
    p.memPitch = 2147483647;
    p.totalConstMem = 64 * 1024;
    p.textureAlignment = 512;
    p.deviceOverlap = 1;
    p.multiProcessorCount = 8;
    return p;
}

namespace {

// No device: every call reports that none is present.
class NoneBackend : public Backend {
public:
    const char* name() const override { return "none"; }
    Error getDeviceCount(int* count) override
    {
        // Set along with the error, so a caller that looks only at the count still sees zero
        // devices.
        if (count)
            *count = 0;
        return ErrorNoDevice;
    }
    Error getDevice(int*) override { return ErrorNoDevice; }
    Error setDevice(int) override { return ErrorNoDevice; }
    Error getDeviceProperties(DeviceProperties*, int) override { return ErrorNoDevice; }
    Error memGetInfo(std::size_t*, std::size_t*) override { return ErrorNoDevice; }
    Error malloc(void** p, std::size_t) override
    {
        // Cleared before failing, so a caller that ignores the error holds null and not an
        // indeterminate pointer.
        if (p)
            *p = nullptr;
        return ErrorNoDevice;
    }
    Error mallocPitch(void** p, std::size_t*, std::size_t, std::size_t) override
    {
        if (p)
            *p = nullptr;
        return ErrorNoDevice;
    }
    Error free(void*) override { return ErrorNoDevice; }
    Error memcpy(void*, const void*, std::size_t, CopyKind) override { return ErrorNoDevice; }
    Error memcpy2D(void*, std::size_t, const void*, std::size_t, std::size_t, std::size_t, CopyKind) override
    {
        return ErrorNoDevice;
    }
    Error memset(void*, int, std::size_t) override { return ErrorNoDevice; }
    Error memset2D(void*, std::size_t, int, std::size_t, std::size_t) override { return ErrorNoDevice; }
    Error deviceSynchronize() override { return ErrorNoDevice; }
    // Failures of this backend are told only by the return value of the failing call; none is
    // remembered for a later query.
    Error getLastError() override { return Success; }
    Error driverGetVersion(int* v) override
    {
        // Version 0 comes with Success, so the return value alone does not show that a device is
        // missing.
        if (v)
            *v = 0;
        return Success;
    }
    Error runtimeGetVersion(int* v) override
    {
        if (v)
            *v = 0;
        return Success;
    }
    Error configureCall(Dim3, Dim3, std::size_t, int) override { return ErrorNoDevice; }
    Error setupArgument(const void*, std::size_t, std::size_t) override { return ErrorNoDevice; }
    Error launch(const char*, const KernelBody&) override { return ErrorNoDevice; }
    Error bindTexture2D(std::size_t*, TextureReference*, const void*, const ChannelFormatDesc*, std::size_t,
                        std::size_t, std::size_t) override
    {
        return ErrorNoDevice;
    }
    Error unbindTexture(TextureReference* t) override
    {
        // Works without a device: the reference is really cleared, and tex2DFloat() and tex2DInt()
        // give 0 for it afterwards.
        if (t) {
            t->bound = false;
            t->ptr = nullptr;
        }
        return Success;
    }
    Error eventCreate(Event* e) override
    {
        if (e)
            *e = nullptr;
        return ErrorNoDevice;
    }
    Error eventRecord(Event, int) override { return ErrorNoDevice; }
    Error eventSynchronize(Event) override { return ErrorNoDevice; }
    Error eventElapsedTime(float* ms, Event, Event) override
    {
        if (ms)
            *ms = 0.0f;
        return ErrorNoDevice;
    }
    Error eventDestroy(Event) override { return Success; }
};

// The mutex guards the choice of backend, not the calls made on it. The vector owns the backends
// and current points at one of them; growth of the vector moves the owning pointers, not the
// objects, so current stays good.
struct Registry {
    std::mutex mutex;
    Backend* current = nullptr;
    std::vector<std::unique_ptr<Backend>> all; // kept until exit
};

Registry& registry()
{
    static Registry r;
    return r;
}

// The caller must hold the registry's mutex; it is not taken here, because currentBackend() calls
// this with the lock already held and a std::mutex cannot be locked twice by one thread.
Backend* install(std::unique_ptr<Backend> b)
{
    Registry& r = registry();
    r.all.push_back(std::move(b));
    r.current = r.all.back().get();
    return r.current;
}

} // namespace

// The lock ends on return, so the call then made on the backend runs outside it, and a switch on
// another thread does not wait for that call.
Backend& currentBackend()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.current)
        install(std::make_unique<NoneBackend>());
    return *r.current;
}

void useNoneBackend()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    install(std::make_unique<NoneBackend>());
}

EmulatedBackend& useEmulatedBackend(const EmulatedConfig& config)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // The downcast needs no check: install() returns the very object made in this expression.
    return *static_cast<EmulatedBackend*>(install(std::make_unique<EmulatedBackend>(config)));
}

// Null when another kind of backend is current. Asking also installs the none backend if nothing
// was chosen yet.
EmulatedBackend* emulatedBackend() { return dynamic_cast<EmulatedBackend*>(&currentBackend()); }

// Each of these functions looks the backend up anew, so a switch takes effect from the next call.
Error getDeviceCount(int* count) { return currentBackend().getDeviceCount(count); }
Error getDevice(int* device) { return currentBackend().getDevice(device); }
Error setDevice(int device) { return currentBackend().setDevice(device); }
Error getDeviceProperties(DeviceProperties* p, int device) { return currentBackend().getDeviceProperties(p, device); }
Error memGetInfo(std::size_t* f, std::size_t* t) { return currentBackend().memGetInfo(f, t); }
Error malloc(void** p, std::size_t bytes) { return currentBackend().malloc(p, bytes); }
Error mallocPitch(void** p, std::size_t* pitch, std::size_t w, std::size_t rows)
{
    return currentBackend().mallocPitch(p, pitch, w, rows);
}
Error free(void* p) { return currentBackend().free(p); }
Error memcpy(void* dst, const void* src, std::size_t bytes, CopyKind kind)
{
    return currentBackend().memcpy(dst, src, bytes, kind);
}
Error memcpy2D(void* dst, std::size_t dpitch, const void* src, std::size_t spitch, std::size_t w, std::size_t rows,
               CopyKind kind)
{
    return currentBackend().memcpy2D(dst, dpitch, src, spitch, w, rows, kind);
}
Error memset(void* p, int v, std::size_t bytes) { return currentBackend().memset(p, v, bytes); }
Error memset2D(void* p, std::size_t pitch, int v, std::size_t w, std::size_t rows)
{
    return currentBackend().memset2D(p, pitch, v, w, rows);
}
Error deviceSynchronize() { return currentBackend().deviceSynchronize(); }
Error getLastError() { return currentBackend().getLastError(); }
Error driverGetVersion(int* v) { return currentBackend().driverGetVersion(v); }
Error runtimeGetVersion(int* v) { return currentBackend().runtimeGetVersion(v); }
// configureCall(), setupArgument() and launch() are separate lookups too: switching backends
// between them would send parts of one kernel launch to different objects.
Error configureCall(Dim3 grid, Dim3 block, std::size_t shared, int stream)
{
    return currentBackend().configureCall(grid, block, shared, stream);
}
Error setupArgument(const void* argument, std::size_t size, std::size_t offset)
{
    return currentBackend().setupArgument(argument, size, offset);
}
Error launch(const char* name, const KernelBody& body) { return currentBackend().launch(name, body); }
Error bindTexture2D(std::size_t* offset, TextureReference* t, const void* p, const ChannelFormatDesc* d,
                    std::size_t w, std::size_t h, std::size_t pitch)
{
    return currentBackend().bindTexture2D(offset, t, p, d, w, h, pitch);
}
Error unbindTexture(TextureReference* t) { return currentBackend().unbindTexture(t); }
Error eventCreate(Event* e) { return currentBackend().eventCreate(e); }
Error eventRecord(Event e, int stream) { return currentBackend().eventRecord(e, stream); }
Error eventSynchronize(Event e) { return currentBackend().eventSynchronize(e); }
Error eventElapsedTime(float* ms, Event a, Event b) { return currentBackend().eventElapsedTime(ms, a, b); }
Error eventDestroy(Event e) { return currentBackend().eventDestroy(e); }

namespace {

// Limits an index to 0..n-1: with n = 4, -1 gives 0 and 7 gives 3. Negatives are handled first,
// since the cast to std::size_t would turn them into huge values that end at n-1.
inline long clampIndex(long i, std::size_t n)
{
    if (i < 0)
        return 0;
    if (n == 0)
        return 0;
    if (static_cast<std::size_t>(i) >= n)
        return static_cast<long>(n) - 1;
    return i;
}

template <class T>
inline T texel(const TextureReference& t, long x, long y)
{
    x = clampIndex(x, t.width);
    y = clampIndex(y, t.height);
    // The pitch is the distance between rows in bytes, so the row is found on a char pointer; only
    // x is scaled by the texel size.
    const char* row = static_cast<const char*>(t.ptr) + static_cast<std::size_t>(y) * t.pitch;
    T v;
    // Copying the bytes puts no alignment demand on the texture's address or pitch.
    std::memcpy(&v, row + static_cast<std::size_t>(x) * sizeof(T), sizeof(T));
    return v;
}

} // namespace

float tex2DFloat(const TextureReference& t, float x, float y)
{
    if (!t.bound || !t.ptr || t.width == 0 || t.height == 0)
        return 0.0f;
    // Point sampling takes the texel whose cell holds the coordinate: x = 1.9 reads column 1, and
    // x = -0.2 floors to -1, which texel() clamps to 0.
    if (t.filterMode == FilterMode::Point)
        return texel<float>(t, static_cast<long>(std::floor(x)), static_cast<long>(std::floor(y)));
    // Texel centres lie at half coordinates, so the shift makes them whole: x = 1.5 gives xb = 1
    // and a = 0, exactly column 1, while x = 2 gives xb = 1.5 and a = 0.5, halfway between columns
    // 1 and 2.
    const float xb = x - 0.5f;
    const float yb = y - 0.5f;
    // Floor, not a plain cast, keeps a and b in 0..1 left of the first centre: x = 0 gives xb =
    // -0.5, fx = -1 and a = 0.5. Columns -1 and 0 both clamp to 0, so the edge value comes out.
    const float fx = std::floor(xb);
    const float fy = std::floor(yb);
    const float a = xb - fx;
    const float b = yb - fy;
    const long i = static_cast<long>(fx);
    const long j = static_cast<long>(fy);
    const float t00 = texel<float>(t, i, j);
    const float t10 = texel<float>(t, i + 1, j);
    const float t01 = texel<float>(t, i, j + 1);
    const float t11 = texel<float>(t, i + 1, j + 1);
    // The four weights add up to 1, so an area of equal texels keeps its value, apart from
    // rounding.
    return (1.0f - a) * (1.0f - b) * t00 + a * (1.0f - b) * t10 + (1.0f - a) * b * t01 + a * b * t11;
}

int tex2DInt(const TextureReference& t, float x, float y)
{
    if (!t.bound || !t.ptr || t.width == 0 || t.height == 0)
        return 0;
    // Integer textures are always read with point sampling.
    return texel<int>(t, static_cast<long>(std::floor(x)), static_cast<long>(std::floor(y)));
}

// Adds to a float shared by threads and returns the value from before the addition. The relaxed
// order makes only this addition atomic; it does not order other memory accesses around it.
float atomicAdd(float* address, float value)
{
    float expected;
    __atomic_load(address, &expected, __ATOMIC_RELAXED);
    float desired;
    do {
        // A failed exchange reloads expected, so the sum is made again from the newest value.
        // Adding 2 to 1.5 tries 3.5; if another thread has stored 2 meanwhile, the next round
        // tries 4. The weak form may also fail without a change, which costs one more round.
        desired = expected + value;
    } while (!__atomic_compare_exchange(address, &expected, &desired, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED));
    return expected;
}

} // namespace Device
} // namespace Platform

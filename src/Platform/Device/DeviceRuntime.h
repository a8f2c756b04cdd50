#pragma once
// The device runtime: the calls the image library makes of a GPU runtime
// (devices, memory, copies, launches, textures, events), dispatched to one
// backend. Two backends exist: "none" (no device; the default) and
// "emulated" (devices in host memory, kernels run as C++ functions over the
// launch grid, failures injectable per call). A backend for real hardware
// implements the same interface.
//
// Device pointers of the emulated backend are host addresses: kernels read
// and write them directly.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Platform {
namespace Device {

// Result codes; 0 is success. The values follow the usual runtime numbering.
using Error = int;
enum ErrorCode : int {
    Success = 0,
    ErrorInvalidValue = 1,
    ErrorMemoryAllocation = 2,
    ErrorInitialization = 3,
    ErrorLaunchFailure = 4,
    ErrorLaunchOutOfResources = 7,
    ErrorInvalidConfiguration = 9,
    ErrorInvalidDevice = 10,
    ErrorInvalidDevicePointer = 17,
    ErrorInvalidTexture = 18,
    ErrorUnknown = 30,
    ErrorInvalidResourceHandle = 33,
    ErrorNotReady = 34,
    ErrorNoDevice = 38,
    ErrorNoKernelImageForDevice = 48,
};

// The runtime's text for a result code.
const char* errorString(Error error);

struct Dim3 {
    unsigned x = 1, y = 1, z = 1;
    Dim3() = default;
    Dim3(unsigned x_, unsigned y_ = 1, unsigned z_ = 1) : x(x_), y(y_), z(z_) {}
    bool operator==(const Dim3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Dim3& o) const { return !(*this == o); }
};

struct DeviceProperties {
    char name[256] = {0};
    std::size_t totalGlobalMem = 0;
    int maxThreadsPerBlock = 0;
    int maxThreadsDim[3] = {0, 0, 0};
    int maxGridSize[3] = {0, 0, 0};
    int major = 0;
    int minor = 0;
    int clockRate = 0; // kHz
    std::size_t sharedMemPerBlock = 0;
    int regsPerBlock = 0;
    int warpSize = 0;
    std::size_t memPitch = 0;
    std::size_t totalConstMem = 0;
    std::size_t textureAlignment = 0;
    int deviceOverlap = 0;
    int multiProcessorCount = 0;
    int kernelExecTimeoutEnabled = 0;
};

enum class CopyKind { HostToHost, HostToDevice, DeviceToHost, DeviceToDevice };

enum class FilterMode { Point, Linear };
enum class AddressMode { Clamp, Wrap, Border, Mirror };
enum class ChannelKind { Signed, Unsigned, Float };

struct ChannelFormatDesc {
    int x = 32, y = 0, z = 0, w = 0;
    ChannelKind kind = ChannelKind::Float;
};

// A module-level 2-D texture reference. Attributes are set before binding;
// the binding fields are written by bindTexture2D.
struct TextureReference {
    explicit TextureReference(ChannelKind kind = ChannelKind::Float) { channelDesc.kind = kind; }
    bool normalized = false;
    FilterMode filterMode = FilterMode::Point;
    AddressMode addressMode[3] = {AddressMode::Clamp, AddressMode::Clamp, AddressMode::Clamp};
    ChannelFormatDesc channelDesc;

    const void* ptr = nullptr;
    std::size_t width = 0;  // texels per row
    std::size_t height = 0; // rows
    std::size_t pitch = 0;  // bytes per row
    bool bound = false;
};

struct EventImpl;
using Event = EventImpl*;

// What one block of an emulated launch sees. A kernel body runs once per
// block; it visits its threads with threads(), and the end of each threads()
// call acts as a barrier of the block.
struct BlockContext {
    Dim3 blockIdx;
    Dim3 blockDim;
    Dim3 gridDim;
    void* shared = nullptr; // dynamic shared memory of the block
    int arch = 0;           // architecture of the code that runs (e.g. 500)
    // The bytes set up with setupArgument before the launch (null when none).
    const unsigned char* arguments = nullptr;
    std::size_t argumentBytes = 0;

    template <class F>
    void threads(F&& f) const
    {
        Dim3 t;
        for (t.z = 0; t.z < blockDim.z; ++t.z)
            for (t.y = 0; t.y < blockDim.y; ++t.y)
                for (t.x = 0; t.x < blockDim.x; ++t.x)
                    f(t);
    }
};

using KernelBody = std::function<void(const BlockContext&)>;

// ---- The calls (current backend, calling thread's current device) ----
Error getDeviceCount(int* count);
Error getDevice(int* device);
Error setDevice(int device);
Error getDeviceProperties(DeviceProperties* properties, int device);
Error memGetInfo(std::size_t* freeBytes, std::size_t* totalBytes);
Error malloc(void** pointer, std::size_t bytes);
Error mallocPitch(void** pointer, std::size_t* pitch, std::size_t widthBytes, std::size_t rows);
Error free(void* pointer);
Error memcpy(void* dst, const void* src, std::size_t bytes, CopyKind kind);
Error memcpy2D(void* dst, std::size_t dpitch, const void* src, std::size_t spitch, std::size_t widthBytes,
               std::size_t rows, CopyKind kind);
Error memset(void* pointer, int value, std::size_t bytes);
Error memset2D(void* pointer, std::size_t pitch, int value, std::size_t widthBytes, std::size_t rows);
Error deviceSynchronize();
Error getLastError();
Error driverGetVersion(int* version);
Error runtimeGetVersion(int* version);
Error configureCall(Dim3 grid, Dim3 block, std::size_t sharedBytes = 0, int stream = 0);
// Copies `size` bytes of an argument of the next launch to `offset` of its
// argument block (at most 4096 bytes); needs a configured call.
Error setupArgument(const void* argument, std::size_t size, std::size_t offset);
// Launches with the last successful configuration of this thread and the
// arguments set up since.
Error launch(const char* kernelName, const KernelBody& body);
Error bindTexture2D(std::size_t* offset, TextureReference* texture, const void* pointer,
                    const ChannelFormatDesc* desc, std::size_t width, std::size_t height, std::size_t pitch);
Error unbindTexture(TextureReference* texture);
Error eventCreate(Event* event);
Error eventRecord(Event event, int stream = 0);
Error eventSynchronize(Event event);
Error eventElapsedTime(float* milliseconds, Event start, Event stop);
Error eventDestroy(Event event);

// Texture fetch with unnormalised coordinates (texel i covers [i, i + 1)),
// clamp addressing; linear filtering for float textures.
float tex2DFloat(const TextureReference& texture, float x, float y);
int tex2DInt(const TextureReference& texture, float x, float y);
template <class T>
T tex2D(const TextureReference& texture, float x, float y);
template <>
inline float tex2D<float>(const TextureReference& t, float x, float y)
{
    return tex2DFloat(t, x, y);
}
template <>
inline int tex2D<int>(const TextureReference& t, float x, float y)
{
    return tex2DInt(t, x, y);
}

// Atomic addition on device memory, as kernels use it.
float atomicAdd(float* address, float value);

// ---- Backends ----
class Backend {
public:
    virtual ~Backend();
    virtual const char* name() const = 0;
    virtual Error getDeviceCount(int* count) = 0;
    virtual Error getDevice(int* device) = 0;
    virtual Error setDevice(int device) = 0;
    virtual Error getDeviceProperties(DeviceProperties* properties, int device) = 0;
    virtual Error memGetInfo(std::size_t* freeBytes, std::size_t* totalBytes) = 0;
    virtual Error malloc(void** pointer, std::size_t bytes) = 0;
    virtual Error mallocPitch(void** pointer, std::size_t* pitch, std::size_t widthBytes, std::size_t rows) = 0;
    virtual Error free(void* pointer) = 0;
    virtual Error memcpy(void* dst, const void* src, std::size_t bytes, CopyKind kind) = 0;
    virtual Error memcpy2D(void* dst, std::size_t dpitch, const void* src, std::size_t spitch,
                           std::size_t widthBytes, std::size_t rows, CopyKind kind) = 0;
    virtual Error memset(void* pointer, int value, std::size_t bytes) = 0;
    virtual Error memset2D(void* pointer, std::size_t pitch, int value, std::size_t widthBytes,
                           std::size_t rows) = 0;
    virtual Error deviceSynchronize() = 0;
    virtual Error getLastError() = 0;
    virtual Error driverGetVersion(int* version) = 0;
    virtual Error runtimeGetVersion(int* version) = 0;
    virtual Error configureCall(Dim3 grid, Dim3 block, std::size_t sharedBytes, int stream) = 0;
    virtual Error setupArgument(const void* argument, std::size_t size, std::size_t offset) = 0;
    virtual Error launch(const char* kernelName, const KernelBody& body) = 0;
    virtual Error bindTexture2D(std::size_t* offset, TextureReference* texture, const void* pointer,
                                const ChannelFormatDesc* desc, std::size_t width, std::size_t height,
                                std::size_t pitch) = 0;
    virtual Error unbindTexture(TextureReference* texture) = 0;
    virtual Error eventCreate(Event* event) = 0;
    virtual Error eventRecord(Event event, int stream) = 0;
    virtual Error eventSynchronize(Event event) = 0;
    virtual Error eventElapsedTime(float* milliseconds, Event start, Event stop) = 0;
    virtual Error eventDestroy(Event event) = 0;
};

// Calls a test can make fail (see EmulatedBackend::injectFailure).
enum class Call {
    GetDeviceCount,
    GetDevice,
    SetDevice,
    GetDeviceProperties,
    MemGetInfo,
    Malloc,
    MallocPitch,
    Free,
    Memcpy,
    Memcpy2D,
    Memset,
    Memset2D,
    DeviceSynchronize,
    ConfigureCall,
    Launch,
    BindTexture,
    UnbindTexture,
    EventCreate,
    EventRecord,
    EventSynchronize,
    EventElapsedTime,
    DriverGetVersion,
    RuntimeGetVersion,
    SetupArgument,
    Count
};

struct EmulatedConfig {
    int deviceCount = 1;
    DeviceProperties properties = defaultProperties(); // applied to every device
    std::size_t pitchAlignment = 512;                  // rows of pitched allocations
    int driverVersion = 12000;
    int runtimeVersion = 12000;
    bool parallelBlocks = true; // run the blocks of a launch on the OpenMP threads

    static DeviceProperties defaultProperties();
};

class EmulatedBackend;

// The backend in use: none until another is installed.
Backend& currentBackend();
// Switches backends. Backends that were replaced stay alive until exit, so
// memory they handed out is never freed under a caller.
void useNoneBackend();
EmulatedBackend& useEmulatedBackend(const EmulatedConfig& config = EmulatedConfig());
// The current backend when it is the emulated one, else null.
EmulatedBackend* emulatedBackend();

} // namespace Device
} // namespace Platform

/*
 * Keeps one process-wide pool object and the helpers around it: release and size callbacks, a
 * cache of device row pitches, log lines and checks on request sizes. The pool exists only after
 * initialize(); before that, queries return neutral values and release() does nothing. Access to
 * its callbacks and log level goes through one recursive mutex. A request size from requestBytes()
 * saturates on overflow, so that checkRequestSize() can refuse it.
 */
#include "MobCuda/MobImagePool.h"

#include <cxxabi.h>

#include <cstdlib>
#include <limits>
#include <map>
#include <stdexcept>

#include "Platform/SystemInfo.h"

#include "VeskCore/Logger.h"

namespace {

// A static inside a function is built on first use, so callers do not depend on the initialisation
// order of other source files.
std::shared_ptr<MobImagePoolImpl>& poolPointer()
{
    static std::shared_ptr<MobImagePoolImpl> p;
    return p;
}

std::map<std::pair<int, std::size_t>, unsigned int>& pitchCache()
{
    static std::map<std::pair<int, std::size_t>, unsigned int> cache;
    return cache;
}

const void*& pitchCacheBackend()
{
    static const void* b = nullptr;
    return b;
}

} // namespace

void MobImagePoolImpl::log(const std::string& text) { VeskCore::logLine(text); }

// The mutex is recursive because callbacks run while it is held and may call these methods again
// on the same thread.
std::recursive_mutex& MobImagePool::mutex()
{
    static std::recursive_mutex m;
    return m;
}

// Takes no lock and returns null before initialize(), so callers lock first and test the pointer.
MobImagePoolImpl* MobImagePool::pool() { return poolPointer().get(); }

bool MobImagePool::exists()
{
    std::lock_guard<std::recursive_mutex> lock(mutex());
    return pool() != nullptr;
}

void MobImagePool::initialize()
{
    std::lock_guard<std::recursive_mutex> lock(mutex());
    if (!poolPointer())
        poolPointer() = std::make_shared<MobImagePoolImpl>();
}

void MobImagePool::release(int device)
{
    std::lock_guard<std::recursive_mutex> lock(mutex());
    MobImagePoolImpl* p = pool();
    if (!p)
        return;
    for (auto& callback : p->releaseCallbacks)
        callback(device);
    // Only -1 keeps the cache. Any other number, such as 0 or -2, drops the pitches of all
    // devices.
    if (device < -1 || device >= 0)
        pitchCache().clear();
}

std::int64_t MobImagePool::totalSize()
{
    std::lock_guard<std::recursive_mutex> lock(mutex());
    MobImagePoolImpl* p = pool();
    if (!p)
        return 0;
    std::int64_t sum = 0;
    for (auto& callback : p->sizeCallbacks)
        sum += callback();
    return sum;
}

void MobImagePool::setLogLevel(int level)
{
    std::lock_guard<std::recursive_mutex> lock(mutex());
    if (MobImagePoolImpl* p = pool())
        p->logLevel = level;
}

int MobImagePool::logLevel()
{
    std::lock_guard<std::recursive_mutex> lock(mutex());
    MobImagePoolImpl* p = pool();
    return p ? p->logLevel : 0;
}

unsigned int MobImagePool::devicePitch(int device, std::size_t rowBytes)
{
    // The answer belongs to the backend in use.
    const void* backend = &Platform::Device::currentBackend();
    if (pitchCacheBackend() != backend) {
        pitchCache().clear();
        pitchCacheBackend() = backend;
    }
    auto key = std::make_pair(device, rowBytes);
    auto it = pitchCache().find(key);
    if (it != pitchCache().end())
        return it->second;
    // The pitch is found by allocating a single row and freeing it at once. A failure returns 0
    // and is not cached, so the next call tries again.
    void* p = nullptr;
    std::size_t pitch = 0;
    if (Platform::Device::mallocPitch(&p, &pitch, rowBytes, 1) != Platform::Device::Success) {
        Platform::Device::getLastError();
        return 0;
    }
    Platform::Device::free(p);
    pitchCache()[key] = static_cast<unsigned int>(pitch);
    return static_cast<unsigned int>(pitch);
}

std::string MobImagePool::typeName(const std::type_info& type)
{
    // The demangled name is allocated with malloc and must be freed here; on failure the raw type
    // name is used.
    int status = 0;
    char* d = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && d ? d : type.name();
    std::free(d);
    return name;
}

void MobImagePool::logItem(bool reused, const std::string& type, std::size_t entries, std::uint64_t bytes,
                           bool container, const MobImageRequest<double>& r, const std::string& label)
{
    // The shift gives whole megabytes, rounded down; containers and anything below one megabyte
    // show "<1".
    std::string size = container || (bytes >> 20) == 0 ? std::string("<1") : std::to_string(bytes >> 20);
    std::string line = std::string(reused ? "Pool -> OLD : " : "Pool -> NEW : ") + "'" + type + "'" + " [" +
                       std::to_string(entries) + "]" + " [" + size + " MB]" + " [" + std::to_string(r.width) + ", " +
                       std::to_string(r.height) + ", " + std::to_string(r.slices) + ", " +
                       std::to_string(container ? 1u : r.channels) + "]";
    if (!label.empty())
        line += " (" + label + ")";
    MobImagePoolImpl::log(line);
}

std::uint64_t MobImagePool::requestBytes(unsigned int w, unsigned int h, unsigned int d, unsigned int c,
                                         std::size_t elementSize)
{
    const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t n = elementSize;
    for (const std::uint64_t f : {std::uint64_t(w), std::uint64_t(h), std::uint64_t(d), std::uint64_t(c)}) {
        // Dividing the limit tests for overflow before multiplying. The zero test avoids a
        // division by zero.
        if (f != 0 && n > limit / f)
            return limit;
        n *= f;
    }
    return n;
}

void MobImagePool::checkRequestSize(std::uint64_t bytes, bool device)
{
    if (device) {
        std::size_t freeBytes = 0, totalBytes = 0;
        // A failed query counts as no memory, so any request above zero bytes is refused.
        if (Platform::Device::memGetInfo(&freeBytes, &totalBytes) != Platform::Device::Success)
            totalBytes = 0;
        if (bytes > totalBytes)
            throw std::runtime_error("bad alloc: not enough device memory");
        return;
    }
    const std::uint64_t total = Platform::totalPhysicalMemory();
    // A total of 0 means the size is unknown, and only the pointer range check below applies.
    if (total > 0 && bytes > total)
        throw std::runtime_error("bad alloc: not enough host memory");
    if (bytes > static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()))
        throw std::runtime_error("bad alloc: not enough host memory");
}

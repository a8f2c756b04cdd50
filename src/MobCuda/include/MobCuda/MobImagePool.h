#pragma once
// The process-wide pool of host images, device images and image lists. It
// keeps every item it handed out; an item whose only holder is the pool is
// idle and is handed out again, by best fit, to a later request that fits.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "MobCuda/MobDeviceImage.h"
#include "MobCuda/MobImage.h"
#include "MobCuda/MobImageContainer.h"

// What an acquire asks for. For containers, slices is the number of images.
template <class T>
struct MobImageRequest {
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int slices = 0;
    unsigned int channels = 0;
    T undefinedValue = static_cast<T>(-1);
    unsigned char pitched = 1;
    unsigned char second = 0;
    int device = -1;

    MobImageRequest() = default;
    MobImageRequest(unsigned int w, unsigned int h, unsigned int s, unsigned int c, T undefined, bool pitchedFlag,
                    bool secondFlag)
        : width(w), height(h), slices(s), channels(c), undefinedValue(undefined), pitched(pitchedFlag ? 1 : 0),
          second(secondFlag ? 1 : 0)
    {
    }
    MobImageRequest(unsigned int w, unsigned int h, unsigned int s, unsigned int c, bool pitchedFlag, bool secondFlag)
        : MobImageRequest(w, h, s, c, static_cast<T>(-1), pitchedFlag, secondFlag)
    {
    }
};

class MobImagePoolImpl {
public:
    std::vector<std::function<void(int)>> releaseCallbacks;
    std::vector<std::function<std::int64_t()>> sizeCallbacks;
    int logLevel = 0;
    // One line through the core logger.
    static void log(const std::string& text);
};

class MobImagePool {
public:
    // Creates the pool on first use.
    static void initialize();
    // Removes the entries of a device (-1: host items); below -1, all.
    static void release(int device);
    // Bytes held by the pooled images; 0 without a pool.
    static std::int64_t totalSize();
    static void setLogLevel(int level);
    static int logLevel();
    static bool exists();

    template <class T>
    static MobDeviceImageContainer<T> acquireDeviceImageContainer(const MobImageRequest<T>& request,
                                                                 const std::string& label);
    template <class T>
    static MobDeviceImage<T> acquireDeviceImage(const MobImageRequest<T>& request, const std::string& label);
    template <class T>
    static MobImage<T> acquireHostImage(const MobImageRequest<T>& request, const std::string& label);
    template <class T>
    static MobImageContainer<T> acquireHostImageContainer(const MobImageRequest<T>& request,
                                                         const std::string& label);

    // ---- used by the acquires ----
    static std::recursive_mutex& mutex();
    static MobImagePoolImpl* pool();
    // Pitch a pitched allocation of that row length gets on the device.
    static unsigned int devicePitch(int device, std::size_t rowBytes);
    static std::string typeName(const std::type_info& type);
    // Bytes of w x h x d x c elements of that size; the largest 64-bit value
    // when the product does not fit.
    static std::uint64_t requestBytes(unsigned int w, unsigned int h, unsigned int d, unsigned int c,
                                      std::size_t elementSize);
    // Throws "bad alloc: not enough host memory" (or device memory) for a
    // buffer larger than the whole memory of the host (or current device).
    static void checkRequestSize(std::uint64_t bytes, bool device);
    static void logItem(bool reused, const std::string& type, std::size_t entries, std::uint64_t bytes,
                        bool container, const MobImageRequest<double>& sizes, const std::string& label);

private:
    template <class Item, class T>
    struct Entry {
        Item item;
        MobImageRequest<T> request;
    };
    template <class Item, class T>
    static std::deque<Entry<Item, T>>& entries();
    template <class Item>
    static std::uint64_t itemBytes(const Item& item);
    template <class Item>
    static int uses(const Item& item)
    {
        return item.useCount();
    }
};

#include "MobCuda/MobImagePool.inl"

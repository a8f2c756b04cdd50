#pragma once
// The process-wide registry that keeps images alive: every stored image is
// held by one more reference, tagged with the device it lives on (-1 for
// host images), until a release by device (or of everything, below -1)
// lets it go. It reports the bytes it holds. The memory reservation of a
// refinement acquires its buffers from the pool, stores them here, reads
// the total and releases the storage, which leaves the buffers in the pool.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "MobCuda/MobDeviceImage.h"
#include "MobCuda/MobImage.h"
#include "MobCuda/MobImageContainer.h"

class MobImageStorageImpl {
public:
    std::vector<std::function<void(int)>> releasers;
    std::vector<std::function<std::int64_t()>> sizers;
};

namespace MobImageStorageDetail {
template <class T>
struct IsDevice : std::false_type {};
template <class E>
struct IsDevice<MobDeviceImage<E>> : std::true_type {};
template <class E>
struct IsDevice<MobDeviceImageContainer<E>> : std::true_type {};

template <class E>
std::int64_t bytesOf(const MobDeviceImage<E>& i)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(i.mPitch) * i.mHeight * i.mSlices);
}
template <class E>
std::int64_t bytesOf(const MobImage<E>& i)
{
    return static_cast<std::int64_t>(i.mByteLength);
}
template <class E>
std::int64_t bytesOf(const MobDeviceImageContainer<E>&)
{
    return 0;
}
template <class E>
std::int64_t bytesOf(const MobImageContainer<E>&)
{
    return 0;
}
} // namespace MobImageStorageDetail

class MobImageStorage {
public:
    static void initialize();
    static bool exists();
    // Holds one more reference of the image until a release of its device.
    template <class T>
    static void store(T image);
    // Below -1: everything; -1: host images; 0 and above: that device's.
    static void release(int device);
    // Bytes held, 0 without a storage.
    static std::int64_t size();

private:
    template <class T>
    struct Entry {
        T image;
        int device;
    };
    static std::mutex& mutex();
    static MobImageStorageImpl* impl();
    template <class T>
    static std::deque<Entry<T>>& entryList(MobImageStorageImpl& owner);
};

template <class T>
std::deque<MobImageStorage::Entry<T>>& MobImageStorage::entryList(MobImageStorageImpl& owner)
{
    static std::deque<Entry<T>> list;
    static const bool registered = [&owner] {
        owner.releasers.push_back([](int device) {
            if (device < -1) {
                list.clear();
                return;
            }
            for (auto it = list.begin(); it != list.end();)
                it = it->device == device ? list.erase(it) : it + 1;
        });
        owner.sizers.push_back([]() -> std::int64_t {
            std::int64_t sum = 0;
            for (const auto& e : list)
                sum += MobImageStorageDetail::bytesOf(e.image);
            return sum;
        });
        return true;
    }();
    (void)registered;
    return list;
}

template <class T>
void MobImageStorage::store(T image)
{
    std::lock_guard<std::mutex> lock(mutex());
    MobImageStorageImpl* owner = impl();
    if (!owner)
        return;
    auto& list = entryList<T>(*owner);
    int device = -1;
    if (MobImageStorageDetail::IsDevice<T>::value) {
        device = MobCuda::currentDevice();
        if (device == -1)
            return;
    }
    list.push_back(Entry<T>{image, device});
}

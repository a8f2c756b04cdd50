#pragma once
// The process-wide keyed cache of images: per image type, a map from
// "<category>_<device>" (the current device for device images, -1 for host
// images) to a list of (index, image) pairs, most recently used first, that
// never holds more than its key's capacity (0 to 1,000,000; 0 keeps
// nothing). Storing beyond the capacity evicts the least recently used
// pair.
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "MobCuda/MobImageStorage.h"

// text + "_" + value in decimal.
std::string makeIndexedKey(const std::string& text, std::int64_t value);

template <class T>
class MobImageLruList {
public:
    std::list<std::pair<std::int64_t, T>> entries;
    int capacity = 0;

    void put(std::int64_t index, const T& image)
    {
        if (capacity <= 0)
            return;
        entries.remove_if([index](const std::pair<std::int64_t, T>& e) { return e.first == index; });
        if (entries.size() >= static_cast<std::size_t>(capacity))
            entries.pop_back();
        entries.emplace_front(index, image);
    }
    T get(std::int64_t index)
    {
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (it->first == index) {
                if (it != entries.begin())
                    entries.splice(entries.begin(), entries, it);
                return entries.front().second;
            }
        return T();
    }
};

class MobImageCacheImpl {
public:
    std::vector<std::function<void(int)>> flushCallbacks;
    std::vector<std::function<std::int64_t()>> sizeCallbacks;
};

class MobImageCache {
public:
    static constexpr int kMaxCapacity = 1000000;

    static void initialize();
    template <class T>
    static void store(const std::string& name, std::int64_t index, T image);
    template <class T>
    static T get(const std::string& name, std::int64_t index);
    template <class T>
    static void clear(const std::string& name);
    template <class T>
    static void setCapacity(const std::string& name, int capacity);
    // Capacity of a key, -1 when the key does not exist (for checks).
    template <class T>
    static int capacity(const std::string& name);

private:
    template <class T>
    using Store = std::unordered_map<std::string, MobImageLruList<T>>;
    static std::mutex& mutex();
    static MobImageCacheImpl* impl();
    template <class T>
    static Store<T>& typeStore(MobImageCacheImpl& owner);
    // False for a device type without a current device.
    template <class T>
    static bool key(const std::string& name, std::string& out)
    {
        int device = -1;
        if (MobImageStorageDetail::IsDevice<T>::value) {
            device = MobCuda::currentDevice();
            if (device == -1)
                return false;
        }
        out = makeIndexedKey(name, device);
        return true;
    }
};

template <class T>
MobImageCache::Store<T>& MobImageCache::typeStore(MobImageCacheImpl& owner)
{
    static Store<T> store;
    static const bool registered = [&owner] {
        owner.flushCallbacks.push_back([](int device) {
            if (device < -1) {
                Store<T>().swap(store);
                return;
            }
            const std::string suffix = makeIndexedKey("", device);
            for (auto it = store.begin(); it != store.end();) {
                const std::string& k = it->first;
                if (k.size() > suffix.size() && k.compare(k.size() - suffix.size(), suffix.size(), suffix) == 0)
                    it = store.erase(it);
                else
                    ++it;
            }
        });
        owner.sizeCallbacks.push_back([]() -> std::int64_t {
            std::int64_t sum = 0;
            for (const auto& kv : store)
                for (const auto& e : kv.second.entries)
                    sum += MobImageStorageDetail::bytesOf(e.second);
            return sum;
        });
        return true;
    }();
    (void)registered;
    return store;
}

template <class T>
void MobImageCache::store(const std::string& name, std::int64_t index, T image)
{
    std::lock_guard<std::mutex> lock(mutex());
    MobImageCacheImpl* owner = impl();
    std::string k;
    if (!owner || !key<T>(name, k))
        return;
    typeStore<T>(*owner)[k].put(index, image);
}

template <class T>
T MobImageCache::get(const std::string& name, std::int64_t index)
{
    std::lock_guard<std::mutex> lock(mutex());
    MobImageCacheImpl* owner = impl();
    std::string k;
    if (!owner || !key<T>(name, k))
        return T();
    auto& s = typeStore<T>(*owner);
    auto it = s.find(k);
    return it == s.end() ? T() : it->second.get(index);
}

template <class T>
void MobImageCache::clear(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex());
    MobImageCacheImpl* owner = impl();
    std::string k;
    if (!owner || !key<T>(name, k))
        return;
    auto& s = typeStore<T>(*owner);
    auto it = s.find(k);
    if (it != s.end())
        it->second.entries.clear();
}

template <class T>
void MobImageCache::setCapacity(const std::string& name, int capacity)
{
    std::lock_guard<std::mutex> lock(mutex());
    MobImageCacheImpl* owner = impl();
    std::string k;
    if (!owner || !key<T>(name, k))
        return;
    auto& list = typeStore<T>(*owner)[k];
    list.capacity = capacity < 0 ? 0 : (capacity > kMaxCapacity ? kMaxCapacity : capacity);
    list.entries.clear();
}

template <class T>
int MobImageCache::capacity(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex());
    MobImageCacheImpl* owner = impl();
    std::string k;
    if (!owner || !key<T>(name, k))
        return -1;
    auto& s = typeStore<T>(*owner);
    auto it = s.find(k);
    return it == s.end() ? -1 : it->second.capacity;
}

// Templates of MobImagePool (included by MobImagePool.h).
#include <typeinfo>

template <class Item, class T>
std::deque<MobImagePool::Entry<Item, T>>& MobImagePool::entries()
{
    static std::deque<Entry<Item, T>>* list = [] {
        auto* l = new std::deque<Entry<Item, T>>();
        if (MobImagePoolImpl* p = pool()) {
            p->releaseCallbacks.push_back([l](int device) {
                for (auto it = l->begin(); it != l->end();)
                    it = device < -1 || it->request.device == device ? l->erase(it) : it + 1;
            });
            p->sizeCallbacks.push_back([l]() -> std::int64_t {
                std::int64_t sum = 0;
                for (const auto& e : *l)
                    sum += static_cast<std::int64_t>(itemBytes(e.item));
                return sum;
            });
        }
        return l;
    }();
    return *list;
}

namespace MobImagePoolDetail {
template <class T>
std::uint64_t bytes(const MobDeviceImage<T>& i)
{
    return static_cast<std::uint64_t>(i.mPitch) * i.mHeight * i.mSlices;
}
template <class T>
std::uint64_t bytes(const MobImage<T>& i)
{
    return i.mByteLength;
}
template <class T>
std::uint64_t bytes(const MobDeviceImageContainer<T>&)
{
    return 0;
}
template <class T>
std::uint64_t bytes(const MobImageContainer<T>&)
{
    return 0;
}
} // namespace MobImagePoolDetail

template <class Item>
std::uint64_t MobImagePool::itemBytes(const Item& item)
{
    return MobImagePoolDetail::bytes(item);
}

namespace MobImagePoolDetail {
template <class T>
MobImageRequest<double> sizes(const MobImageRequest<T>& r)
{
    MobImageRequest<double> s;
    s.width = r.width;
    s.height = r.height;
    s.slices = r.slices;
    s.channels = r.channels;
    return s;
}
} // namespace MobImagePoolDetail

template <class T>
MobDeviceImageContainer<T> MobImagePool::acquireDeviceImageContainer(const MobImageRequest<T>& r,
                                                                     const std::string& label)
{
    using Item = MobDeviceImageContainer<T>;
    std::lock_guard<std::recursive_mutex> lock(mutex());
    MobImagePoolImpl* p = pool();
    if (!p || r.width == 0 || r.height == 0 || r.slices == 0 || r.channels == 0)
        return Item();
    auto& list = entries<Item, T>();
    const int device = MobCuda::currentDevice();
    if (device == -1)
        return Item();
    Entry<Item, T>* best = nullptr;
    std::uint64_t bestWaste = 0;
    if (r.channels == 1) {
        const unsigned int pitch = devicePitch(device, static_cast<std::size_t>(r.width) * 4) / 4;
        for (auto& e : list) {
            const Item& c = e.item;
            if (e.request.pitched != r.pitched || e.request.second != r.second || e.request.device != device ||
                c.useCount() != 1 || c.mWidth < r.width || c.mHeight < r.height || c.mCount < r.slices ||
                c.mPitchElements != pitch)
                continue;
            const std::uint64_t waste =
                std::uint64_t(c.mWidth - r.width) + (c.mHeight - r.height) +
                    std::uint64_t(c.mCount - r.slices) * r.width * r.height;
            if (!best || waste < bestWaste) {
                best = &e;
                bestWaste = waste;
            }
        }
    }
    if (best) {
        if (p->logLevel > 1)
            logItem(true, typeName(typeid(Item)), list.size(), 0, true, MobImagePoolDetail::sizes(r), label);
        return best->item.reshaped(r.width, r.height, r.slices);
    }
    Entry<Item, T> e{Item(r.width, r.height, r.slices, r.channels, r.undefinedValue), r};
    e.request.device = device;
    list.push_back(e);
    if (p->logLevel > 0)
        logItem(false, typeName(typeid(Item)), list.size(), 0, true, MobImagePoolDetail::sizes(r), label);
    return list.back().item;
}

template <class T>
MobImageContainer<T> MobImagePool::acquireHostImageContainer(const MobImageRequest<T>& r, const std::string& label)
{
    using Item = MobImageContainer<T>;
    std::lock_guard<std::recursive_mutex> lock(mutex());
    MobImagePoolImpl* p = pool();
    if (!p || r.width == 0 || r.height == 0 || r.slices == 0 || r.channels == 0)
        return Item();
    auto& list = entries<Item, T>();
    Entry<Item, T>* best = nullptr;
    std::uint64_t bestWaste = 0;
    if (r.channels == 1) {
        for (auto& e : list) {
            const Item& c = e.item;
            if (e.request.pitched != r.pitched || e.request.second != r.second || e.request.device != -1 ||
                c.useCount() != 1 || c.mWidth < r.width || c.mHeight < r.height || c.mCount < r.slices)
                continue;
            const std::uint64_t waste =
                std::uint64_t(c.mWidth - r.width) + (c.mHeight - r.height) +
                    std::uint64_t(c.mCount - r.slices) * r.width * r.height;
            if (!best || waste < bestWaste) {
                best = &e;
                bestWaste = waste;
            }
        }
    }
    if (best) {
        if (p->logLevel > 1)
            logItem(true, typeName(typeid(Item)), list.size(), 0, true, MobImagePoolDetail::sizes(r), label);
        return best->item.reshaped(r.width, r.height, r.slices);
    }
    Entry<Item, T> e{Item(r.width, r.height, r.slices, r.channels, r.undefinedValue), r};
    e.request.device = -1;
    list.push_back(e);
    if (p->logLevel > 0)
        logItem(false, typeName(typeid(Item)), list.size(), 0, true, MobImagePoolDetail::sizes(r), label);
    return list.back().item;
}

template <class T>
MobDeviceImage<T> MobImagePool::acquireDeviceImage(const MobImageRequest<T>& r, const std::string& label)
{
    using Item = MobDeviceImage<T>;
    std::lock_guard<std::recursive_mutex> lock(mutex());
    MobImagePoolImpl* p = pool();
    if (!p || r.width == 0 || r.height == 0 || r.slices == 0 || r.channels == 0)
        return Item();
    const int device = MobCuda::currentDevice();
    if (device == -1)
        return Item();
    auto& list = entries<Item, T>();
    // A pitched item is reused only with the pitch the requested width gets,
    // so that the item fits the image lists built for that width.
    const unsigned int pitch =
        r.pitched ? devicePitch(device, static_cast<std::size_t>(r.width) * r.channels * sizeof(T)) : 0;
    Entry<Item, T>* best = nullptr;
    std::uint64_t bestWaste = 0;
    for (auto& e : list) {
        const Item& i = e.item;
        if (e.request.pitched != r.pitched || e.request.second != r.second || e.request.device != device ||
            i.useCount() != 1 || i.mChannels != r.channels || i.mWidth < r.width || i.mHeight < r.height ||
            i.mSlices < r.slices || (r.pitched && i.mPitch != pitch))
            continue;
        const std::uint64_t waste =
            std::uint64_t(i.mWidth - r.width) + (i.mHeight - r.height) +
                std::uint64_t(i.mSlices - r.slices) * r.width * r.height;
        if (!best || waste < bestWaste) {
            best = &e;
            bestWaste = waste;
        }
    }
    if (best) {
        Item out = best->item.view(r.width, r.height, r.slices);
        out.mUndefinedValue = r.undefinedValue;
        if (p->logLevel > 1)
            logItem(true, typeName(typeid(Item)), list.size(), itemBytes(best->item), false,
                    MobImagePoolDetail::sizes(r), label);
        return out;
    }
    checkRequestSize(requestBytes(r.width, r.height, r.slices, r.channels, sizeof(T)), true);
    Entry<Item, T> e{Item(r.width, r.height, r.slices, r.channels, r.undefinedValue, r.pitched != 0), r};
    e.request.device = device;
    list.push_back(e);
    if (p->logLevel > 0)
        logItem(false, typeName(typeid(Item)), list.size(), itemBytes(list.back().item), false,
                MobImagePoolDetail::sizes(r), label);
    return list.back().item;
}

template <class T>
MobImage<T> MobImagePool::acquireHostImage(const MobImageRequest<T>& r, const std::string& label)
{
    using Item = MobImage<T>;
    std::lock_guard<std::recursive_mutex> lock(mutex());
    MobImagePoolImpl* p = pool();
    if (!p || r.width == 0 || r.height == 0 || r.slices == 0 || r.channels == 0)
        return Item();
    auto& list = entries<Item, T>();
    Entry<Item, T>* best = nullptr;
    std::uint64_t bestWaste = 0;
    for (auto& e : list) {
        const Item& i = e.item;
        if (e.request.pitched != r.pitched || e.request.second != r.second || i.useCount() != 1 ||
            i.mChannels != r.channels || i.mWidth < r.width || i.mHeight < r.height || i.mDepth < r.slices)
            continue;
        const std::uint64_t waste =
            std::uint64_t(i.mWidth - r.width) + (i.mHeight - r.height) +
                std::uint64_t(i.mDepth - r.slices) * r.width * r.height;
        if (!best || waste < bestWaste) {
            best = &e;
            bestWaste = waste;
        }
    }
    if (best) {
        Item out = best->item.view(r.width, r.height, r.slices);
        out.mUndefinedValue = r.undefinedValue;
        out.mByteLength = Item::elementCount(r.width, r.height, r.slices, r.channels) * sizeof(T);
        if (p->logLevel > 1)
            logItem(true, typeName(typeid(Item)), list.size(), best->item.mByteLength, false,
                    MobImagePoolDetail::sizes(r), label);
        return out;
    }
    checkRequestSize(requestBytes(r.width, r.height, r.slices, r.channels, sizeof(T)), false);
    Entry<Item, T> e{Item(r.width, r.height, r.slices, r.channels, r.undefinedValue), r};
    e.request.device = -1;
    list.push_back(e);
    if (p->logLevel > 0)
        logItem(false, typeName(typeid(Item)), list.size(), list.back().item.mByteLength, false,
                MobImagePoolDetail::sizes(r), label);
    return list.back().item;
}

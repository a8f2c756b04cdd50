#pragma once
// One kernel argument as plain bytes: what the launch copies into the
// kernel's argument block, with its size and alignment. Integers take 4
// bytes aligned to 4, pointers 8 aligned to 8, a device image 48 aligned to
// 8 (base, data and counter addresses, then no-data value, width, height,
// slices, channels and pitch). An image argument is a byte copy of the
// handle and keeps no reference: the caller keeps the image alive until the
// kernel has run.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "MobCuda/MobDeviceImage.h"

namespace CudaMRF {

class ArgumentBlob {
public:
    ArgumentBlob(const void* bytes, std::size_t size, std::size_t alignment)
        : mBytes(static_cast<const unsigned char*>(bytes), static_cast<const unsigned char*>(bytes) + size),
          mAlignment(alignment)
    {
    }
    const unsigned char* data() const { return mBytes.data(); }
    std::size_t size() const { return mBytes.size(); }
    std::size_t alignment() const { return mAlignment; }

private:
    std::vector<unsigned char> mBytes;
    std::size_t mAlignment;
};

// The 48-byte form of a device image.
struct DeviceImageArgument {
    std::uint64_t base;
    std::uint64_t data;
    std::uint64_t counter;
    std::uint32_t undefinedValue; // the value's bytes, widened to 4
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t slices;
    std::uint32_t channels;
    std::uint32_t pitch;
};
static_assert(sizeof(DeviceImageArgument) == 48, "device image argument layout");

// How a kernel parameter of type T becomes bytes and back.
template <class T>
struct ArgumentTraits;

template <>
struct ArgumentTraits<int> {
    static constexpr std::size_t size = 4, alignment = 4;
    static ArgumentBlob pack(int v) { return ArgumentBlob(&v, size, alignment); }
    static int unpack(const unsigned char* p)
    {
        int v;
        std::memcpy(&v, p, size);
        return v;
    }
};

template <>
struct ArgumentTraits<unsigned int> {
    static constexpr std::size_t size = 4, alignment = 4;
    static ArgumentBlob pack(unsigned int v) { return ArgumentBlob(&v, size, alignment); }
    static unsigned int unpack(const unsigned char* p)
    {
        unsigned int v;
        std::memcpy(&v, p, size);
        return v;
    }
};

template <class T>
struct ArgumentTraits<T*> {
    static constexpr std::size_t size = 8, alignment = 8;
    static ArgumentBlob pack(T* v)
    {
        const std::uint64_t a = reinterpret_cast<std::uintptr_t>(v);
        return ArgumentBlob(&a, size, alignment);
    }
    static T* unpack(const unsigned char* p)
    {
        std::uint64_t a;
        std::memcpy(&a, p, size);
        return reinterpret_cast<T*>(static_cast<std::uintptr_t>(a));
    }
};

template <class T>
struct ArgumentTraits<MobDeviceImage<T>> {
    static_assert(sizeof(T) <= 4, "device image values of at most 4 bytes");
    static constexpr std::size_t size = sizeof(DeviceImageArgument), alignment = 8;
    static ArgumentBlob pack(const MobDeviceImage<T>& image)
    {
        DeviceImageArgument a{};
        a.base = reinterpret_cast<std::uintptr_t>(image.base());
        a.data = reinterpret_cast<std::uintptr_t>(image.data());
        a.counter = reinterpret_cast<std::uintptr_t>(image.counterAddress());
        const T undefined = image.undefinedValue();
        std::memcpy(&a.undefinedValue, &undefined, sizeof(T));
        a.width = image.width();
        a.height = image.height();
        a.slices = image.slices();
        a.channels = image.channels();
        a.pitch = image.pitch();
        return ArgumentBlob(&a, size, alignment);
    }
    // A view of the image's memory (no ownership).
    static MobDeviceImage<T> unpack(const unsigned char* p)
    {
        DeviceImageArgument a;
        std::memcpy(&a, p, size);
        T undefined;
        std::memcpy(&undefined, &a.undefinedValue, sizeof(T));
        return MobDeviceImage<T>(reinterpret_cast<T*>(static_cast<std::uintptr_t>(a.data)), a.width, a.height, a.slices,
                                 a.channels, false, undefined, false, a.pitch);
    }
};

template <class T>
ArgumentBlob makeArgument(const T& value)
{
    return ArgumentTraits<T>::pack(value);
}

// The offset of each blob in the argument block: each rounded up to its
// alignment and placed after the one before.
std::vector<std::size_t> argumentOffsets(const std::vector<ArgumentBlob>& blobs);

} // namespace CudaMRF

#pragma once
// Host image: a four-dimensional array (width, height, depth, channels) of
// one element type whose buffer is shared between copies through a
// reference count. Element (x, y, z, c) lies at
// data + ((z * height + y) * width + x) * channels + c.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "MobCuda/MobSharedCount.h"
#include "VeskCore/Assert.h"

// Share of physical memory the computation on this thread may leave in use;
// 0 (no limit) on every new thread.
extern thread_local float usableHostMemoryFraction;
// Another name of the same per-thread value.
extern thread_local float& hostMemoryFraction;

namespace MobImageDetail {
// Throws "bad alloc: not enough host memory" when this thread's memory rule
// refuses a request of that many bytes.
void checkHostMemory(std::uint64_t bytes);
} // namespace MobImageDetail

// Allocates n elements under the calling thread's memory rule.
template <class T>
T* allocateHostMemory(std::size_t n)
{
    const std::uint64_t bytes = n > std::numeric_limits<std::uint64_t>::max() / sizeof(T)
                                    ? std::numeric_limits<std::uint64_t>::max()
                                    : static_cast<std::uint64_t>(n) * sizeof(T);
    if (usableHostMemoryFraction > 0.0f)
        MobImageDetail::checkHostMemory(bytes);
    return new T[n];
}

template <class T>
class MobDeviceImage;

template <class T>
class MobImage {
public:
    using value_type = T;

    MobImage() = default;

    MobImage(unsigned int width, unsigned int height, unsigned int depth, unsigned int channels,
             T undefinedValue)
        : mUndefinedValue(undefinedValue), mWidth(width), mHeight(height), mDepth(depth), mChannels(channels),
          mByteLength(elementCount(width, height, depth, channels) * sizeof(T))
    {
        mBase = allocateHostMemory<T>(static_cast<std::size_t>(elementCount(width, height, depth, channels)));
        mData = mBase;
        mCounter = MobSharedCount::created();
        mOwns = true;
    }

    // A handle over an existing buffer: with copy, an owning image holding a
    // copy of it; without, a non-owning handle on the caller's buffer.
    MobImage(const T* buffer, unsigned int width, unsigned int height, unsigned int depth, unsigned int channels,
             bool copy, T undefinedValue)
        : mUndefinedValue(undefinedValue), mWidth(width), mHeight(height), mDepth(depth), mChannels(channels),
          mByteLength(elementCount(width, height, depth, channels) * sizeof(T))
    {
        if (copy) {
            mBase = allocateHostMemory<T>(static_cast<std::size_t>(elementCount(width, height, depth, channels)));
            if (buffer && mByteLength)
                std::memcpy(mBase, buffer, static_cast<std::size_t>(mByteLength));
            mData = mBase;
            mCounter = MobSharedCount::created();
            mOwns = true;
        } else {
            mBase = const_cast<T*>(buffer);
            mData = mBase;
        }
    }

    // Download of a device image (defined with the device image).
    explicit MobImage(const MobDeviceImage<T>& device);

    MobImage(const MobImage& other)
        : mBase(other.mBase), mData(other.mData), mCounter(other.mCounter), mUndefinedValue(other.mUndefinedValue),
          mWidth(other.mWidth), mHeight(other.mHeight), mDepth(other.mDepth), mChannels(other.mChannels),
          mByteLength(other.mByteLength), mOwns(other.mOwns)
    {
        if (mOwns)
            mCounter.retain();
    }

    MobImage& operator=(const MobImage& other)
    {
        if (this == &other)
            return *this;
        release();
        mBase = other.mBase;
        mData = other.mData;
        mCounter = other.mCounter;
        mUndefinedValue = other.mUndefinedValue;
        mWidth = other.mWidth;
        mHeight = other.mHeight;
        mDepth = other.mDepth;
        mChannels = other.mChannels;
        mByteLength = other.mByteLength;
        mOwns = other.mOwns;
        if (mOwns)
            mCounter.retain();
        return *this;
    }

    ~MobImage() { release(); }

    // Drops this handle's reference; the last owning one frees the buffer.
    void release()
    {
        if (mOwns && mCounter.release())
            delete[] mBase;
        mBase = nullptr;
        mData = nullptr;
        mCounter = MobSharedCount();
    }

    static MobImage clone(const MobImage& source)
    {
        MobImage out(source.mWidth, source.mHeight, source.mDepth, source.mChannels, source.mUndefinedValue);
        if (source.mData && out.mByteLength)
            std::memcpy(out.mData, source.mData, static_cast<std::size_t>(out.mByteLength));
        return out;
    }

    // View of depth slices z .. z + count - 1, sharing the buffer.
    MobImage slices(unsigned int z, unsigned int count) const
    {
        VESK_ASSERT(static_cast<std::uint64_t>(z) + count <= mDepth, "z + count <= mDepth");
        if (static_cast<std::uint64_t>(z) + count > mDepth) {
            // Keep the view inside the buffer.
            z = z < mDepth ? z : mDepth;
            count = mDepth - z;
        }
        MobImage view(*this);
        view.mDepth = count;
        view.mData = mData ? mData + sliceElements() * z : nullptr;
        view.mByteLength = sliceElements() * count * sizeof(T);
        return view;
    }
    MobImage slice(unsigned int z) const { return slices(z, 1); }
    MobImage planes(unsigned int first, unsigned int count) const { return slices(first, count); }
    MobImage plane(unsigned int index) const { return slice(index); }

    // A handle on the same buffer with other extents (every other field kept).
    MobImage view(unsigned int width, unsigned int height, unsigned int depth) const
    {
        MobImage v(*this);
        v.mWidth = width;
        v.mHeight = height;
        v.mDepth = depth;
        return v;
    }

    // Element access. Coordinates outside the image are reported and reach
    // a scratch element instead of memory outside the buffer.
    T& operator()(unsigned int x, unsigned int y, unsigned int z = 0, unsigned int channel = 0)
    {
        if (!(x < mWidth && y < mHeight && z < mDepth && channel < mChannels) || !mData) {
            VESK_ASSERT(false, "x < mWidth && y < mHeight && z < mDepth && channel < mChannels");
            static thread_local T scratch;
            scratch = mUndefinedValue;
            return scratch;
        }
        return mData[index(x, y, z, channel)];
    }
    const T& operator()(unsigned int x, unsigned int y, unsigned int z = 0, unsigned int channel = 0) const
    {
        return const_cast<MobImage&>(*this)(x, y, z, channel);
    }
    T& at(unsigned int x, unsigned int y, unsigned int z = 0, unsigned int channel = 0) { return (*this)(x, y, z, channel); }
    const T& at(unsigned int x, unsigned int y, unsigned int z = 0, unsigned int channel = 0) const
    {
        return (*this)(x, y, z, channel);
    }

    // Index of an element from the data pointer, without checks.
    std::size_t index(unsigned int x, unsigned int y, unsigned int z, unsigned int c) const
    {
        return ((static_cast<std::size_t>(z) * mHeight + y) * mWidth + x) * mChannels + c;
    }

    // Bilinear value at (x, y): x clamped to [0, width - 1], y to
    // [0, height - 1]; x1 = x0 + 1 only when the fraction is above 0.
    float linearAt(float x, float y, unsigned int z = 0, unsigned int channel = 0) const
    {
        if (!mData || mWidth == 0 || mHeight == 0 || z >= mDepth || channel >= mChannels)
            return static_cast<float>(mUndefinedValue);
        x = x < 0.0f ? 0.0f : (x > static_cast<float>(mWidth - 1) ? static_cast<float>(mWidth - 1) : x);
        y = y < 0.0f ? 0.0f : (y > static_cast<float>(mHeight - 1) ? static_cast<float>(mHeight - 1) : y);
        if (!(x >= 0.0f))
            x = 0.0f; // NaN
        if (!(y >= 0.0f))
            y = 0.0f;
        const unsigned int x0 = static_cast<unsigned int>(x);
        const unsigned int y0 = static_cast<unsigned int>(y);
        const float fx = x - static_cast<float>(x0);
        const float fy = y - static_cast<float>(y0);
        const unsigned int x1 = fx > 0.0f && x0 + 1 < mWidth ? x0 + 1 : x0;
        const unsigned int y1 = fy > 0.0f && y0 + 1 < mHeight ? y0 + 1 : y0;
        const float m = static_cast<float>(mData[index(x0, y0, z, channel)]);
        const float o = static_cast<float>(mData[index(x1, y0, z, channel)]);
        const float r = static_cast<float>(mData[index(x0, y1, z, channel)]);
        const float t = static_cast<float>(mData[index(x1, y1, z, channel)]);
        return ((t + m - r - o) * fy + (o - m)) * fx + m + (r - m) * fy;
    }
    float interpolate(float x, float y, unsigned int z = 0, unsigned int channel = 0) const
    {
        return linearAt(x, y, z, channel);
    }

    // New float image with every element converted.
    MobImage<float> toFloat() const
    {
        MobImage<float> out(mWidth, mHeight, mDepth, mChannels, static_cast<float>(mUndefinedValue));
        const std::size_t n = static_cast<std::size_t>(elementCount());
        for (std::size_t i = 0; i < n; ++i)
            out.mData[i] = static_cast<float>(mData[i]);
        return out;
    }
    MobImage<float> convertToFloat() const { return toFloat(); }

    // New image with width and height swapped, undefined value -1.
    MobImage transposed() const
    {
        MobImage out(mHeight, mWidth, mDepth, mChannels, static_cast<T>(-1));
        for (unsigned int z = 0; z < mDepth; ++z)
            for (unsigned int y = 0; y < mHeight; ++y)
                for (unsigned int x = 0; x < mWidth; ++x)
                    for (unsigned int c = 0; c < mChannels; ++c)
                        out.mData[out.index(y, x, z, c)] = mData[index(x, y, z, c)];
        return out;
    }

    // Multiplies in place by b where both elements are defined (float).
    void multiply(MobImage b);

    // Copies a device image's pixels into this image (defined with the
    // device image). With n > 0 at most n * channels 4-byte values are copied.
    void copyFrom(const MobDeviceImage<T>& device);
    void copyFromDevice(const MobDeviceImage<T>& device, std::size_t n = 0);

    unsigned int width() const { return mWidth; }
    unsigned int height() const { return mHeight; }
    unsigned int depth() const { return mDepth; }
    unsigned int slicesCount() const { return mDepth; }
    unsigned int channels() const { return mChannels; }
    T undefinedValue() const { return mUndefinedValue; }
    void setUndefinedValue(T v) { mUndefinedValue = v; }
    T* data() const { return mData; }
    T* base() const { return mBase; }
    std::uint64_t byteLength() const { return mByteLength; }
    bool owns() const { return mOwns; }
    bool empty() const { return mData == nullptr; }
    // Current reference count (0 without a counter).
    int useCount() const { return mCounter.useCount(); }

    std::uint64_t elementCount() const { return elementCount(mWidth, mHeight, mDepth, mChannels); }
    std::uint64_t sliceElements() const
    {
        return static_cast<std::uint64_t>(mWidth) * mHeight * mChannels;
    }
    static std::uint64_t elementCount(unsigned int w, unsigned int h, unsigned int d, unsigned int c)
    {
        return static_cast<std::uint64_t>(w) * h * d * c;
    }

    // Fields, in record order.
    T* mBase = nullptr;
    T* mData = nullptr;
    MobSharedCount mCounter;
    T mUndefinedValue = T();
    unsigned int mWidth = 0;
    unsigned int mHeight = 0;
    unsigned int mDepth = 0;
    unsigned int mChannels = 0;
    std::uint64_t mByteLength = 0;
    bool mOwns = false;
};

template <>
void MobImage<float>::multiply(MobImage<float> b);

#pragma once
// What the photoconsistency operations share: pooled results and
// temporaries, pixel addressing in kernels, and readers of host and device
// images. Only the library's own sources include it.
#include "MobCuda/MobCuda.h"
#include "MobCuda/MobDeviceImage.h"
#include "MobCuda/MobImage.h"
#include "MobCuda/MobImageContainer.h"
#include "MobCuda/MobImagePool.h"
#include "Platform/Device/DeviceRuntime.h"

#include <cstddef>

namespace PhotoconsistencyInternal {

namespace Device = Platform::Device;

template <class T>
MobImage<T> pooledHost(unsigned int w, unsigned int h, unsigned int s, unsigned int c, T undefined)
{
    return MobImagePool::acquireHostImage(MobImageRequest<T>(w, h, s, c, undefined, false, false), "");
}

template <class T>
MobImageContainer<T> pooledHostContainer(unsigned int w, unsigned int h, unsigned int count)
{
    return MobImagePool::acquireHostImageContainer(MobImageRequest<T>(w, h, count, 1, static_cast<T>(-1), false, false),
                                                   "");
}

template <class T>
MobDeviceImage<T> pooledDevice(unsigned int w, unsigned int h, unsigned int s, unsigned int c, T undefined,
                               bool pitched = true, bool second = false)
{
    return MobImagePool::acquireDeviceImage(MobImageRequest<T>(w, h, s, c, undefined, pitched, second), "");
}

template <class T>
MobDeviceImageContainer<T> pooledDeviceContainer(unsigned int w, unsigned int h, unsigned int count)
{
    return MobImagePool::acquireDeviceImageContainer(
        MobImageRequest<T>(w, h, count, 1, static_cast<T>(-1), true, false), "");
}

// The pixel of thread t of block b; false outside w x h.
inline bool pixelOf(const Device::BlockContext& b, const Device::Dim3& t, unsigned int w, unsigned int h,
                    unsigned int& x, unsigned int& y)
{
    x = b.blockIdx.x * b.blockDim.x + t.x;
    y = b.blockIdx.y * b.blockDim.y + t.y;
    return x < w && y < h;
}

// Pixel (x, y) of image i of a device container.
template <class T>
inline T& at(const MobDeviceImageContainer<T>& c, unsigned int i, unsigned int x, unsigned int y)
{
    return c.mHostPointers[i][x + static_cast<std::size_t>(c.mPitchElements) * y];
}

inline float texel(const Device::TextureReference& t, unsigned int x, unsigned int row)
{
    return Device::tex2D<float>(t, static_cast<float>(x) + 0.5f, static_cast<float>(row) + 0.5f);
}

inline int faceAt(const Device::TextureReference& t, unsigned int x, unsigned int y)
{
    return Device::tex2D<int>(t, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
}

// Reads of host images, channel 0.
template <class T>
struct HostPlane {
    const MobImage<T>* image;
    unsigned int slice;
    T operator()(unsigned int x, unsigned int y) const { return image->mData[image->index(x, y, slice, 0)]; }
};

// A camera record: element (row, column), 0 outside.
template <class T>
struct HostRecord {
    const MobImage<T>* image;
    double operator()(unsigned int row, unsigned int column) const
    {
        if (column >= image->mWidth || row >= image->mHeight)
            return 0.0;
        return static_cast<double>(image->mData[image->index(column, row, 0, 0)]);
    }
};

// A camera record's first 12 rows and 4 columns copied into place, read
// as HostRecord reads them (0 outside): the per-pixel loops read it without
// the image's indexing.
struct HostRecordCopy {
    double values[12][4] = {};
    template <class T>
    explicit HostRecordCopy(const MobImage<T>& image)
    {
        const HostRecord<T> r{&image};
        for (unsigned int row = 0; row < 12; ++row)
            for (unsigned int column = 0; column < 4; ++column)
                values[row][column] = r(row, column);
    }
    double operator()(unsigned int row, unsigned int column) const
    {
        return row < 12 && column < 4 ? values[row][column] : 0.0;
    }
};

template <class T>
struct DeviceRecord {
    const MobDeviceImage<T>* image;
    double operator()(unsigned int row, unsigned int column) const
    {
        if (column >= image->mWidth || row >= image->mHeight)
            return 0.0;
        return static_cast<double>(image->pixel(column, row)[0]);
    }
};

} // namespace PhotoconsistencyInternal

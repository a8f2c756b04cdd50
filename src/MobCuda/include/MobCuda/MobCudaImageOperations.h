#pragma once
// Device twins of the CPU image operations: convolution, table warp,
// transposition, value scaling, crop and multiplication, and the device
// stopwatch. Each runs synchronously on the calling thread's device.
#include "MobCuda/MobDeviceImage.h"

namespace MobCuda {

// The source's slices convolved into destination (replaced by a new pitched
// float image when its size differs).
template <class T>
void convolve(MobDeviceImage<T> source, MobDeviceImage<float> kernel, MobDeviceImage<float>& destination,
              bool checkUndefined);
template <class T>
MobDeviceImage<float> convolve(MobDeviceImage<T> source, MobDeviceImage<float> kernel, bool checkUndefined);

template <class T>
MobDeviceImage<T> warpLUT(MobDeviceImage<T> source, MobDeviceImage<float> table, unsigned int width,
                          unsigned int height, bool interpolate);

// destination (width and height swapped) receives every slice transposed.
template <class T>
void transpose(MobDeviceImage<T> source, MobDeviceImage<T> destination);

template <class T>
void shiftAndScale(MobDeviceImage<T> image, T offset, T factor);
void scale(MobDeviceImage<float> image, float factor);

template <class T>
MobDeviceImage<T> crop(MobDeviceImage<T> source, unsigned int left, unsigned int top, unsigned int right,
                       unsigned int bottom);
template <class T>
MobDeviceImage<T> cropRect(MobDeviceImage<T> source, unsigned int x, unsigned int y, unsigned int width,
                           unsigned int height);

template <class T>
void multiply(MobDeviceImage<T> image, MobDeviceImage<T> factor);

// Device time between start and a read, from two events.
class GpuTimer {
public:
    GpuTimer() = default;
    ~GpuTimer();
    GpuTimer(const GpuTimer&) = delete;
    GpuTimer& operator=(const GpuTimer&) = delete;
    Platform::Device::Error start();
    double elapsedSeconds();

private:
    Platform::Device::Event mStart = nullptr;
    Platform::Device::Event mStop = nullptr;
};

void startGlobalTimer();
double globalElapsedSeconds();

} // namespace MobCuda

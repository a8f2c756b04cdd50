/*
 * Chooses one of three fixed derivative kernels by window size, keeps a host image of each once it
 * is built, and passes grey images with a kernel to the convolver. The X and Y gradients run the
 * same code, so the direction comes from the kernel alone: the Y forms need the transposed one
 * from their caller. The cached host kernels are the shared state, guarded by one mutex; device
 * kernels are made from them per request.
 */
#include "photoconsistency/MobImageGradientBuilderEx.h"

#include <mutex>

#include "MobCuda/MobImagePool.h"
#include "VeskCore/Assert.h"
#include "photoconsistency/MobImageConvolverEx.h"

namespace {

// Rows run top to bottom. In each kernel the right half sums to 0.5 and the left to -0.5, so a
// flat image gives 0. A ramp rising by 1 per pixel gives 1 here, 4/3 with k5 and 1.6 with k7, so
// thresholds and scales do not carry over between window sizes.
const float k3[9] = {-0.125f, 0, 0.125f, -0.25f, 0, 0.25f, -0.125f, 0, 0.125f};
const float k5[15] = {-1.f / 24, -1.f / 12, 0, 1.f / 12, 1.f / 24, -1.f / 12, -1.f / 6, 0,
                      1.f / 6,   1.f / 12,  -1.f / 24, -1.f / 12, 0, 1.f / 12, 1.f / 24};
const float k7[35] = {-1.f / 320, -1.f / 80, -1.f / 64, 0, 1.f / 64, 1.f / 80, 1.f / 320,
                      -1.f / 80,  -1.f / 20, -1.f / 16, 0, 1.f / 16, 1.f / 20, 1.f / 80,
                      -3.f / 160, -3.f / 40, -3.f / 32, 0, 3.f / 32, 3.f / 40, 3.f / 160,
                      -1.f / 80,  -1.f / 20, -1.f / 16, 0, 1.f / 16, 1.f / 20, 1.f / 80,
                      -1.f / 320, -1.f / 80, -1.f / 64, 0, 1.f / 64, 1.f / 80, 1.f / 320};

// Borrows a static coefficient array of w * h values, stored row by row.
struct KernelShape {
    const float* values;
    unsigned int w, h;
};

KernelShape shape(int windowSize)
{
    if (windowSize == 7)
        return {k7, 7, 5};
    if (windowSize == 5)
        return {k5, 5, 3};
    return {k3, 3, 3};
}

// Must tell sizes apart exactly as shape() does; otherwise a cached kernel would be returned for
// the wrong window size.
int slot(int windowSize) { return windowSize == 7 ? 2 : (windowSize == 5 ? 1 : 0); }

std::mutex& kernelMutex()
{
    static std::mutex m;
    return m;
}

MobImage<float> makeHost(const KernelShape& s)
{
    MobImage<float> k(s.values, s.w, s.h, 1, 1, true, -1.0f);
    return k;
}

bool isGrey(unsigned int channels, unsigned int planes) { return channels == 1 && planes == 1; }

} // namespace

MobImage<float> MobImageGradientBuilderEx::hostKernel(int windowSize)
{
    static MobImage<float> kernels[3];
    // Held over both the emptiness test and the fill, so two threads asking for the same size
    // cannot build it at once.
    std::lock_guard<std::mutex> lock(kernelMutex());
    MobImage<float>& k = kernels[slot(windowSize)];
    if (k.empty())
        k = makeHost(shape(windowSize));
    return k;
}

MobDeviceImage<float> MobImageGradientBuilderEx::deviceKernel(int windowSize)
{
    // Uploaded on each request: a few dozen bytes, and never a buffer of
    // another device or backend.
    if (MobCuda::currentDevice() < 0)
        return MobDeviceImage<float>();
    // hostKernel() has released the mutex by the time the upload starts.
    return MobDeviceImage<float>(hostKernel(windowSize), false);
}

MobImage<float> MobImageGradientBuilderEx::gradientX(MobImage<float> image, MobImage<float> kernel)
{
    VESK_ASSERT(isGrey(image.mChannels, image.mDepth), "input image should be a grayscale image!");
    return MobImageConvolverEx::convolve(image, kernel);
}

MobImage<float> MobImageGradientBuilderEx::gradientY(MobImage<float> image, MobImage<float> kernel)
{
    VESK_ASSERT(isGrey(image.mChannels, image.mDepth), "input image should be a grayscale image!");
    return MobImageConvolverEx::convolve(image, kernel);
}

// The grey check covers the whole image; the region only limits where the convolver works.
MobImage<float> MobImageGradientBuilderEx::gradientX(MobImage<float> image, MobImage<float> kernel,
                                                     const PixelRegion& region)
{
    VESK_ASSERT(isGrey(image.mChannels, image.mDepth), "input image should be a grayscale image!");
    return MobImageConvolverEx::convolve(image, kernel, region);
}

MobImage<float> MobImageGradientBuilderEx::gradientY(MobImage<float> image, MobImage<float> kernel,
                                                     const PixelRegion& region)
{
    VESK_ASSERT(isGrey(image.mChannels, image.mDepth), "input image should be a grayscale image!");
    return MobImageConvolverEx::convolve(image, kernel, region);
}

MobDeviceImage<float> MobImageGradientBuilderEx::gradientX(MobDeviceImage<float> image, MobDeviceImage<float> kernel)
{
    VESK_ASSERT(isGrey(image.mChannels, image.mSlices), "input image should be a grayscale image!");
    return MobImageConvolverEx::convolve(image, kernel);
}

MobDeviceImage<float> MobImageGradientBuilderEx::gradientY(MobDeviceImage<float> image, MobDeviceImage<float> kernel)
{
    VESK_ASSERT(isGrey(image.mChannels, image.mSlices), "input image should be a grayscale image!");
    return MobImageConvolverEx::convolve(image, kernel);
}

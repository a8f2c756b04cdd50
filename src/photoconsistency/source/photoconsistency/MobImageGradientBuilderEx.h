#pragma once
// Image gradients for the mesh warp: three fixed derivative kernels (3x3,
// 5x3, 7x5: a vertical smoothing column times a horizontal central
// difference), chosen by window size, and the convolution of a grey image
// with a kernel or its transpose, on the host and on the device.
#include "MobCuda/MobDeviceImage.h"
#include "MobCuda/MobImage.h"
#include "photoconsistency/PixelRegion.h"

class MobImageGradientBuilderEx {
public:
    // 7: the 7x5 kernel, 5: the 5x3 kernel, anything else: the 3x3 kernel.
    static MobImage<float> hostKernel(int windowSize);
    static MobDeviceImage<float> deviceKernel(int windowSize);
    static MobImage<float> gradientX(MobImage<float> image, MobImage<float> kernel);
    static MobImage<float> gradientY(MobImage<float> image, MobImage<float> transposedKernel);
    // The same within the region only.
    static MobImage<float> gradientX(MobImage<float> image, MobImage<float> kernel, const PixelRegion& region);
    static MobImage<float> gradientY(MobImage<float> image, MobImage<float> transposedKernel,
                                     const PixelRegion& region);
    static MobDeviceImage<float> gradientX(MobDeviceImage<float> image, MobDeviceImage<float> kernel);
    static MobDeviceImage<float> gradientY(MobDeviceImage<float> image, MobDeviceImage<float> transposedKernel);
};

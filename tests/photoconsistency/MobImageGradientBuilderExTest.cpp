/*
 * Checks the image gradients by correlating known images with the kernels chosen for a window
 * size. The host kernel and its transpose give the x and y slopes, and the device's x gradient is
 * then held against the host's.
 */
#include <gtest/gtest.h>

#include "MobCuda/DeviceSupport.h"
#include "MobCuda/TestSupport.h"
#include "photoconsistency/MobImageGradientBuilderEx.h"

TEST(MobImageGradientBuilderEx, KernelChoiceAndRampSlopes)
{
    MobImage<float> ramp(12, 9, 1, 1, -1.0f);
    for (unsigned y = 0; y < 9; ++y)
        for (unsigned x = 0; x < 12; ++x)
            ramp(x, y) = float(x);
    struct Case {
        int window;
        unsigned w, h;
        float slope;
    };
    // Windows 4 and 6 fall back to the 3 x 3 kernel. The larger kernels are not scaled to unit
    // gain: a ramp rising by 1 per pixel reads 4/3 with 5 x 3 and 1.6 with 7 x 5.
    for (const Case& c : {Case{3, 3, 3, 1.0f}, Case{4, 3, 3, 1.0f}, Case{6, 3, 3, 1.0f}, Case{5, 5, 3, 4.0f / 3},
                          Case{7, 7, 5, 1.6f}}) {
        const MobImage<float> k = MobImageGradientBuilderEx::hostKernel(c.window);
        EXPECT_EQ(k.mWidth, c.w) << c.window;
        EXPECT_EQ(k.mHeight, c.h) << c.window;
        const MobImage<float> gx = MobImageGradientBuilderEx::gradientX(ramp, k);
        const MobImage<float> gy = MobImageGradientBuilderEx::gradientY(ramp, k.transposed());
        EXPECT_NEAR(gx(6, 4), c.slope, 1e-5) << c.window;
        EXPECT_NEAR(gy(6, 4), 0.0f, 1e-6) << c.window;
    }
    EXPECT_EQ(MobImageGradientBuilderEx::hostKernel(5).transposed().mWidth, 3u);
    // With a single column both horizontal neighbours lie outside. Repeating the border makes them
    // equal, so the x gradient is 0 although the values change down the column.
    MobImage<float> column(1, 6, 1, 1, -1.0f);
    for (unsigned y = 0; y < 6; ++y)
        column(0, y) = float(y * y);
    const MobImage<float> g = MobImageGradientBuilderEx::gradientX(column, MobImageGradientBuilderEx::hostKernel(3));
    for (unsigned y = 0; y < 6; ++y)
        EXPECT_EQ(g(0, y), 0.0f);
}

class GradientOnDevice : public EmulatedDevice {};

TEST_F(GradientOnDevice, DeviceGradientsEqualTheHost)
{
    const MobImage<float> image = randomImage(21, 13);
    for (int window : {3, 5, 7}) {
        const MobImage<float> k = MobImageGradientBuilderEx::hostKernel(window);
        const MobDeviceImage<float> dk = MobImageGradientBuilderEx::deviceKernel(window);
        const MobImage<float> hx = MobImageGradientBuilderEx::gradientX(image, k);
        const MobImage<float> dx(MobImageGradientBuilderEx::gradientX(MobDeviceImage<float>(image, true), dk));
        EXPECT_LT(maxAbsDifference(hx, dx), 1e-3) << window;
    }
}

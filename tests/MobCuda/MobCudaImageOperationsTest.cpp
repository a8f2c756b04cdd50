/*
 * Runs the image operations on the emulated device and holds them against their CPU counterparts.
 * The comparison tests upload an image, run the same operation on both sides, copy the device
 * result back and compare the elements. Undefined elements are planted in the inputs, since both
 * sides must treat them alike. Convolution uses the global imageTex, which has to be unbound
 * afterwards, also when the kernel fails. Other checks cover buffer reuse, launch grids, errors
 * and the timers.
 */
#include <gtest/gtest.h>

#include "DeviceSupport.h"
#include "MobCuda/MobCudaImageOperations.h"
#include "MobCuda/MobImageConvolver.h"
#include "MobCuda/MobImageCropper.h"
#include "MobCuda/MobImageScaler.h"
#include "MobCuda/MobImageWarperLUT.h"
#include "TestSupport.h"

#include <chrono>
#include <thread>

extern Dev::TextureReference imageTex;

namespace {
MobDeviceImage<float> linearKernel(const MobImage<float>& k) { return MobDeviceImage<float>(k, false); }

// The weights are random between -1 and 1; the undefined value -1000 lies outside that range, so
// no weight is taken for undefined.
MobImage<float> boxKernel(unsigned w, unsigned h, unsigned seed)
{
    return randomImage(w, h, 1, 1, seed, -1.0f, 1.0f, -1000.0f);
}
} // namespace

using GpuOperations = EmulatedDevice;

TEST_F(GpuOperations, ConvolutionEqualsTheCpuConvolution)
{
    MobImage<float> src = randomImage(37, 23, 2, 3, 4);
    // Plants undefined elements throughout the source, so that the runs with and without check
    // have something to differ on.
    for (unsigned i = 0; i < src.elementCount(); i += 7)
        src.mData[i] = -1.0f;
    MobDeviceImage<float> dsrc(src, true);
    const unsigned sizes[][2] = {{3, 3}, {5, 3}, {4, 4}, {1, 1}, {7, 1}};
    for (const auto& sz : sizes)
        for (bool check : {true, false}) {
            // The seed comes from the size, 53 for 5 x 3, so both values of check use the same
            // weights.
            MobImage<float> k = boxKernel(sz[0], sz[1], sz[0] * 10 + sz[1]);
            MobImage<float> cpu;
            MobImageConvolver::convolve(src, k, cpu, check);
            MobDeviceImage<float> gpu = MobCuda::convolve(dsrc, linearKernel(k), check);
            EXPECT_TRUE(sameElements(cpu, MobImage<float>(gpu))) << sz[0] << "x" << sz[1] << " " << check;
        }
    EXPECT_FALSE(imageTex.bound);

    // Integer sources are read as their values.
    MobImage<unsigned char> bytes(19, 11, 1, 2, 255);
    VeskCore::Random rng(3);
    // The bytes may take any value from 0 to 255, and 255 is the undefined value here, so this
    // source can hold undefined elements too.
    for (unsigned i = 0; i < bytes.elementCount(); ++i)
        bytes.mData[i] = static_cast<unsigned char>(rng.next() % 256);
    MobImage<float> k = boxKernel(3, 3, 9);
    MobImage<float> cpu;
    MobImageConvolver::convolve(bytes.toFloat(), k, cpu, true);
    MobDeviceImage<float> gpu = MobCuda::convolve(MobDeviceImage<unsigned char>(bytes, true), linearKernel(k), true);
    EXPECT_EQ(gpu.undefinedValue(), 255.0f);
    EXPECT_TRUE(sameElements(cpu, MobImage<float>(gpu)));
}

TEST_F(GpuOperations, ConvolutionReusesAMatchingDestination)
{
    MobImage<float> src = randomImage(16, 8);
    MobDeviceImage<float> dsrc(src, true);
    MobDeviceImage<float> dst(16, 8, 1, 1, 0.0f, true);
    float* buffer = dst.data();
    MobCuda::convolve(dsrc, linearKernel(boxKernel(3, 3, 1)), dst, false);
    // The same address shows that a destination of the right size is written in place, while the 4
    // x 4 one below is made anew at 16 x 8.
    EXPECT_EQ(dst.data(), buffer);
    MobDeviceImage<float> other(4, 4, 1, 1, 0.0f, true);
    MobCuda::convolve(dsrc, linearKernel(boxKernel(3, 3, 1)), other, false);
    EXPECT_EQ(other.width(), 16u);
}

TEST_F(GpuOperations, TableWarpEqualsTheCpuWarp)
{
    MobImage<float> src = randomImage(21, 17, 3, 2, 8);
    src(5, 5, 1, 0) = -1.0f;
    MobImage<float> map(30, 12, 2, 1, -1.0f);
    VeskCore::Random rng(2);
    // Positions start at -2 and reach up to 23, past both edges of the 21 x 17 source.
    for (unsigned i = 0; i < map.elementCount(); ++i)
        map.mData[i] = -2.0f + 25.0f * static_cast<float>(rng.next()) / 32767.0f;
    // Edge cases among the columns: just left of the image, exactly on the last column 20, and
    // between the last two.
    map(0, 0, 0) = -0.5f;
    map(1, 0, 0) = 20.0f;
    map(2, 0, 0) = 19.6f;
    for (bool interpolate : {false, true}) {
        MobImage<float> cpu = MobImageWarperLUT::warp(src, map, 30, 12, interpolate);
        MobDeviceImage<float> gpu = MobImageWarperLUT::warp(MobDeviceImage<float>(src, true),
                                                            MobDeviceImage<float>(map, false), 30, 12, interpolate);
        EXPECT_TRUE(sameElements(cpu, MobImage<float>(gpu))) << interpolate;
    }
    MobImage<unsigned char> bytes(21, 17, 1, 1, 0);
    // Kept to 1 to 255, as 0 is the undefined value of this image.
    for (unsigned i = 0; i < bytes.elementCount(); ++i)
        bytes.mData[i] = static_cast<unsigned char>(1 + rng.next() % 255);
    MobImage<unsigned char> cpu = MobImageWarperLUT::warp(bytes, map, 30, 12, true);
    MobDeviceImage<unsigned char> gpu =
        MobCuda::warpLUT(MobDeviceImage<unsigned char>(bytes, true), MobDeviceImage<float>(map, false), 30, 12, true);
    EXPECT_TRUE(sameElements(cpu, MobImage<unsigned char>(gpu)));

    LogCapture log;
    // The table is 30 wide, so a width of 31 is refused; this is logged and not thrown.
    MobImageWarperLUT::warp(MobDeviceImage<float>(src, true), MobDeviceImage<float>(map, false), 31, 12, false);
    EXPECT_TRUE(log.contains("invalid dimensions"));
}

TEST_F(GpuOperations, TransposeScaleCropAndMultiply)
{
    MobImage<float> src = randomImage(5, 2, 2, 3, 1);
    src(1, 1, 0, 0) = -1.0f;
    MobDeviceImage<float> dsrc(src, true);
    MobDeviceImage<float> t = dsrc.transposed();
    EXPECT_EQ(t.width(), 2u);
    // 3 channels * 2 pixels * 4 bytes = 24, so the rows carry no padding.
    EXPECT_EQ(t.pitch(), 3u * 2 * 4);
    EXPECT_TRUE(sameElements(MobImage<float>(t), src.transposed()));

    // shiftAndScale works in place, so the CPU side gets its own copy.
    MobImage<float> scaled = MobImage<float>::clone(src);
    MobImageScaler::shiftAndScale(scaled, 1.5f, -2.0f);
    MobCuda::shiftAndScale(dsrc, 1.5f, -2.0f);
    EXPECT_TRUE(sameElements(scaled, MobImage<float>(dsrc)));

    MobImage<float> big = randomImage(40, 30, 3, 2, 5);
    MobDeviceImage<float> dbig(big, true);
    MobDeviceImage<float> whole = MobCuda::crop(dbig, 0, 0, 0, 0);
    EXPECT_EQ(whole.pitch(), 2u * 40 * 4);
    EXPECT_TRUE(sameElements(big, MobImage<float>(whole)));
    // The four numbers are margins: 40 - 3 - 5 = 32 wide and 30 - 4 - 6 = 20 high, which is the
    // rectangle given to cropRect below.
    MobDeviceImage<float> part = MobCuda::crop(dbig, 3, 4, 5, 6);
    EXPECT_TRUE(sameElements(MobImageCropper::crop(big, 3, 4, 5, 6), MobImage<float>(part)));
    EXPECT_TRUE(sameElements(MobImage<float>(MobCuda::cropRect(dbig, 3, 4, 32, 20)), MobImage<float>(part)));
    // Margins of 30 and 20 exceed the width of 40 and leave nothing.
    EXPECT_TRUE(MobCuda::crop(dbig, 30, 0, 20, 0).empty());

    MobImage<float> a = randomImage(40, 30, 3, 2, 6), b = randomImage(40, 30, 3, 2, 7, 0, 1, 0.5f);
    // One undefined element in each factor, at different places and under different undefined
    // values, -1 and 0.5.
    a.mData[3] = -1.0f;
    b.mData[4] = 0.5f;
    MobDeviceImage<float> da(a, true), db(b, false);
    a.multiply(b);
    da.multiply(db);
    EXPECT_TRUE(sameElements(a, MobImage<float>(da)));

    MobImage<unsigned char> u(2, 1, 1, 1, 0);
    u.mData[0] = 16;
    u.mData[1] = 3;
    MobDeviceImage<unsigned char> du(u, true);
    MobCuda::multiply(du, du);
    MobCuda::shiftAndScale(du, static_cast<unsigned char>(0), static_cast<unsigned char>(100));
    MobImage<unsigned char> back(du);
    EXPECT_EQ(back(0, 0), 0); // 16 * 16 keeps its low 8 bits; 0 is undefined
    // 3 * 3 = 9, times 100 is 900, whose low 8 bits are 132.
    EXPECT_EQ(back(1, 0), static_cast<unsigned char>(900));
}

TEST_F(GpuOperations, LaunchGeometryAndFailures)
{
    MobDeviceImage<float> img(1024, 8, 2, 1, -1.0f, true);
    backend->resetStatistics();
    MobCuda::scale(img, 2.0f);
    ASSERT_EQ(backend->launches().size(), 2u);
    // 1024 / 32 + 1 = 33 blocks across and 8 / 32 + 1 = 1 down, launched once for each of the two
    // slices.
    EXPECT_EQ(backend->launches()[0].grid, MobCuda::Dim3(33, 1, 1));
    EXPECT_EQ(backend->launches()[0].block, MobCuda::Dim3(32, 32, 1));

    MobDeviceImage<float> src(MobImage<float>(randomImage(8, 8)), true);
    backend->injectKernelFailure("ConvoluteCudaKernel", Dev::ErrorLaunchFailure);
    LogCapture log;
    EXPECT_THROW(MobCuda::convolve(src, linearKernel(boxKernel(3, 3, 1)), true), std::runtime_error);
    EXPECT_TRUE(log.contains("*** ERROR *** (unspecified launch failure)"));
    EXPECT_FALSE(imageTex.bound);
    backend->injectFailure(Dev::Call::ConfigureCall, Dev::ErrorInvalidConfiguration);
    EXPECT_THROW(MobCuda::scale(img, 2.0f), std::runtime_error);

    // An 8 x 8 float result takes 256 bytes and would fit into the 1000 free ones; the reserve
    // that the fraction demands is what refuses it.
    usableDeviceMemoryFraction = 0.9f;
    backend->setFreeMemory(0, 1000);
    try {
        MobCuda::warpLUT(src, src, 8, 8, false);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "bad alloc: not enough device memory");
    }
    usableDeviceMemoryFraction = 0.0f;
}

TEST_F(GpuOperations, Timers)
{
    MobCuda::GpuTimer timer;
    EXPECT_EQ(timer.elapsedSeconds(), 0.0);
    timer.start();
    const double a = timer.elapsedSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double b = timer.elapsedSeconds();
    EXPECT_GE(a, 0.0);
    EXPECT_GE(b, a);
    // The sleep lasts at least 5 ms; the bound of 4 leaves room for differences between clocks.
    EXPECT_GE(b, 0.004);
    MobCuda::startGlobalTimer();
    EXPECT_GE(MobCuda::globalElapsedSeconds(), 0.0);
}

/*
 * Compares the device versions of local statistics, ZNCC, sums, transposition and convolution with
 * their CPU counterparts, mostly element by element on seeded random images. Images go to the
 * device through up and come back through down. The emulated device's backend also records
 * launches and allocations, which lets the tests check grid sizes, the kernels used and the reuse
 * of pooled buffers. The last test runs without a device and checks which calls refuse and which
 * return a neutral value.
 */
#include <gtest/gtest.h>

#include "MobCuda/DeviceSupport.h"
#include "MobCuda/MobCudaImageOperations.h"
#include "MobCuda/MobImagePool.h"
#include "MobCuda/TestSupport.h"
#include "photoconsistency/MobCudaPhotoconsistency.h"
#include "photoconsistency/MobImageConvolverEx.h"
#include "photoconsistency/MobImageMathUtils.h"
#include "photoconsistency/MobImageMeanCalculatorEx.h"
#include "photoconsistency/MobImageZNCCBuilder.h"

using GpuStatistics = EmulatedDevice;

namespace {
MobDeviceImage<float> up(const MobImage<float>& i) { return MobDeviceImage<float>(i, true); }
MobImage<float> down(const MobDeviceImage<float>& d) { return MobImage<float>(d); }
// Builds a second image from the data pointer and the full description of the first, pitch
// included, because rows on the device may be padded.
MobDeviceImage<float> MobCudaTestCopy(const MobDeviceImage<float>& d)
{
    return MobDeviceImage<float>(d.data(), d.width(), d.height(), d.slices(), d.channels(), true, d.undefinedValue(),
                                 true, d.pitch());
}
} // namespace

TEST_F(GpuStatistics, LocalStatisticsAndZnccEqualTheCpu)
{
    MobImage<float> x = randomImage(45, 33, 1, 1, 41, 0.0f, 1.0f);
    MobImage<float> y = randomImage(45, 33, 1, 1, 42, 0.0f, 1.0f);
    // One undefined value inside the image, so that the windows around it must skip it in the same
    // way on both sides.
    x(10, 10) = -1.0f;
    // Even and odd window sizes, as an even window cannot be centred on its pixel.
    for (unsigned window : {2u, 5u, 6u}) {
        for (bool variance : {true, false}) {
            MobImage<float> cpu = MobImageMeanCalculatorEx::compute(x, window, variance);
            MobImage<float> gpu = down(MobImageMeanCalculatorEx::compute(up(x), window, variance));
            EXPECT_TRUE(sameElements(cpu, gpu)) << window << " " << variance;
        }
    }
    // With the variance requested, slice 0 of the result is the mean and slice 1 the variance;
    // build takes them separately.
    MobImage<float> mvx = MobImageMeanCalculatorEx::compute(x, 5, true);
    MobImage<float> mvy = MobImageMeanCalculatorEx::compute(y, 5, true);
    // multiply works in place, so it is given a clone; x itself is still needed by build.
    MobImage<float> xy = MobImage<float>::clone(x);
    xy.multiply(y);
    // The mean of the products is what the covariance needs, mean(xy) - mean(x) * mean(y); no
    // variance is asked for.
    MobImage<float> mxy = MobImageMeanCalculatorEx::compute(xy, 5, false);
    MobImage<float> cpu =
        MobImageZNCCBuilder::build(x, mvx.slice(0), mvx.slice(1), y, mvy.slice(0), mvy.slice(1), mxy, 1e-4f, 1.0f);

    MobDeviceImage<float> dx = up(x), dy = up(y);
    MobDeviceImage<float> dmvx = MobCuda::calculateMeanVarianceEx(dx, 5, true);
    MobDeviceImage<float> dmvy = MobCuda::calculateMeanVarianceEx(dy, 5, true);
    // Same reason as for the clone on the CPU side: dx is an input of build below and must not be
    // overwritten by the product.
    MobDeviceImage<float> dxy = MobCudaTestCopy(dx);
    MobCuda::multiply(dxy, dy);
    MobDeviceImage<float> dmxy = MobCuda::calculateMeanVarianceEx(dxy, 5, false);
    MobDeviceImage<float> gpu = MobImageZNCCBuilder::build(dx, dmvx.slice(0), dmvx.slice(1), dy, dmvy.slice(0),
                                                          dmvy.slice(1), dmxy, 1e-4f, 1.0f);
    EXPECT_EQ(gpu.undefinedValue(), 1e20f);
    EXPECT_TRUE(sameElements(cpu, down(gpu)));
    // In the third slice the corner pixel holds the undefined value, here 1e20 instead of the -1
    // of the inputs.
    EXPECT_EQ(down(gpu)(0, 0, 2), 1e20f);
}

TEST_F(GpuStatistics, LaunchesAndPoolReuse)
{
    MobImage<float> x = randomImage(1000, 700, 1, 1, 5);
    MobDeviceImage<float> dx = up(x);
    // Clears what was recorded so far, so the counts below belong to a single call.
    backend->resetStatistics();
    MobDeviceImage<float> first = MobCuda::calculateMeanVarianceEx(dx, 3, false);
    EXPECT_EQ(backend->launchCount("MeanCalculatorRowsKernelEx"), 1);
    EXPECT_EQ(backend->launchCount("VarianceCalculatorRowsKernelEx"), 0);
    EXPECT_EQ(backend->launches().back().grid, MobCuda::Dim3(32, 22, 1));
    EXPECT_EQ(first.slices(), 1u);
    // Kept for comparing addresses and never read through, as the image that owns the buffer is
    // released further down.
    float* firstData = first.data();
    MobDeviceImage<float> second = MobCuda::calculateMeanVarianceEx(dx, 3, false);
    // The first result is still held, so the second may not be given the same buffer.
    EXPECT_NE(second.data(), firstData);
    // Empties both images, from right to left, which releases their buffers. The third call has
    // the same size and must manage without a new allocation.
    first = second = MobDeviceImage<float>();
    const std::size_t allocations = backend->allocationCount(0);
    MobDeviceImage<float> third = MobCuda::calculateMeanVarianceEx(dx, 3, false);
    EXPECT_EQ(backend->allocationCount(0), allocations);
    EXPECT_TRUE(third.data() == firstData || allocations > 0);

    backend->resetStatistics();
    // The same image serves for all seven inputs, since just the launch is checked here, not the
    // values.
    MobDeviceImage<float> z = MobCuda::buildZNCC(dx, dx, dx, dx, dx, dx, dx, 0.0f, 1.0f);
    // The grid matches the size divided by the block size, plus one: 1000 / 8 + 1 = 126 and 700 /
    // 8 + 1 = 88 in whole numbers.
    EXPECT_EQ(backend->launches().back().grid, MobCuda::Dim3(126, 88, 1));
    EXPECT_EQ(backend->launches().back().block, MobCuda::Dim3(8, 8, 1));

    // A linear input does not fit the pitched image lists.
    MobDeviceImage<float> linear(x, false);
    try {
        MobCuda::calculateMeanVarianceEx(linear, 3, true);
        // Reached when nothing was thrown; the message is compared in the handler.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "invalid device image container");
    }
}

TEST_F(GpuStatistics, MeanSumTransposeAndConvolveEx)
{
    MobImage<float> img = randomImage(37, 64, 1, 1, 12);
    // Makes every fifth element undefined, so that both sides have to leave out the same ones.
    for (unsigned i = 0; i < img.elementCount(); i += 5)
        img.mData[i] = -1.0f;
    MobDeviceImage<float> d = up(img);
    // Exact equality of floating-point results, without a tolerance: the device has to arrive at
    // the same rounding as the CPU.
    EXPECT_EQ(MobImageMathUtils::mean(d), MobImageMathUtils::mean(img));
    EXPECT_EQ(MobImageMathUtils::sum(d), MobImageMathUtils::sum(img));
    backend->resetStatistics();
    MobImageMathUtils::sum(d);
    EXPECT_EQ(backend->launches()[0].grid, MobCuda::Dim3(1, 3, 1));

    MobImage<float> sparse = constantImage(4, 3, -1.0f);
    // Two defined values among twelve: the mean is (2 + 4) / 2 = 3 and the sum 6, so the -1
    // entries count neither as values nor in the divisor. With no defined value at all, the mean
    // is 0.
    sparse(1, 1) = 2.0f;
    sparse(2, 2) = 4.0f;
    EXPECT_EQ(MobImageMathUtils::mean(up(sparse)), 3.0f);
    EXPECT_EQ(MobImageMathUtils::sum(up(sparse)), 6.0f);
    EXPECT_EQ(MobImageMathUtils::mean(up(constantImage(4, 3, -1.0f))), 0.0f);

    MobImage<double> dbl(5, 2, 2, 1, -1.0);
    for (unsigned i = 0; i < dbl.elementCount(); ++i)
        dbl.mData[i] = i * 0.5;
    MobDeviceImage<double> t = MobImageTransposer::compute(MobDeviceImage<double>(dbl, true));
    MobImage<double> th(t);
    ASSERT_EQ(th.width(), 2u);
    // Transposing swaps column and row within a slice and leaves the slice index alone.
    EXPECT_EQ(th(1, 4, 1), dbl(4, 1, 1));
    // Slice 0 holds 0 to 4.5 in steps of 0.5, with a mean of 2.25; all twenty values together
    // would give 4.75.
    EXPECT_EQ(MobImage<double>(MobImageMeaner::compute(MobDeviceImage<double>(dbl, true)))(0, 0), 2.25); // slice 0 only

    // The coefficients run from -7 to 7, and reversing their order flips the sign of each. A
    // kernel applied the wrong way round on one side would therefore show up as a result of
    // opposite sign.
    MobImage<float> k(5, 3, 1, 1, -1.0f);
    for (int i = 0; i < 15; ++i)
        k.mData[i] = float(i) - 7.0f;
    MobImage<float> multi = randomImage(20, 15, 3, 2, 13);
    MobImage<float> cpu = MobImageConvolverEx::convolve(multi, k);
    MobImage<float> gpu = down(MobImageConvolverEx::convolve(up(multi), MobDeviceImage<float>(k, false)));
    EXPECT_TRUE(sameElements(cpu, gpu));
    // A single coefficient of 1 must return the image unchanged, in all slices and channels.
    MobImage<float> one = constantImage(1, 1, 1.0f);
    EXPECT_TRUE(sameElements(multi, down(MobCuda::convolveEx(up(multi), MobDeviceImage<float>(one, false)))));
}

TEST_F(NoDevice, DeviceStatisticsRefuseWithoutADevice)
{
    // The pool is set up even though there is no device, and the image stays empty. The statistics
    // call refuses it with the same message as a linear image, whereas sum returns 0 without
    // throwing.
    MobImagePool::initialize();
    MobDeviceImage<float> none;
    try {
        MobCuda::calculateMeanVarianceEx(none, 3, true);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "invalid device image container");
    }
    EXPECT_EQ(MobImageMathUtils::sum(none), 0.0f);
}

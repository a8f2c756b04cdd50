/*
 * Checks the windowed statistics behind the ZNCC cost, from the bottom up: window means and
 * variances, whole-image sums, convolution, and then the ZNCC built from them. The builder takes
 * each image with its mean and variance planes plus the mean of the product, and returns
 * correlation, derivative and cost in three planes. Undefined pixels are followed through each
 * stage. Where OpenCV is available its box filter and template matching act as independent
 * references, and the last test compares the combined pass with the separate ones bit for bit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "MobCuda/MobImagePool.h"
#include "MobCuda/TestSupport.h"
#include "photoconsistency/MobImageConvolverEx.h"
#include "photoconsistency/MobImageMathUtils.h"
#include "photoconsistency/MobImageMeanCalculatorEx.h"
#include "photoconsistency/MobImageZNCCBuilder.h"

#ifdef VESK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

TEST(MobImageMeanCalculatorEx, WindowsBordersAndConstants)
{
    // Windows are odd and at least 3, so that they have a centre pixel: 1 and 2 become 3, and 4
    // becomes 5.
    EXPECT_EQ(MobImageMeanCalculatorEx::effectiveWindow(1), 3u);
    EXPECT_EQ(MobImageMeanCalculatorEx::effectiveWindow(2), 3u);
    EXPECT_EQ(MobImageMeanCalculatorEx::effectiveWindow(4), 5u);
    EXPECT_EQ(MobImageMeanCalculatorEx::effectiveWindow(7), 7u);

    MobImage<float> flat = constantImage(5, 5, 4.0f, 1, 1, -2.0f);
    // The window 2 acts as 3, a radius of 1, so just the inner 3 x 3 pixels have a full window.
    // The flag true asks for the variance as a second plane.
    MobImage<float> mv = MobImageMeanCalculatorEx::compute(flat, 2, true);
    ASSERT_EQ(mv.depth(), 2u);
    EXPECT_EQ(mv.undefinedValue(), -2.0f);
    for (unsigned y = 0; y < 5; ++y)
        for (unsigned x = 0; x < 5; ++x) {
            const bool inside = x >= 1 && x <= 3 && y >= 1 && y <= 3;
            EXPECT_EQ(mv(x, y, 0), inside ? 4.0f : -2.0f);
            if (inside)
                EXPECT_NEAR(mv(x, y, 1), 0.0f, 1e-5);
            else
                EXPECT_EQ(mv(x, y, 1), -2.0f);
        }
    // A window of 7 does not fit in 6 columns, so no pixel gets a mean.
    MobImage<float> narrow = MobImageMeanCalculatorEx::compute(constantImage(6, 20, 1.0f), 7, false);
    EXPECT_EQ(narrow.depth(), 1u);
    for (std::uint64_t i = 0; i < narrow.elementCount(); ++i)
        EXPECT_EQ(narrow.mData[i], -1.0f);
}

TEST(MobImageMeanCalculatorEx, UndefinedSamplesAreLeftOut)
{
    MobImage<float> img = constantImage(5, 5, 3.0f);
    // The centre itself is undefined, yet its window still has 8 defined samples, so it gets a
    // mean: (21 + 9) / 8 = 3.75. The variance divides by the same count: 144 / 8 - 3.75 * 3.75 =
    // 3.9375.
    img(2, 2) = -1.0f;
    img(1, 2) = 9.0f;
    MobImage<float> mv = MobImageMeanCalculatorEx::compute(img, 3, true);
    // Window around (2, 2): seven 3s and one 9 are defined.
    EXPECT_FLOAT_EQ(mv(2, 2, 0), (7 * 3.0f + 9.0f) / 8.0f);
    const float mean = (7 * 3.0f + 9.0f) / 8.0f;
    EXPECT_NEAR(mv(2, 2, 1), (7 * 9.0f + 81.0f) / 8.0f - mean * mean, 1e-4);
    MobImage<float> none = constantImage(5, 5, -1.0f);
    MobImage<float> mvn = MobImageMeanCalculatorEx::compute(none, 3, true);
    EXPECT_EQ(mvn(2, 2, 0), -1.0f);
    EXPECT_EQ(mvn(2, 2, 1), -1.0f);
    LogCapture log;
    MobImageMeanCalculatorEx::compute(constantImage(5, 5, 1.0f, 1, 2), 3, false);
    EXPECT_TRUE(log.contains("input image should be a grayscale image!"));
}

TEST(MobImageMathUtils, MeanAndSumOfDefinedValues)
{
    MobImage<float> img = constantImage(4, 3, -1.0f);
    img(1, 0) = 2.0f;
    img(3, 2) = 4.0f;
    EXPECT_EQ(MobImageMathUtils::mean(img), 3.0f);
    EXPECT_EQ(MobImageMathUtils::sum(img), 6.0f);
    // With nothing defined the mean is 0, not the undefined value, which avoids dividing by a zero
    // count.
    EXPECT_EQ(MobImageMathUtils::mean(constantImage(4, 3, -1.0f)), 0.0f);
    // NaN differs from the undefined value -1, so it is summed and shows up in both results.
    img(0, 1) = NAN;
    EXPECT_TRUE(std::isnan(MobImageMathUtils::sum(img)));
    EXPECT_TRUE(std::isnan(MobImageMathUtils::mean(img)));
    // The reference adds up the first slice alone, so the second must not enter the mean.
    MobImage<float> two = randomImage(3, 3, 1, 2);
    two(0, 0, 0, 0) = -1.0f;
    float expected = 0;
    unsigned n = 0;
    for (unsigned y = 0; y < 3; ++y)
        for (unsigned x = 0; x < 3; ++x)
            if (two(x, y, 0, 0) != -1.0f) {
                expected += two(x, y, 0, 0);
                ++n;
            }
    EXPECT_NEAR(MobImageMathUtils::mean(two), expected / n, 1e-3);
    LogCapture log;
    MobImageMathUtils::sum(constantImage(2, 2, 1.0f, 2));
    EXPECT_TRUE(log.contains("image must have only one slice!"));
}

TEST(MobImageConvolverEx, CorrelationWithRepeatedBorders)
{
    MobImage<float> img = randomImage(6, 4, 2, 1, 3);
    img(0, 0, 0) = -1.0f; // summed like any value
    // The weights 1 to 9 have no symmetry, so a kernel applied mirrored, as in a true convolution,
    // would give other sums.
    MobImage<float> k(3, 3, 1, 1, -1.0f);
    for (int i = 0; i < 9; ++i)
        k.mData[i] = float(i + 1);
    MobImage<float> out = MobImageConvolverEx::convolve(img, k);
    for (unsigned z = 0; z < 2; ++z)
        for (unsigned y = 0; y < 4; ++y)
            for (unsigned x = 0; x < 6; ++x) {
                float s = 0;
                for (int e = 0; e < 3; ++e)
                    for (int c = 0; c < 3; ++c)
                        s += img(std::min(5, std::max(0, int(x) + c - 1)), std::min(3, std::max(0, int(y) + e - 1)), z) *
                             k(c, e);
                EXPECT_EQ(out(x, y, z), s);
            }
}

TEST(MobImageZNCCBuilder, IdenticalImagesThresholdsAndBorders)
{
    MobImage<float> x = randomImage(12, 10, 1, 1, 21, 0.0f, 1.0f);
    MobImage<float> mv = MobImageMeanCalculatorEx::compute(x, 3, true);
    // The product is formed on a clone because multiply works in place and x is still needed.
    // Comparing x with itself must give correlation 1, cost 0 and derivative 0.
    MobImage<float> prod = MobImage<float>::clone(x);
    prod.multiply(x);
    MobImage<float> mxy = MobImageMeanCalculatorEx::compute(prod, 3, false);
    MobImage<float> z = MobImageZNCCBuilder::build(x, mv.slice(0), mv.slice(1), x, mv.slice(0), mv.slice(1), mxy,
                                                  1e-4f, 1.0f);
    ASSERT_EQ(z.depth(), 3u);
    EXPECT_EQ(z.undefinedValue(), 1e20f);
    EXPECT_NEAR(z(5, 5, 0), 1.0f, 1e-3);
    EXPECT_NEAR(z(5, 5, 2), 0.0f, 1e-3);
    EXPECT_NEAR(z(5, 5, 1), 0.0f, 1e-3);
    for (unsigned s = 0; s < 3; ++s)
        EXPECT_EQ(z(0, 4, s), 1e20f);
    // Border pixels hold 1e20, so a total below 0.1 shows that they are left out of the sum.
    const float total = MobImageZNCCBuilder::totalCost(z);
    EXPECT_GE(total, 0.0f);
    EXPECT_LT(total, 0.1f);
    EXPECT_EQ(MobImageZNCCBuilder::totalCost(constantImage(2, 2, 1.0f)), 0.0f);

    float rho, grad, cost;
    // A variance equal to the threshold 0.5 passes and 0.49 fails. In the third call the product's
    // mean is the undefined value -1, which also rejects the pixel.
    EXPECT_TRUE(ZNCCRules::pixel(1, 0, 0.5f, 1, 0, 0.5f, 0.5f, -1, 0.5f, 1.0f, rho, grad, cost));
    EXPECT_FALSE(ZNCCRules::pixel(1, 0, 0.49f, 1, 0, 0.5f, 0.5f, -1, 0.5f, 1.0f, rho, grad, cost));
    EXPECT_FALSE(ZNCCRules::pixel(1, 0, 0.5f, 1, 0, 0.5f, -1.0f, -1, 0.5f, 1.0f, rho, grad, cost));

    LogCapture log;
    // The two-plane image mv stands where a one-plane product mean is required.
    MobImageZNCCBuilder::build(x, mv.slice(0), mv.slice(1), x, mv.slice(0), mv.slice(1), mv, 1e-4f, 1.0f);
    EXPECT_EQ(log.count("input images should have the same size and only one channel!"), 1);
}

#ifdef VESK_HAVE_OPENCV
TEST(MobImageMeanCalculatorEx, MatchesOpenCvBoxFilterStatistics)
{
    const int w = 90, h = 70, a = 7, r = a / 2;
    MobImage<float> img = randomImage(w, h, 1, 1, 17);
    MobImage<float> mv = MobImageMeanCalculatorEx::compute(img, a, true);
    // The matrix wraps the image's memory without copying. OpenCV addresses it as (row, column),
    // hence at(y, x) against mv(x, y).
    cv::Mat src(h, w, CV_32F, img.data()), mean, sq;
    cv::boxFilter(src, mean, CV_32F, cv::Size(a, a), cv::Point(-1, -1), true, cv::BORDER_REFLECT);
    cv::boxFilter(src.mul(src), sq, CV_32F, cv::Size(a, a), cv::Point(-1, -1), true, cv::BORDER_REFLECT);
    double worstMean = 0, worstVar = 0;
    // The borders are skipped because OpenCV reflects the image there, while the calculator leaves
    // those pixels undefined.
    for (int y = r; y < h - r; ++y)
        for (int x = r; x < w - r; ++x) {
            const double m = mean.at<float>(y, x);
            worstMean = std::max(worstMean, std::abs(mv(x, y, 0) - m));
            worstVar = std::max(worstVar, std::abs(mv(x, y, 1) - (sq.at<float>(y, x) - m * m)));
        }
    EXPECT_LT(worstMean, 1e-3);
    EXPECT_LT(worstVar, 0.1); // variances near 5000, float sums of squares
}

TEST(MobImageZNCCBuilder, MatchesOpenCvTemplateMatching)
{
    const int w = 64, h = 48, a = 7, r = a / 2;
    MobImage<float> x = randomImage(w, h, 1, 1, 31);
    MobImage<float> y = randomImage(w, h, 1, 1, 32);
    // Mixing half of x into y gives a partial correlation, a harder check than values near 0 or 1.
    for (std::uint64_t i = 0; i < y.elementCount(); ++i)
        y.mData[i] = 0.5f * y.mData[i] + 0.5f * x.mData[i];
    MobImage<float> mvx = MobImageMeanCalculatorEx::compute(x, a, true);
    MobImage<float> mvy = MobImageMeanCalculatorEx::compute(y, a, true);
    MobImage<float> xy = MobImage<float>::clone(x);
    xy.multiply(y);
    MobImage<float> mxy = MobImageMeanCalculatorEx::compute(xy, a, false);
    MobImage<float> z = MobImageZNCCBuilder::build(x, mvx.slice(0), mvx.slice(1), y, mvy.slice(0), mvy.slice(1),
                                                  mxy, 0.0f, 1e30f);
    cv::Mat X(h, w, CV_32F, x.data()), Y(h, w, CV_32F, y.data());
    double worst = 0;
    for (int py = r; py < h - r; py += 3)
        for (int px = r; px < w - r; px += 3) {
            // Patch and template have the same size, so matching yields a single value, the
            // normalised correlation of the two windows.
            cv::Rect patch(px - r, py - r, a, a);
            cv::Mat result;
            cv::matchTemplate(Y(patch), X(patch), result, cv::TM_CCOEFF_NORMED);
            worst = std::max(worst, std::abs(double(z(px, py, 0)) - result.at<float>(0, 0)));
        }
    EXPECT_LT(worst, 2e-3);
}
#endif

TEST(MobImageZNCCBuilder, StatisticsWithinThePassAreThoseOfTheSeparatePasses)
{
    // y's statistics and the product's mean formed within the ZNCC's pass
    // give the ZNCC of the separate passes bit for bit: undefined samples in
    // either image, windows that leave the image, regions at its borders.
    const unsigned int w = 23, h = 17;
    // The two images carry different undefined values, so testing one image against the other's
    // marker would show up. The samples lie in [0, 1) and can't equal either.
    const float ux = -1.0f, uy = -2.0f;
    MobImage<float> x(w, h, 1, 1, ux), y(w, h, 1, 1, uy);
    std::uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (unsigned int i = 0; i < w * h; ++i) {
        x.mData[i] = next();
        y.mData[i] = 0.7f * x.mData[i] + 0.3f * next();
    }
    for (unsigned int i = 5; i < w * h; i += 37)
        x.mData[i] = ux;
    for (unsigned int i = 11; i < w * h; i += 29)
        y.mData[i] = uy;
    MobImage<float> product(w, h, 1, 1, ux);
    // Where y alone is undefined the product keeps x's value, which therefore still enters the
    // product's mean. The combined pass has to reproduce this.
    for (unsigned int i = 0; i < w * h; ++i)
        product.mData[i] = x.mData[i] != ux && y.mData[i] != uy ? x.mData[i] * y.mData[i] : x.mData[i];
    // Regions are half open, as x0, y0, x1, y1. With window 7 the region {0, 0, 6, 5} still has
    // defined pixels at columns 3 to 5 and rows 3 and 4.
    const PixelRegion regions[] = {PixelRegion::whole(w, h), {4, 3, 15, 12}, {0, 0, 6, 5}, {18, 9, 23, 17}};
    for (unsigned int window : {3u, 7u}) {
        const MobImage<float> sx = MobImageMeanCalculatorEx::compute(x, window, true);
        for (const PixelRegion& r : regions) {
            // The statistics of y are asked for inside the region only, so the comparison below
            // must not read beyond it.
            const MobImage<float> sy = MobImageMeanCalculatorEx::compute(y, window, true, r);
            const MobImage<float> mp = MobImageMeanCalculatorEx::compute(product, window, false, r);
            const MobImage<float> separate = MobImageZNCCBuilder::build(
                x, sx.slice(0), sx.slice(1), y, sy.slice(0), sy.slice(1), mp, 1e-4f, 0.8f, r);
            const MobImage<float> within =
                MobImageZNCCBuilder::buildWithStatistics(x, sx.slice(0), sx.slice(1), y, window, 1e-4f, 0.8f, r);
            unsigned int defined = 0, differ = 0;
            for (unsigned int k = 0; k < 3; ++k)
                for (unsigned int yy = r.y0; yy < r.y1; ++yy)
                    for (unsigned int xx = r.x0; xx < r.x1; ++xx) {
                        const float a = separate(xx, yy, k), b = within(xx, yy, k);
                        differ += std::memcmp(&a, &b, sizeof(float)) != 0;
                        // Counting defined pixels keeps the test from passing on planes that are
                        // undefined throughout.
                        defined += k == 0 && a != 1e20f;
                    }
            EXPECT_GT(defined, 0u) << window << " " << r.x0 << "," << r.y0;
            EXPECT_EQ(differ, 0u) << window << " " << r.x0 << "," << r.y0;
        }
    }
}

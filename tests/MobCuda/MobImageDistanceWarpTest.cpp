#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "MobCuda/MobImageBlurrinessDetector.h"
#include "MobCuda/MobImageDistanceTransformBuilder.h"
#include "MobCuda/MobImageWarper.h"
#include "MobCuda/MobImageWarperLUT.h"
#include "TestSupport.h"

#ifdef VESK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

TEST(MobImageDistanceTransformBuilder, PlaneCases)
{
    MobImage<float> img = constantImage(9, 7, 0.0f);
    img(2, 5) = 1.0f;
    MobImageDistanceTransformBuilder builder;
    MobImage<float> d = MobImage<float>::clone(img);
    builder.compute(d.data(), 9, 7, 1, 1.0f);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(d(x, y), float((x - 2) * (x - 2) + (y - 5) * (y - 5)));

    MobImage<float> none = MobImageDistanceTransformBuilder::build(constantImage(4, 3, 0.0f), 1.0f);
    EXPECT_NEAR(none(3, 2), 31622.78f, 0.01f);
    MobImage<float> all = MobImageDistanceTransformBuilder::build(constantImage(4, 3, 2.0f), 2.0f);
    EXPECT_EQ(all(1, 1), 0.0f);
    float one = 5.0f;
    MobImageDistanceTransformBuilder::build(&one, 1, 1, 1, 6.0f);
    EXPECT_EQ(one, 1e9f);
    one = 6.0f;
    MobImageDistanceTransformBuilder::build(&one, 1, 1, 1, 6.0f);
    EXPECT_EQ(one, 0.0f);
}

TEST(MobImageDistanceTransformBuilder, VolumeNeighbours)
{
    MobImage<float> vol = constantImage(5, 5, 0.0f, 5);
    vol(2, 2, 2) = 1.0f;
    MobImageDistanceTransformBuilder::build(vol.data(), 5, 5, 5, 1.0f);
    int counts[4] = {0, 0, 0, 0};
    for (int z = 1; z <= 3; ++z)
        for (int y = 1; y <= 3; ++y)
            for (int x = 1; x <= 3; ++x) {
                const int k = std::abs(x - 2) + std::abs(y - 2) + std::abs(z - 2);
                EXPECT_EQ(vol(x, y, z), float(k));
                ++counts[k];
            }
    EXPECT_EQ(counts[1], 6);
    EXPECT_EQ(counts[2], 12);
    EXPECT_EQ(counts[3], 8);
    EXPECT_EQ(vol(0, 0, 0), 12.0f);
}

// Every cell holds the squared distance to its nearest feature, exactly, in
// planes and volumes, lines and thin slabs; a NaN is a feature.
TEST(MobImageDistanceTransformBuilder, EveryCellHoldsTheExactSquaredDistance)
{
    struct Shape {
        int w, h, d, features;
    };
    VeskCore::Random rng(11);
    for (const Shape s : {Shape{37, 23, 1, 9}, Shape{1, 17, 1, 2}, Shape{11, 9, 7, 6}, Shape{13, 1, 5, 3}}) {
        const std::size_t n = std::size_t(s.w) * s.h * s.d;
        std::vector<float> buffer(n, 0.0f);
        std::vector<std::size_t> features;
        for (int i = 0; i < s.features; ++i) {
            features.push_back(rng.next() % n);
            buffer[features.back()] = i == 0 ? std::nanf("") : 2.0f;
        }
        MobImageDistanceTransformBuilder::build(buffer.data(), s.w, s.h, s.d, 1.0f);
        for (std::size_t i = 0; i < n; ++i) {
            long best = -1;
            for (std::size_t f : features) {
                const long dx = long(i % s.w) - long(f % s.w), dy = long(i / s.w % s.h) - long(f / s.w % s.h),
                           dz = long(i / s.w / s.h) - long(f / s.w / s.h);
                const long d2 = dx * dx + dy * dy + dz * dz;
                best = best < 0 || d2 < best ? d2 : best;
            }
            ASSERT_EQ(buffer[i], float(best)) << s.w << "x" << s.h << "x" << s.d << " cell " << i;
        }
    }
    // Beyond sqrt(1e9) pixels from any feature the value stays 1e9.
    std::vector<float> line(33000, 0.0f);
    line[0] = 1.0f;
    MobImageDistanceTransformBuilder::build(line.data(), 33000, 1, 1, 1.0f);
    EXPECT_EQ(line[31622], float(31622.0 * 31622.0));
    EXPECT_EQ(line[31623], 1e9f);
    EXPECT_EQ(line[32999], 1e9f);
}

#ifdef VESK_HAVE_OPENCV
TEST(MobImageDistanceTransformBuilder, MatchesOpenCvExactTransform)
{
    const int w = 160, h = 120;
    MobImage<float> img = constantImage(w, h, 0.0f);
    VeskCore::Random rng(5);
    for (int i = 0; i < 60; ++i)
        img(rng.next() % w, rng.next() % h) = 1.0f;
    // A ring as well: curved fronts are where distance propagation by
    // neighbours goes wrong.
    for (int a = 0; a < 720; ++a) {
        const double t = a * 3.14159265358979 / 360;
        img(unsigned(80 + 45 * std::cos(t)), unsigned(60 + 45 * std::sin(t))) = 1.0f;
    }
    MobImage<float> ours = MobImageDistanceTransformBuilder::build(img, 0.5f);
    cv::Mat mask(h, w, CV_8U);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            mask.at<unsigned char>(y, x) = img(x, y) >= 0.5f ? 0 : 255;
    cv::Mat ref;
    cv::distanceTransform(mask, ref, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    double worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            worst = std::max(worst, std::abs(double(ours(x, y)) - ref.at<float>(y, x)));
    // Both are exact; OpenCV takes the square roots in single precision.
    EXPECT_LT(worst, 1e-3);
}
#endif

TEST(MobImageWarperLUT, IdentityMapAndBorderRules)
{
    MobImage<float> src = randomImage(5, 4, 1, 2);
    MobImage<float> map(5, 4, 2, 1, -1.0f);
    for (unsigned y = 0; y < 4; ++y)
        for (unsigned x = 0; x < 5; ++x) {
            map(x, y, 0) = float(x);
            map(x, y, 1) = float(y);
        }
    MobImage<float> nearest = MobImageWarperLUT::warp(src, map, 5, 4, false);
    EXPECT_TRUE(sameElements(nearest, src));
    MobImage<float> linear = MobImageWarperLUT::warp(src, map, 5, 4, true);
    EXPECT_EQ(linear(2, 1, 0, 1), src(2, 1, 0, 1));
    EXPECT_EQ(linear(4, 1, 0, 0), -1.0f);
    EXPECT_EQ(linear(1, 3, 0, 0), -1.0f);

    map(0, 0, 0) = -0.5f;
    EXPECT_EQ(MobImageWarperLUT::warp(src, map, 5, 4, true)(0, 0, 0, 1), src(0, 0, 0, 1));
    EXPECT_EQ(MobImageWarperLUT::warp(src, map, 5, 4, false)(0, 0, 0, 1), -1.0f);

    LogCapture log;
    MobImage<float> small = MobImageWarperLUT::warp(src, map, 6, 4, false);
    EXPECT_TRUE(log.contains("invalid dimensions"));
    EXPECT_EQ(small(5, 0, 0, 0), -1.0f);
}

TEST(MobImageWarperLUT, BilinearValuesAndDeepMaps)
{
    MobImage<unsigned char> g(2, 2, 1, 1, 0);
    g(0, 0) = 250;
    g(1, 0) = 255;
    g(0, 1) = 250;
    g(1, 1) = 255;
    MobImage<float> map(1, 1, 2, 1, -1.0f);
    map(0, 0, 0) = 0.98f;
    map(0, 0, 1) = 0.0f;
    // 250 + 5 * 0.98 = 254.9 stored as 254.
    EXPECT_EQ(MobImageWarperLUT::warp(g, map, 1, 1, true)(0, 0), 254);

    MobImage<float> src = randomImage(4, 4, 3);
    MobImage<float> deep(2, 2, 6, 1, -1.0f);
    for (unsigned z = 0; z < 3; ++z)
        for (unsigned y = 0; y < 2; ++y)
            for (unsigned x = 0; x < 2; ++x) {
                deep(x, y, 2 * z) = float(x + z);
                deep(x, y, 2 * z + 1) = float(y);
            }
    MobImage<float> out = MobImageWarperLUT::warp(src, deep, 2, 2, false);
    for (unsigned z = 0; z < 3; ++z)
        EXPECT_EQ(out(1, 1, z), src(1 + z, 1, z));
}

TEST(MobImageWarperLUT, ResizeSamplesPixelCentresAndSharesOnSameSize)
{
    MobImage<float> src(4, 4, 1, 1, -1.0f);
    for (unsigned i = 0; i < 16; ++i)
        src.mData[i] = float(i);
    MobImage<float> same = MobImageWarperLUT::resize(src, 4, 4, true);
    EXPECT_EQ(same.data(), src.data());
    MobImage<float> half = MobImageWarperLUT::resize(src, 2, 2, true);
    // Samples at (0.5, 0.5), (2.5, 0.5), (0.5, 2.5), (2.5, 2.5).
    EXPECT_FLOAT_EQ(half(0, 0), 2.5f);
    EXPECT_FLOAT_EQ(half(1, 0), 4.5f);
    EXPECT_FLOAT_EQ(half(0, 1), 10.5f);
    EXPECT_FLOAT_EQ(half(1, 1), 12.5f);
}

TEST(MobImageWarper, HomographyWarps)
{
    MobImage<float> src = randomImage(6, 5, 2, 1);
    Eigen::MatrixXd id = Eigen::MatrixXd::Identity(3, 3);
    EXPECT_TRUE(sameElements(MobImageWarper::warpWithHomography(src, id, 6, 5, false, false), src));
    Eigen::MatrixXd shift = id;
    shift(0, 2) = 1.0; // destination x = source x + 1
    MobImage<float> out = MobImageWarper::warpWithHomography(src, shift, 6, 5, true, true);
    EXPECT_EQ(out(0, 2, 1), -1.0f);
    EXPECT_FLOAT_EQ(out(3, 2, 1), src(2, 2, 1));
    MobImage<float> map = buildHomographyWarpMap(shift, 6, 5);
    EXPECT_FLOAT_EQ(map(3, 2, 0), 2.0f);
    EXPECT_FLOAT_EQ(map(3, 2, 1), 2.0f);

    LogCapture log;
    MobImageWarper::warpWithHomography(src, Eigen::MatrixXd::Identity(2, 2), 6, 5, false, false);
    EXPECT_TRUE(log.contains("invalid matrix dimensions"));
}

TEST(MobImageBlurrinessDetector, ConstantImageAndBrightPixel)
{
    MobImageBlurrinessDetector detector;
    MobImage<float> distance;
    EXPECT_EQ(detector.compute(constantImage(64, 48, 0.3f), 100.0f, distance), 0.0f);
    EXPECT_NEAR(distance(10, 10), 31622.78f, 0.01f);

    MobImage<float> spot = constantImage(64, 48, 0.0f);
    spot(30, 20) = 255.0f;
    const float m = detector.compute(spot, 100.0f, distance);
    EXPECT_GT(m, 0.0f);
    EXPECT_LT(distance(30, 20), 2.0f);

    LogCapture log;
    detector.compute(constantImage(16, 16, 1.0f, 2), 100.0f, distance);
    EXPECT_TRUE(log.contains("image must have only one slice"));
}

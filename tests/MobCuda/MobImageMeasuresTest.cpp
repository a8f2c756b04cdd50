// The image measures' edge cases: the blurriness score and its distance
// image on a flat image, the extremum rules at borders, at the threshold
// and against an equal neighbour, the level blurs, and the point operations
// and conversions the measures are built from.
#include <gtest/gtest.h>

#include <cmath>

#include "MobCuda/MobImageBlurrinessDetector.h"
#include "MobCuda/MobImageConvolver.h"
#include "MobCuda/MobImageGrayscaler.h"
#include "MobCuda/MobImageScaler.h"
#include "MobCuda/MobImageSymmetricConvolver.h"
#include "MobCuda/MobImageThresholder.h"
#include "MobCuda/MobImageWarperLUT.h"
#include "TestSupport.h"
#include "VeskCore/Threads/ScopedOpenMpThreads.h"

TEST(MobImageMeasures, AFlatImageScoresZeroAndIsFarFromEveryEdge)
{
    MobImageBlurrinessDetector detector;
    const MobImage<float> flat = constantImage(40, 30, 128.0f);
    EXPECT_EQ(detector.detect(flat), 0.0f);
    MobImage<float> map;
    EXPECT_EQ(detector.detect(flat, 100.0f, map), 0.0f);
    ASSERT_EQ(map.width(), 40u);
    ASSERT_EQ(map.height(), 30u);
    const float far = std::sqrt(1e9f);
    for (std::uint64_t i = 0; i < map.elementCount(); ++i)
        ASSERT_NEAR(map.mData[i], far, 0.05f) << i;

    // The score alone is the score that comes with the map.
    const MobImage<float> texture = randomImage(48, 40, 1, 1, 3);
    EXPECT_EQ(detector.detect(texture), detector.detect(texture, 100.0f, map));
    EXPECT_GT(detector.detect(texture), 0.0f);
}

TEST(MobImageMeasures, ExtremaKeepOffTheBordersAndNeedStrictlySmallerNeighbours)
{
    const MobImageBlurrinessDetector detector;
    const float t = 0.8f * 0.1f;
    struct Case {
        unsigned int x, y;
        float centre, neighbour; // the eight neighbours' value
        bool equalNeighbour;     // one neighbour equal to the centre
        MobImageBlurrinessDetector::Extremum kind;
    };
    const Case cases[] = {
        {2, 2, t, 0.0f, false, MobImageBlurrinessDetector::Maximum},
        {2, 2, std::nextafter(t, 0.0f), 0.0f, false, MobImageBlurrinessDetector::None},
        {2, 2, t, 0.0f, true, MobImageBlurrinessDetector::None},
        {2, 2, -t, 0.0f, false, MobImageBlurrinessDetector::Minimum},
        {2, 2, -t, 0.0f, true, MobImageBlurrinessDetector::None},
        {2, 2, 5.0f, 6.0f, false, MobImageBlurrinessDetector::None},
        {0, 2, 5.0f, 0.0f, false, MobImageBlurrinessDetector::None},
        {4, 2, 5.0f, 0.0f, false, MobImageBlurrinessDetector::None},
        {2, 0, 5.0f, 0.0f, false, MobImageBlurrinessDetector::None},
        {2, 3, 5.0f, 0.0f, false, MobImageBlurrinessDetector::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.centre << " equal " << c.equalNeighbour);
        MobImage<float> lap = constantImage(5, 4, c.neighbour);
        lap(c.x, c.y) = c.centre;
        if (c.equalNeighbour)
            lap(c.x + 1, c.y) = c.centre;
        MobImageBlurrinessDetector::Extremum kind = MobImageBlurrinessDetector::Maximum;
        EXPECT_EQ(detector.isExtremum(lap, c.x, c.y, kind), c.kind != MobImageBlurrinessDetector::None);
        EXPECT_EQ(kind, c.kind);
    }
}

TEST(MobImageMeasures, LevelBlursTakeThePartsSigmasAndSizes)
{
    MobImageBlurrinessDetector detector;
    const MobImage<float> image = randomImage(24, 20, 1, 1, 5);
    const double b = std::pow(2.0, 0.25);
    struct Case {
        int power;
        double sigma;
        unsigned int size;
    };
    const Case cases[] = {
        {-1, std::sqrt(1.6 * 1.6 - 0.25), 9},
        {0, std::sqrt(1.0 - 1.0 / (b * b)) * 1.6 * b, 7},
        {1, std::sqrt(1.0 - 1.0 / (b * b)) * 1.6 * b * b, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.power);
        EXPECT_EQ(detector.kernelSize(c.sigma), c.size);
        MobImage<float> level;
        detector.blurLevel(image, level, c.power);
        EXPECT_TRUE(sameElements(level, MobImageSymmetricConvolver::gaussianBlur(image, c.sigma, c.size)));
    }
    EXPECT_NEAR(cases[0].sigma, 1.51987, 1e-5);
    EXPECT_NEAR(cases[1].sigma, 1.02975, 1e-5);
    EXPECT_EQ(detector.kernelSize(0.0), 3u); // a radius of 0 counts as 1
}

TEST(MobImageMeasures, PointOperationsAndConversions)
{
    // Scaling leaves the no-data elements alone.
    MobImage<float> values(3, 1, 1, 1, -1.0f);
    values(0, 0) = 1.5f;
    values(1, 0) = -1.0f;
    values(2, 0) = -3.0f;
    MobImageScaler::scale(values, 2.0f);
    EXPECT_EQ(values(0, 0), 3.0f);
    EXPECT_EQ(values(1, 0), -1.0f);
    EXPECT_EQ(values(2, 0), -6.0f);
    MobImageScaler::scale(values, 1.0f, 0.5f);
    EXPECT_EQ(values(0, 0), 2.0f);
    EXPECT_EQ(values(1, 0), -1.0f);

    // The threshold belongs to the high side.
    MobImage<float> levels(2, 1, 1, 1, -1.0f);
    levels(0, 0) = 99.9f;
    levels(1, 0) = 100.0f;
    const MobImage<float> two = MobImageThresholder::threshold(levels, 100.0f, 0.0f, 255.0f);
    EXPECT_EQ(two(0, 0), 0.0f);
    EXPECT_EQ(two(1, 0), 255.0f);

    // Edge values repeat under the kernel.
    MobImage<float> row(2, 1, 1, 1, -1.0f);
    row(0, 0) = 0.0f;
    row(1, 0) = 4.0f;
    MobImage<float> kernel(3, 1, 1, 1, -1.0f);
    kernel(0, 0) = 0.25f;
    kernel(1, 0) = 0.5f;
    kernel(2, 0) = 0.25f;
    const MobImage<float> smooth = MobImageConvolver::convolve(row, kernel, true);
    EXPECT_EQ(smooth(0, 0), 1.0f);
    EXPECT_EQ(smooth(1, 0), 3.0f);

    // Grey from red, green and blue; a pixel with a no-data channel has none.
    MobImage<float> rgb(2, 1, 1, 3, -1.0f);
    const float pixels[] = {10, 20, 30, 40, -1, 60};
    std::copy(pixels, pixels + 6, rgb.mData);
    const MobImage<float> grey = MobImageGrayscaler::convert(rgb);
    ASSERT_EQ(grey.channels(), 1u);
    EXPECT_FLOAT_EQ(grey(0, 0), 10 * 0.2989360f + 20 * 0.5870430f + 30 * 0.1140209f);
    EXPECT_EQ(grey(1, 0), -1.0f);
    EXPECT_EQ(grey.undefinedValue(), -1.0f);
    // More channels than weights: reported, and no row is converted.
    MobImage<float> rgba(2, 1, 1, 4, -1.0f);
    LogCapture log;
    EXPECT_TRUE(MobImageGrayscaler::convert(rgba).empty());
    EXPECT_TRUE(log.contains("invalid parameters"));
}

// The pyramid and score against the plain operations they are made of: the
// generic convolver and scaler for the Laplacian, the warper's bilinear
// resize for the halving, isExtremum for the scan; equal to the last bit, on
// even sides (every level streamed row by row), odd sides at each level, a
// missing sample, and split over one thread or several.
TEST(MobImageMeasures, ThePyramidAndScoreEqualThePlainOperations)
{
    const MobImageBlurrinessDetector detector;
    MobImage<float> kernel(3, 3, 1, 1, -1.0f);
    std::fill(kernel.mData, kernel.mData + 9, 1.0f);
    kernel.mData[4] = -8.0f;
    const double k = std::pow(2.0, 0.25);
    const struct {
        unsigned int width, height;
        bool missing;
    } cases[] = {
        {64, 48, false}, // even at every level
        {60, 44, false}, // level 2 odd
        {62, 46, false}, // level 1 odd
        {61, 47, false}, // level 0 odd
        {6, 6, false},   {2, 2, false}, {64, 48, true},
    };
    for (const auto& c : cases) {
        const std::pair<unsigned int, unsigned int> size(c.width, c.height);
        MobImage<float> image = randomImage(size.first, size.second, 1, 1, 11);
        for (std::uint64_t i = 0; i < image.elementCount(); ++i)
            image.mData[i] *= 255.0f;
        if (c.missing)
            image(size.first / 3, size.second / 2, 0, 0) = -1.0f;
        MobImage<float> laplacians[3], blurred[3];
        MobImageBlurrinessDetector(detector).buildPyramid(image, laplacians, blurred, 3);

        float expected = 0.0f;
        std::uint64_t n = 0;
        MobImage<float> plainBlurred[3], plainLaplacians[3];
        for (int l = 0; l < 3; ++l) {
            const double sigma = l == 0 ? std::sqrt(1.6 * 1.6 - 0.25) : std::sqrt(1.0 - 1.0 / (k * k)) * k * 1.6;
            const MobImage<float> input =
                l == 0 ? image
                       : MobImageWarperLUT::resize(plainBlurred[l - 1], plainBlurred[l - 1].mWidth / 2,
                                                   plainBlurred[l - 1].mHeight / 2, true);
            plainBlurred[l] = MobImageSymmetricConvolver::gaussianBlur(input, sigma, detector.kernelSize(sigma));
            MobImageConvolver::convolve(plainBlurred[l], kernel, plainLaplacians[l], true);
            const float s = static_cast<float>(k) * 1.6f * (l == 0 ? 1.0f / static_cast<float>(k) : 1.0f);
            MobImageScaler::scale(plainLaplacians[l], s * s);
            n += static_cast<std::uint64_t>(plainLaplacians[l].mWidth) * plainLaplacians[l].mHeight;
        }
        for (int l = 0; l < 3; ++l) {
            ASSERT_EQ(laplacians[l].mWidth, plainLaplacians[l].mWidth);
            ASSERT_EQ(laplacians[l].mHeight, plainLaplacians[l].mHeight);
            for (std::uint64_t i = 0; i < laplacians[l].elementCount(); ++i) {
                ASSERT_EQ(blurred[l].mData[i], plainBlurred[l].mData[i]) << size.first << " level " << l << " " << i;
                ASSERT_EQ(laplacians[l].mData[i], plainLaplacians[l].mData[i]) << size.first << " level " << l;
            }
            for (unsigned int y = 1; y + 1 < plainLaplacians[l].mHeight; ++y)
                for (unsigned int x = 1; x + 1 < plainLaplacians[l].mWidth; ++x) {
                    MobImageBlurrinessDetector::Extremum kind;
                    if (detector.isExtremum(plainLaplacians[l], x, y, kind))
                        expected += std::fabs(plainLaplacians[l](x, y, 0, 0)) / static_cast<float>(n);
                }
        }
        for (int threads : {1, 3}) {
            const VeskCore::Threads::ScopedOpenMpThreads scoped(threads);
            EXPECT_EQ(MobImageBlurrinessDetector(detector).detect(image), expected)
                << size.first << " x " << size.second << (c.missing ? " missing" : "") << ", " << threads;
        }
    }
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "VeskBramor/VeskDorneth/DataCalculator.h"
#include "VeskBramor/VeskDorneth/DataFiller.h"
#include "VeskBramor/VeskDorneth/DepthHistogram.h"
#include "VeskBramor/VeskDorneth/DornethDataCalculatorWorker.h"
#include "VeskBramor/VeskDorneth/DornethDataFillerWorker.h"
#include "VeskBramor/VeskDorneth/DornethMrfDataCalculatorWorker.h"
#include "VeskBramor/PlaneScene.h"
#include "VeskBramor/VeskDorneth/WindowStatistics.h"

using namespace VeskDorneth;

namespace {

// Two views of the textured plane, one region sampled and scored against
// the neighbour over the true depth +- 1.
struct ChainFixture : ::testing::Test {
    VeskTest::PlaneScene scene = VeskTest::PlaneScene::row(2, 96, 72, 100.0, 1.0);
    ImageRegion region{16, 12, 64, 48};
    MobImage<float> reference = scene.image(0);
    MobImage<float> neighbour = scene.image(1);
    MobImage<float> range{96, 72, 1, 2, -1.0f};
    MobImage<float> lines;
    MobImage<unsigned int> counts;
    MobImage<float> samples;
    WindowStatistics statistics;
    std::int64_t total = 0;

    void SetUp() override
    {
        for (int y = 0; y < 72; ++y)
            for (int x = 0; x < 96; ++x) {
                const double t = scene.depth(0, x, y);
                range(x, y, 0, 0) = static_cast<float>(t - 1.0);
                range(x, y, 0, 1) = static_cast<float>(t + 1.0);
            }
    }

    void sampleAndScore(bool steerable)
    {
        statistics.computeOnHost(reference, region, 7, false);
        DornethSamplingParameters p;
        p.steerable = steerable;
        DornethMrfDataCalculatorWorker worker(scene.P(0), scene.P(1), 96, 72, region, p, range, MobImage<float>(),
                                              reference, lines, counts);
        worker.run();
        total = worker.getTotalSamples();
        DataFiller::fillOnHost(counts, lines, region, 1.0f, samples, total, steerable);
        DataCalculator::calculateOnHost(reference, statistics.getHostMean(), neighbour, region, 7, samples, total);
    }

    double sampleDepth(unsigned int x, unsigned int y, std::int64_t k) const
    {
        const float* lp = lines.data() + lines.index(x, y, 0, 0);
        const double t = k * 1.0 + lp[kSegmentStart];
        return (lp[kDepthMap00] * t + lp[kDepthMap01]) / (lp[kDepthMap10] * t + lp[kDepthMap11]);
    }
};

} // namespace

TEST_F(ChainFixture, SamplesWalkTheLineAndTheScorePeaksAtTheTrueDepth)
{
    sampleAndScore(false);
    ASSERT_GT(total, 0);
    ASSERT_EQ(samples.channels(), 6u);
    int good = 0, pixels = 0;
    for (unsigned int y = 0; y < 48; ++y)
        for (unsigned int x = 0; x < 64; ++x) {
            const unsigned int n = counts(x, y, 0, 1), f = counts(x, y, 0, 0);
            if (n < 3)
                continue;
            const float* lp = lines.data() + lines.index(x, y, 0, 0);
            std::int64_t best = -1;
            float bestScore = -2.0f;
            for (unsigned int k = 0; k < n; ++k) {
                const float* s = samples.data() + (f + k) * 6;
                ASSERT_EQ(s[kSampleRefX], static_cast<float>(x + region.x));
                ASSERT_EQ(s[kSampleRefY], static_cast<float>(y + region.y));
                const float u = lp[kSegmentStart] + k;
                ASSERT_FLOAT_EQ(s[kSamplePosX], lp[kLineStartX] + u * lp[kLineDirX]);
                ASSERT_FLOAT_EQ(s[kSamplePosY], lp[kLineStartY] + u * lp[kLineDirY]);
                ASSERT_LE(s[kSampleScore], 1.0001f);
                if (s[kSampleScore] > bestScore) {
                    bestScore = s[kSampleScore];
                    best = k;
                }
            }
            ++pixels;
            const double truth = scene.depth(0, x + region.x, y + region.y);
            // Within one sample step of the truth, in depth.
            const double step = std::abs(sampleDepth(x, y, best + 1) - sampleDepth(x, y, best));
            if (bestScore > 0.9f && std::abs(sampleDepth(x, y, best) - truth) <= step)
                ++good;
        }
    ASSERT_GT(pixels, 1000);
    EXPECT_GT(good, 0.95 * pixels) << good << " of " << pixels;
}

TEST_F(ChainFixture, SteerableWindowsOfScaleOneAndAngleZeroScoreAsPlainOnes)
{
    sampleAndScore(false);
    const MobImage<float> plain = MobImage<float>::clone(samples);
    // The same samples with 8 channels, scale 1 and angle 0.
    MobImage<float> rotated(static_cast<unsigned int>(total), 1, 1, 8, -1.0f);
    for (std::int64_t j = 0; j < total; ++j) {
        for (unsigned int c = 0; c < 6; ++c)
            rotated(static_cast<unsigned int>(j), 0, 0, c) = plain(static_cast<unsigned int>(j), 0, 0, c);
        rotated(static_cast<unsigned int>(j), 0, 0, 6) = 1.0f;
        rotated(static_cast<unsigned int>(j), 0, 0, 7) = 0.0f;
    }
    DataCalculator::calculateOnHost(reference, statistics.getHostMean(), neighbour, region, 7, rotated, total);
    for (std::int64_t j = 0; j < total; j += 7) {
        EXPECT_NEAR(rotated(static_cast<unsigned int>(j), 0, 0, 1), plain(static_cast<unsigned int>(j), 0, 0, 1),
                    1e-4);
        EXPECT_NEAR(rotated(static_cast<unsigned int>(j), 0, 0, 0), plain(static_cast<unsigned int>(j), 0, 0, 0),
                    1e-5);
    }
}

TEST_F(ChainFixture, InvalidSamplesScoreZero)
{
    // A sample of a pixel without a full reference window (mean -1), one on
    // a negative neighbour pixel and one on a constant neighbour window.
    MobImage<float> mean(4, 1, 1, 1, -1.0f);
    mean(0, 0) = -1.0f;
    mean(1, 0) = reference(21, 20);
    mean(2, 0) = reference(22, 20);
    MobImage<float> flat(96, 72, 1, 1, -1.0f);
    std::fill(flat.data(), flat.data() + flat.elementCount(), 0.25f);
    flat(40, 30) = -1.0f;
    MobImage<float> s(3, 1, 1, 6, -1.0f);
    const float values[3][6] = {{9, 9, 20, 20, 40.5f, 30.5f}, {9, 9, 21, 20, 40.2f, 30.2f}, {9, 9, 22, 20, 60, 50}};
    for (unsigned int j = 0; j < 3; ++j)
        for (unsigned int c = 0; c < 6; ++c)
            s(j, 0, 0, c) = values[j][c];
    ImageRegion r{20, 20, 4, 1};
    DornethDataCalculatorWorker worker(reference, mean, flat, r, 7, ImageRegion{0, 0, 3, 1}, 3, s);
    worker.setAutoDelete(false);
    worker.run();
    for (unsigned int j = 0; j < 3; ++j)
        EXPECT_EQ(s(j, 0, 0, 1), 0.0f) << j;
    EXPECT_EQ(s(0, 0, 0, 0), 0.0f);
    EXPECT_EQ(s(1, 0, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(s(2, 0, 0, 0), 0.25f) << "a constant window keeps its mean";
}

TEST(DataFill, KeepsAWiderListAndWritesOnlyCountedPixels)
{
    MobImage<float> lines(2, 1, 1, 10, -1.0f);
    std::fill(lines.data(), lines.data() + lines.elementCount(), 0.0f);
    // Pixel 1: start (10, 20), direction (0.6, 0.8), from position 2.
    lines(1, 0, 0, 0) = 10;
    lines(1, 0, 0, 1) = 20;
    lines(1, 0, 0, 2) = 0.6f;
    lines(1, 0, 0, 3) = 0.8f;
    lines(1, 0, 0, 4) = 2;
    MobImage<unsigned int> counts(2, 1, 1, 2, 0u);
    counts(0, 0, 0, 0) = 0;
    counts(0, 0, 0, 1) = 0;
    counts(1, 0, 0, 0) = 0;
    counts(1, 0, 0, 1) = 3;
    MobImage<float> samples(5, 1, 1, 6, -1.0f);
    std::fill(samples.data(), samples.data() + samples.elementCount(), 7.0f);
    MobImage<float> before = samples;
    DataFiller::fillOnHost(counts, lines, ImageRegion{4, 5, 2, 1}, 0.5f, samples, 3, false);
    EXPECT_EQ(samples.data(), before.data()) << "a wide enough list is kept";
    for (unsigned int k = 0; k < 3; ++k) {
        const float u = 2 + 0.5f * k;
        EXPECT_EQ(samples(k, 0, 0, 0), 0.0f);
        EXPECT_EQ(samples(k, 0, 0, 2), 5.0f);
        EXPECT_EQ(samples(k, 0, 0, 3), 5.0f);
        EXPECT_FLOAT_EQ(samples(k, 0, 0, 4), 10 + u * 0.6f);
        EXPECT_FLOAT_EQ(samples(k, 0, 0, 5), 20 + u * 0.8f);
    }
    EXPECT_EQ(samples(3, 0, 0, 0), 7.0f) << "samples beyond the count keep their values";
}

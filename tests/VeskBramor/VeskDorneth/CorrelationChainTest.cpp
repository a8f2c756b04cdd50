/*
 * Tests how a pixel's depth range becomes a list of samples along a line in the neighbouring view,
 * each scored by window correlation. The fixture runs the whole chain in order: reference window
 * means, then a line and a sample count per pixel, then the filled list, then scores written into
 * that list in place. The other tests hand-build a list or lines and drive the scoring worker or
 * the fill alone, one of them against a correlation worked out in double precision. Lines, counts
 * and means are indexed from the region's corner, while list entries hold image coordinates, so
 * the region's offset joins the two.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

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
    // Leaves 16 pixels free left and right and 12 above and below (16 + 64 + 16 = 96, 12 + 48 + 12
    // = 72), so a 7 x 7 window, which reaches 3 pixels from its centre, stays inside the reference
    // image for each region pixel.
    ImageRegion region{16, 12, 64, 48};
    MobImage<float> reference = scene.image(0);
    MobImage<float> neighbour = scene.image(1);
    // Depth limits per pixel of the full image, not of the region: channel 0 the near one, channel
    // 1 the far one.
    MobImage<float> range{96, 72, 1, 2, -1.0f};
    MobImage<float> lines;
    // Per region pixel: channel 0 is the index of its first sample in the list, channel 1 how many
    // samples follow from there.
    MobImage<unsigned int> counts;
    // One entry per sample. Channel 0 is the mean of the neighbour window, 1 the score, 2 and 3
    // the reference pixel, 4 and 5 the position in the neighbour; 8-channel lists add the window's
    // scale and angle.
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
        // The window size 7 has to match the one given to the scoring below, which reads these
        // means.
        statistics.computeOnHost(reference, region, 7, false);
        DornethSamplingParameters p;
        p.steerable = steerable;
        DornethMrfDataCalculatorWorker worker(scene.P(0), scene.P(1), 96, 72, region, p, range, MobImage<float>(),
                                              reference, lines, counts);
        // Called directly, so lines, counts and the total are complete before the fill reads them.
        worker.run();
        total = worker.getTotalSamples();
        // The spacing of 1.0 is repeated in sampleDepth(); changing one without the other would
        // give depths of the wrong samples.
        DataFiller::fillOnHost(counts, lines, region, 1.0f, samples, total, steerable);
        DataCalculator::calculateOnHost(reference, statistics.getHostMean(), neighbour, region, 7, samples, total);
    }

    // Depth of sample k of region pixel (x, y). Position t along the line maps to depth as a ratio
    // of two linear terms, so equal steps in t are unequal steps in depth. k may be one past the
    // last sample, since only the pixel's line is read, not the list.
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
            // With fewer than 3 samples there is no peak worth judging; the pixel count asserted
            // at the end keeps this from emptying the test.
            if (n < 3)
                continue;
            const float* lp = lines.data() + lines.index(x, y, 0, 0);
            std::int64_t best = -1;
            // Below -1, the lowest correlation possible, so the first sample always replaces it
            // and best becomes a valid index.
            float bestScore = -2.0f;
            for (unsigned int k = 0; k < n; ++k) {
                // The channels of a sample lie next to each other, so entry f + k starts 6 floats
                // per sample into the list.
                const float* s = samples.data() + (f + k) * 6;
                ASSERT_EQ(s[kSampleRefX], static_cast<float>(x + region.x));
                ASSERT_EQ(s[kSampleRefY], static_cast<float>(y + region.y));
                const float u = lp[kSegmentStart] + k;
                ASSERT_FLOAT_EQ(s[kSamplePosX], lp[kLineStartX] + u * lp[kLineDirX]);
                ASSERT_FLOAT_EQ(s[kSamplePosY], lp[kLineStartY] + u * lp[kLineDirY]);
                // A correlation ends at 1; the margin allows for float rounding.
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

// Entries start with 9 in the mean and score channels, so the zeros expected at the end must have
// been written by the worker.
TEST_F(ChainFixture, InvalidSamplesScoreZero)
{
    // A sample of a pixel without a full reference window (mean -1), one on
    // a negative neighbour pixel and one on a constant neighbour window.
    MobImage<float> mean(4, 1, 1, 1, -1.0f);
    // Region pixel (0, 0) is image pixel (20, 20), the reference pixel of the first sample; the
    // next two means belong to (21, 20) and (22, 20).
    mean(0, 0) = -1.0f;
    mean(1, 0) = reference(21, 20);
    mean(2, 0) = reference(22, 20);
    MobImage<float> flat(96, 72, 1, 1, -1.0f);
    std::fill(flat.data(), flat.data() + flat.elementCount(), 0.25f);
    // The second sample, at (40.2, 30.2), gives this pixel a weight of 0.8 x 0.8 = 0.64 in its
    // centre tap. The third, at (60, 50), covers columns 57 to 63 and rows 47 to 53 and never
    // touches it, so it sees only 0.25.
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

namespace {

// A texture of a few sines and a hashed grain, 0 to 255.
MobImage<float> texture(unsigned int w, unsigned int h, unsigned int seed)
{
    MobImage<float> image(w, h, 1, 1, -1.0f);
    for (unsigned int y = 0; y < h; ++y)
        for (unsigned int x = 0; x < w; ++x) {
            unsigned int k = (x * 73856093u) ^ (y * 19349663u) ^ (seed * 83492791u);
            k = (k ^ (k >> 13)) * 1274126177u;
            const double grain = static_cast<double>(k >> 8 & 0xff) / 255.0;
            image(x, y) = static_cast<float>(120.0 + 60.0 * std::sin(0.31 * x + 0.17 * y + seed) +
                                             30.0 * std::cos(0.23 * y - 0.11 * x) + 40.0 * grain);
        }
    return image;
}

// Bilinear value with the indices clamped to the image, in double.
double bilinearAt(const MobImage<float>& image, double x, double y)
{
    const int w = static_cast<int>(image.width()), h = static_cast<int>(image.height());
    // Floor rather than truncation, so positions left of or above the image keep weights in 0 to
    // 1: x = -0.25 gives index -1 and weight 0.75, and both indices clamp to column 0.
    const double fx = std::floor(x), fy = std::floor(y);
    const double a = x - fx, b = y - fy;
    const auto at = [&](int u, int v) {
        return static_cast<double>(image(static_cast<unsigned int>(std::clamp(u, 0, w - 1)),
                                         static_cast<unsigned int>(std::clamp(v, 0, h - 1))));
    };
    const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    return (1 - a) * (1 - b) * at(x0, y0) + a * (1 - b) * at(x0 + 1, y0) + (1 - a) * b * at(x0, y0 + 1) +
           a * b * at(x0 + 1, y0 + 1);
}

} // namespace

TEST(WindowScoring, ListsOfManyPixelsScoreAsEachSampleAloneAndAsTheirCorrelation)
{
    // Runs of 1 to 19 samples of ten reference pixels with their own scale
    // and angle (one changes its scale within its run), walking lines in
    // the neighbour; some windows reach beyond the neighbour's border, one
    // pixel has no reference window. Unrotated samples (6 channels) walk the
    // same lines with plain windows; both also with the neighbour's corner
    // quads.
    const MobImage<float> reference = texture(64, 48, 1), neighbour = texture(64, 48, 2);
    const ImageRegion region{8, 8, 48, 32};
    WindowStatistics statistics;
    statistics.computeOnHost(reference, region, 7, false);
    MobImage<float> mean = MobImage<float>::clone(statistics.getHostMean());
    // Region pixel (5, 3) is image pixel (13, 11). The means are cloned first so that this mark
    // stays out of the statistics' own image.
    mean(5, 3) = -1.0f;
    struct Run {
        int x, y, count;
        float gx, gy, dx, dy, scale, angle;
    };
    const Run runs[] = {{12, 10, 19, 10, 9, 0.8f, 0.6f, 1.0f, 0.3f},  {13, 10, 9, 12, 9, 0.8f, 0.6f, 1.2f, -0.5f},
                        {13, 11, 1, 30, 20, 1, 0, 0.7f, 1.1f},        {20, 15, 17, 4.5f, 20, 0, 1, 1.0f, 0.0f},
                        {21, 15, 8, 59, 5, -0.6f, 0.8f, 1.3f, 2.0f},  {22, 16, 16, 20, 42, 1, 0, 0.9f, -2.5f},
                        {13, 11, 7, 30, 24, 0.6f, -0.8f, 1.1f, 0.7f}, {30, 20, 12, 40, 30, -1, 0, 2.0f, 0.4f},
                        {31, 20, 11, 25, 25, 0.7f, 0.7f, 0.5f, 3.0f}, {35, 25, 14, 33, 33, 0.2f, 0.9f, 1.0f, 0.9f}};
    std::vector<std::array<float, 8>> list;
    for (const Run& run : runs)
        for (int k = 0; k < run.count; ++k) {
            // The third run of pixel (13, 11)'s second stretch changes its scale half way.
            const float scale = run.x == 13 && run.y == 11 && run.count == 7 && k >= 3 ? 1.4f : run.scale;
            list.push_back({0, 0, static_cast<float>(run.x), static_cast<float>(run.y), run.gx + k * run.dx,
                            run.gy + k * run.dy, scale, run.angle});
        }
    list.push_back({0, 0, 13, 11, 30, 20, 1.0f, 0.5f}); // (5, 3) in the region: no reference window
    list.back()[2] = static_cast<float>(region.x + 5);
    list.back()[3] = static_cast<float>(region.y + 3);
    const unsigned int n = static_cast<unsigned int>(list.size());
    for (const bool rotated : {true, false}) {
        const unsigned int channels = rotated ? 8u : 6u;
        // Gives each scoring pass its own unscored list. With 6 channels the scale and angle at
        // the end of an entry are dropped.
        const auto fresh = [&]() {
            MobImage<float> samples(n, 1, 1, channels, -1.0f);
            for (unsigned int j = 0; j < n; ++j)
                for (unsigned int c = 0; c < channels; ++c)
                    samples(j, 0, 0, c) = list[j][c];
            return samples;
        };
        MobImage<float> whole = fresh(), alone = fresh();
        DornethDataCalculatorWorker wholeWorker(reference, mean, neighbour, region, 7, ImageRegion(), n, whole);
        wholeWorker.setAutoDelete(false);
        // One call over the whole list, against one call per entry below: neighbours in the list
        // must not influence a sample's result, hence the exact comparisons.
        wholeWorker.score(0, n);
        DornethDataCalculatorWorker aloneWorker(reference, mean, neighbour, region, 7, ImageRegion(), n, alone);
        aloneWorker.setAutoDelete(false);
        for (unsigned int j = 0; j < n; ++j)
            aloneWorker.score(j, j + 1);
        // Taps read from the neighbour's corner quads: the same values.
        MobImage<float> quads = fresh();
        // Passed on by address, so it is held in a variable until the scoring is done.
        const MobImage<float> corners = DornethDataCalculatorWorker::cornerImage(neighbour);
        DornethDataCalculatorWorker quadWorker(reference, mean, neighbour, region, 7, ImageRegion(), n, quads);
        quadWorker.setAutoDelete(false);
        quadWorker.setNeighbourCorners(&corners);
        quadWorker.score(0, n);
        // Compares bytes over all channels, so the untouched inputs must match as well as the
        // results.
        EXPECT_EQ(std::memcmp(quads.data(), whole.data(), sizeof(float) * n * channels), 0);

        int clamped = 0;
        for (unsigned int j = 0; j < n; ++j) {
            EXPECT_EQ(whole(j, 0, 0, 0), alone(j, 0, 0, 0)) << j << (rotated ? " rotated" : "");
            EXPECT_EQ(whole(j, 0, 0, 1), alone(j, 0, 0, 1)) << j << (rotated ? " rotated" : "");
            const int x = static_cast<int>(list[j][2]), y = static_cast<int>(list[j][3]);
            const float m = mean(static_cast<unsigned int>(x - region.x), static_cast<unsigned int>(y - region.y));
            if (m < 0.0f) {
                EXPECT_EQ(whole(j, 0, 0, 1), 0.0f);
                continue;
            }
            const double c = rotated ? std::cos(list[j][7]) : 1.0, sn = rotated ? std::sin(list[j][7]) : 0.0;
            const double s = rotated ? list[j][6] : 1.0;
            std::vector<double> a, b;
            for (int i = -3; i <= 3; ++i)
                for (int k = -3; k <= 3; ++k) {
                    a.push_back(reference(static_cast<unsigned int>(x + k), static_cast<unsigned int>(y + i)));
                    // Window offset (k, i) turned by the angle, then scaled, about the sample's
                    // position; at scale 1 and angle 0 the tap is simply (x + k, y + i).
                    const double px = list[j][4] + s * (k * c - i * sn), py = list[j][5] + s * (k * sn + i * c);
                    // From 63 or 47 on, the right or lower tap falls outside the 64 x 48 image and
                    // is clamped. Unrotated, the last run's final sample gets there: 33 + 13 x 0.9
                    // = 44.7, and its lowest row lies at 47.7.
                    clamped += px < 0 || py < 0 || px >= 63 || py >= 47;
                    b.push_back(bilinearAt(neighbour, px, py));
                }
            double ma = 0, mb = 0;
            for (std::size_t q = 0; q < a.size(); ++q) {
                ma += a[q] / a.size();
                mb += b[q] / b.size();
            }
            double cov = 0, va = 0, vb = 0;
            for (std::size_t q = 0; q < a.size(); ++q) {
                cov += (a[q] - ma) * (b[q] - mb);
                va += (a[q] - ma) * (a[q] - ma);
                vb += (b[q] - mb) * (b[q] - mb);
            }
            // The sums are not divided by the 49 taps, since that factor cancels in the ratio.
            EXPECT_NEAR(whole(j, 0, 0, 1), cov / std::sqrt(va * vb), 1e-4) << j;
            EXPECT_NEAR(whole(j, 0, 0, 0), mb, 1e-3) << j;
        }
        EXPECT_GT(clamped, 0) << "some windows reach beyond the neighbour";
    }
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
    // Copying shares the pixels, which the address check after the fill depends on: a newly
    // allocated list would have another address.
    MobImage<float> before = samples;
    // Three samples go into a list with room for five. Region pixel 1 is image pixel (5, 5), and
    // its positions are 2, 2.5 and 3; the second gives 10 + 2.5 x 0.6 = 11.5 and 20 + 2.5 x 0.8 =
    // 22.
    DataFiller::fillOnHost(counts, lines, ImageRegion{4, 5, 2, 1}, 0.5f, samples, 3, false);
    EXPECT_EQ(samples.data(), before.data()) << "a wide enough list is kept";
    for (unsigned int k = 0; k < 3; ++k) {
        const float u = 2 + 0.5f * k;
        // The fill clears this channel, as the 7 put there beforehand shows.
        EXPECT_EQ(samples(k, 0, 0, 0), 0.0f);
        EXPECT_EQ(samples(k, 0, 0, 2), 5.0f);
        EXPECT_EQ(samples(k, 0, 0, 3), 5.0f);
        EXPECT_FLOAT_EQ(samples(k, 0, 0, 4), 10 + u * 0.6f);
        EXPECT_FLOAT_EQ(samples(k, 0, 0, 5), 20 + u * 0.8f);
    }
    EXPECT_EQ(samples(3, 0, 0, 0), 7.0f) << "samples beyond the count keep their values";
}

/*
 * Checks the shapes and starting values that the region stages give their outputs: window
 * statistics, sample lists and the depth histogram. The inputs are constant images, mostly without
 * samples, so the results follow from sizes and parameters alone.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "VeskBramor/VeskDorneth/RegionStageDrivers.h"

using namespace VeskDorneth;

namespace {

ImageRegion region(int x, int y, int w, int h)
{
    ImageRegion r;
    r.x = x;
    r.y = y;
    r.width = w;
    r.height = h;
    return r;
}

template <class T>
MobImage<T> constant(unsigned w, unsigned h, unsigned c, T value)
{
    // The last constructor argument is the no-data value; for an unsigned T the cast turns -1 into
    // the largest value.
    MobImage<T> m(w, h, 1, c, static_cast<T>(-1));
    std::fill(m.data(), m.data() + m.elementCount(), value);
    return m;
}

} // namespace

TEST(RegionStageDrivers, WindowStatisticsCoverTheRegionRowByRow)
{
    MobImage<float> image = constant<float>(20, 10, 1, 3.0f);
    WindowStatistics stats;
    // With a window of 5 the region needs columns 2 to 13 and rows 0 to 8, which all lie in the 20
    // x 10 image. No pixel therefore falls back to no data.
    stats.computeOnHost(image, region(4, 2, 8, 5), 5, true);
    const MobImage<float> mean = stats.getHostMean(), variance = stats.getHostVariance();
    ASSERT_EQ(mean.width(), 8u);
    ASSERT_EQ(mean.height(), 5u);
    ASSERT_EQ(variance.width(), 8u);
    for (unsigned y = 0; y < 5; ++y)
        for (unsigned x = 0; x < 8; ++x) {
            EXPECT_NEAR(mean(x, y), 3.0f, 1e-5f) << x << "," << y;
            EXPECT_NEAR(variance(x, y), 0.0f, 1e-4f) << x << "," << y;
        }
    WindowStatistics meanOnly;
    meanOnly.computeOnHost(image, region(4, 2, 8, 5), 5, false);
    EXPECT_TRUE(meanOnly.getHostVariance().empty());
}

TEST(RegionStageDrivers, SampleListsOnlyGrow)
{
    const ImageRegion r = region(0, 0, 3, 2);
    MobImage<unsigned int> counts = constant<unsigned int>(3, 2, 2, 0u); // no pixel has samples
    MobImage<float> lines = constant<float>(3, 2, 10, 0.0f);
    MobImage<float> samples;
    // An empty list is allocated at the requested 40 samples, and the true flag gives it 8
    // channels.
    DataFiller::fillOnHost(counts, lines, r, 1.0f, samples, 40, true);
    EXPECT_EQ(samples.width(), 40u);
    EXPECT_EQ(samples.channels(), 8u);
    // A wider list is kept, with its samples beyond the count untouched.
    MobImage<float> wide = constant<float>(100, 1, 6, 7.0f);
    MobImage<float> kept = wide;
    DataFiller::fillOnHost(counts, lines, r, 1.0f, kept, 40, false);
    // Copying a MobImage shares its buffer, so equal pointers show that the 100 wide list was not
    // allocated anew for a request of 40.
    EXPECT_EQ(kept.data(), wide.data());
    EXPECT_EQ(kept(99, 0, 0, 5), 7.0f);
}

TEST(RegionStageDrivers, HistogramShapeAndStartingSpan)
{
    struct Case {
        float range, density;
        unsigned bins;
    } cases[] = {{10.0f, 2.5f, 25}, {0.3f, 1.0f, 1}, {4.0f, 0.26f, 2}};
    for (const Case& c : cases) {
        std::vector<MobImage<float>> samples{constant<float>(1, 1, 6, 0.0f)};
        std::vector<MobImage<float>> lines{constant<float>(4, 3, 10, 0.0f)};
        std::vector<MobImage<unsigned int>> counts{constant<unsigned int>(4, 3, 2, 0u)};
        std::vector<float> scales{1.0f};
        HistogramValues values;
        values.largestRange = c.range;
        values.binDensity = c.density;
        DepthHistogram histogram;
        histogram.compute(samples, lines, counts, scales, values, constant<float>(4, 3, 2, 1.0f));
        const MobImage<float> votes = histogram.getVotes();
        const MobImage<unsigned int> span = histogram.getBinSpan();
        ASSERT_EQ(votes.channels(), c.bins) << c.range;
        EXPECT_EQ(histogram.getOffsets().channels(), c.bins);
        ASSERT_EQ(votes.width(), 4u);
        ASSERT_EQ(span.channels(), 2u);
        EXPECT_TRUE(std::all_of(votes.data(), votes.data() + votes.elementCount(), [](float v) { return v == 0.0f; }));
        // The two span channels of a pixel lie next to each other in memory. Without votes the
        // span stays at (K - 1, 0), so 25 bins give (24, 0) and a single bin gives (0, 0).
        for (unsigned p = 0; p < 12; ++p) {
            EXPECT_EQ(span.data()[2 * p], c.bins - 1);
            EXPECT_EQ(span.data()[2 * p + 1], 0u);
        }
    }
}

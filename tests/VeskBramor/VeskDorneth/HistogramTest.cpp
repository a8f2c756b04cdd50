#include <gtest/gtest.h>

#include <cmath>

#include "VeskBramor/VeskDorneth/BinSelector.h"
#include "VeskBramor/VeskDorneth/DepthHistogram.h"
#include "VeskBramor/VeskDorneth/WindowStatistics.h"
#include "support/SyntheticDataset.h"

using namespace VeskDorneth;

TEST(WindowStatistics, MeanAndVarianceOfFullWindowsAndNoDataAtTheBorder)
{
    VeskTest::SyntheticRandom random(3);
    MobImage<float> image(20, 16, 1, 1, -1.0f);
    for (std::uint64_t i = 0; i < image.elementCount(); ++i)
        image.data()[i] = static_cast<float>(random.uniform());
    // A region reaching past the right edge.
    const ImageRegion region{10, 2, 12, 10};
    WindowStatistics stats;
    stats.computeOnHost(image, region, 7, true);
    const MobImage<float> mean = stats.getHostMean(), var = stats.getHostVariance();
    ASSERT_EQ(mean.width(), 12u);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            const int X = x + 10, Y = y + 2;
            if (X < 3 || Y < 3 || X >= 17 || Y >= 13) {
                EXPECT_EQ(mean(x, y), -1.0f);
                EXPECT_EQ(var(x, y), -1.0f);
                continue;
            }
            double s = 0, s2 = 0;
            for (int v = -3; v <= 3; ++v)
                for (int u = -3; u <= 3; ++u)
                    s += image(X + u, Y + v);
            const double m = s / 49;
            for (int v = -3; v <= 3; ++v)
                for (int u = -3; u <= 3; ++u)
                    s2 += (image(X + u, Y + v) - m) * (image(X + u, Y + v) - m);
            EXPECT_NEAR(mean(x, y), m, 1e-5);
            EXPECT_NEAR(var(x, y), s2 / 49, 1e-5);
        }
    std::fill(image.data(), image.data() + image.elementCount(), 0.5f);
    stats.computeOnHost(image, region, 7, true);
    EXPECT_EQ(stats.getHostVariance()(2, 5), 0.0f);
    EXPECT_TRUE(WindowStatistics().getHostVariance().empty());
}

namespace {

// One region pixel with one view: n samples with the given scores, the
// identity position-to-depth map (depth = position) from u0 = 0, z0 = 0.
struct OnePixel {
    MobImage<float> samples;
    MobImage<float> lines{1, 1, 1, 10, -1.0f};
    MobImage<unsigned int> counts{1, 1, 1, 2, 0u};
    MobImage<float> range{1, 1, 1, 2, -1.0f};

    explicit OnePixel(const std::vector<float>& scores)
        : samples(static_cast<unsigned int>(std::max<std::size_t>(scores.size(), 1)), 1, 1, 6, -1.0f)
    {
        std::fill(lines.data(), lines.data() + 10, 0.0f);
        lines(0, 0, 0, 6) = 1.0f; // G = identity
        lines(0, 0, 0, 9) = 1.0f;
        counts(0, 0, 0, 0) = 0;
        counts(0, 0, 0, 1) = static_cast<unsigned int>(scores.size());
        range(0, 0, 0, 0) = 0.0f;
        range(0, 0, 0, 1) = 1.0f;
        for (std::size_t k = 0; k < scores.size(); ++k) {
            samples(static_cast<unsigned int>(k), 0, 0, 1) = scores[k];
            samples(static_cast<unsigned int>(k), 0, 0, 2) = 0;
            samples(static_cast<unsigned int>(k), 0, 0, 3) = 0;
        }
    }

    DepthHistogram run(float R, float B, float tau, float step) const
    {
        DepthHistogram h;
        run(h, R, B, tau, step);
        return h;
    }
    void run(DepthHistogram& h, float R, float B, float tau, float step) const
    {
        HistogramValues v;
        v.largestRange = R;
        v.binDensity = B;
        v.nccThreshold = tau;
        v.lineStep = step;
        h.compute({samples}, {lines}, {counts}, {1.0f}, v, range);
    }
};

} // namespace

TEST(DepthHistogram, MaximaAboveTheThresholdVoteIntoTheirDepthBin)
{
    {
        // A single sample above the threshold is a maximum; R = 1 and 512
        // bins per unit give 512 bins; depth 0.999 falls in the last.
        OnePixel p({0.8f});
        // Put the one sample at position 0.999 through u0.
        p.lines(0, 0, 0, 4) = 0.999f;
        const DepthHistogram h = p.run(1.0f, 512.0f, 0.5f, 1.0f);
        ASSERT_EQ(h.getVotes().channels(), 512u);
        EXPECT_FLOAT_EQ(h.getVotes()(0, 0, 0, 511), 0.8f);
        EXPECT_EQ(h.getBinSpan()(0, 0, 0, 0), 511u);
        EXPECT_EQ(h.getBinSpan()(0, 0, 0, 1), 511u);
        EXPECT_NEAR(h.getOffsets()(0, 0, 0, 511), 0.999f - 511.0f / 512.0f, 1e-6);
    }
    {
        // Scores never above the threshold: untouched, span (K - 1, 0).
        OnePixel p({0.1f, 0.3f, 0.2f});
        const DepthHistogram h = p.run(1.0f, 8.0f, 0.5f, 0.25f);
        for (unsigned int i = 0; i < 8; ++i)
            EXPECT_EQ(h.getVotes()(0, 0, 0, i), 0.0f);
        EXPECT_EQ(h.getBinSpan()(0, 0, 0, 0), 7u);
        EXPECT_EQ(h.getBinSpan()(0, 0, 0, 1), 0u);
    }
    {
        // Two maxima (positions 0.25 and 0.75 at step 0.25) into bins 2 and 6
        // of 8; the rising start and the plateau are no maxima.
        OnePixel p({0.6f, 0.7f, 0.9f, 0.7f, 0.7f, 0.6f, 0.8f});
        const DepthHistogram h = p.run(2.0f, 4.0f, 0.5f, 0.25f);
        // Positions: k * 0.25: maxima at k = 2 (0.5) and k = 6 (1.5); bins of 0.25.
        EXPECT_FLOAT_EQ(h.getVotes()(0, 0, 0, 2), 0.9f);
        EXPECT_FLOAT_EQ(h.getVotes()(0, 0, 0, 6), 0.8f);
        EXPECT_EQ(h.getBinSpan()(0, 0, 0, 0), 2u);
        EXPECT_EQ(h.getBinSpan()(0, 0, 0, 1), 6u);
    }
}

TEST(DepthHistogram, AReusedHistogramVotesAsAFreshOne)
{
    // Its buffers outlive each vote: whether the last one's bins were
    // cleared (clearSpans) or not, the next pixel sees only its own votes.
    OnePixel wide({0.6f, 0.9f, 0.7f, 0.8f, 0.7f});
    OnePixel narrow({0.6f, 0.7f, 0.9f, 0.7f, 0.7f, 0.6f, 0.8f});
    const auto same = [](const DepthHistogram& a, const DepthHistogram& b) {
        const MobImage<float> va = a.getVotes(), vb = b.getVotes(), oa = a.getOffsets(), ob = b.getOffsets();
        if (va.channels() != vb.channels() || va.elementCount() != vb.elementCount())
            return false;
        for (std::uint64_t i = 0; i < va.elementCount(); ++i)
            if (va.data()[i] != vb.data()[i] || oa.data()[i] != ob.data()[i])
                return false;
        return true;
    };
    for (bool cleared : {false, true}) {
        DepthHistogram reused;
        wide.run(reused, 1.0f, 16.0f, 0.5f, 0.25f);
        if (cleared) {
            reused.clearSpans(0, 1);
            reused.markCleared();
        }
        narrow.run(reused, 2.0f, 4.0f, 0.5f, 0.25f);
        EXPECT_TRUE(same(reused, narrow.run(2.0f, 4.0f, 0.5f, 0.25f))) << cleared;
        wide.run(reused, 1.0f, 16.0f, 0.5f, 0.25f);
        EXPECT_TRUE(same(reused, wide.run(1.0f, 16.0f, 0.5f, 0.25f))) << cleared;
    }
}

TEST(DepthHistogram, SuppressionKeepsTheStrongerOfAdjacentBins)
{
    // Maxima at positions 0 and 1: adjacent bins 0 and 1 of 4 (width 1).
    OnePixel a({0.6f, 0.0f, 0.7f, 0.0f});
    a.lines(0, 0, 0, 4) = 0.0f;
    const DepthHistogram h = a.run(4.0f, 1.0f, 0.5f, 0.5f);
    // Position 0 -> bin 0 (0.6), position 1 -> bin 1 (0.7): bin 0 is cleared.
    EXPECT_EQ(h.getVotes()(0, 0, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(h.getVotes()(0, 0, 0, 1), 0.7f);
}

TEST(BinSelector, PicksTheStrongestBinsAndLeavesUnreachedSlotsEmpty)
{
    MobImage<float> votes(1, 1, 1, 8, -1.0f);
    const float v[8] = {0.5f, 0.3f, 0, 0, 0, 0, 0, 0};
    std::copy(v, v + 8, votes.data());
    // Votes only in bins 0 and 1 and five slots: bin 0 fills one slot only.
    BinSelector sel(votes, 0, 0, 0, 1, 5);
    const std::vector<std::int64_t> picks = sel.selectBest();
    const std::vector<std::int64_t> expected = {0, 1, -1, -1, -1};
    EXPECT_EQ(picks, expected);

    const float w[8] = {0, 0.2f, 0.9f, 0.1f, 0.4f, 0.8f, 0.3f, 0};
    std::copy(w, w + 8, votes.data());
    BinSelector best(votes, 0, 0, 1, 6, 3);
    EXPECT_EQ(best.selectBest(), (std::vector<std::int64_t>{2, 5, 4}));
    // Equal votes keep the order of their bins.
    const float tied[8] = {0, 0.5f, 0.2f, 0.5f, 0.2f, 0, 0, 0};
    std::copy(tied, tied + 8, votes.data());
    BinSelector ties(votes, 0, 0, 1, 4, 5);
    EXPECT_EQ(ties.selectBest(), (std::vector<std::int64_t>{1, 3, 2, 4, -1}));
    // No votes at all: span (K - 1, 0) reaches no bin.
    BinSelector none(votes, 0, 0, 7, 0, 3);
    EXPECT_EQ(none.selectBest(), (std::vector<std::int64_t>{-1, -1, -1}));
}

/*
 * Checks how a depth interval on a reference pixel's ray becomes a stretch of sampling positions
 * on a line in a neighbour image, using a plane whose true depth is known. A geometry is built
 * from two projection matrices, is given its image bounds and window, and then fills a
 * PixelSampling for one pixel at a time. That result holds the line, the usable stretch on it and
 * the map G from position back to depth. The last test runs the worker over a whole region and
 * reads the same information from its line and count images.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "VeskBramor/DepthRangeCalculator.h"
#include "VeskBramor/VeskDorneth/DornethMrfDataCalculatorWorker.h"
#include "VeskBramor/VeskDorneth/EpipolarSamplingGeometry.h"
#include "VeskBramor/PlaneScene.h"

using namespace VeskDorneth;

namespace {

// Evaluates a 2 x 2 projective map at one value. A common factor in H cancels in the quotient, so
// maps are compared by what they return and not by their entries. The same helper serves the
// fitted depth-to-position map and the position-to-depth map G.
double applyMap(const Eigen::Matrix2d& H, double v) { return (H(0, 0) * v + H(0, 1)) / (H(1, 0) * v + H(1, 1)); }

class EpipolarSamplingTest : public ::testing::Test {
protected:
    VeskTest::PlaneScene scene = VeskTest::PlaneScene::row(2, 96, 72, 100.0, 1.0);
};

} // namespace

TEST(EpipolarSampling, ClipMarginAndDepthMapFit)
{
    EXPECT_EQ(computeClipMargin(7, 1.0f), 6);
    EXPECT_EQ(computeClipMargin(10, 1.0f), 8);
    EXPECT_EQ(computeClipMargin(7, 2.0f), 11);
    // A projective map s(d) = (3 d + 2) / (0.5 d + 1) through three pairs.
    auto s = [](double d) { return (3.0 * d + 2.0) / (0.5 * d + 1.0); };
    // The three pairs are (1, 3.333), (4, 4.667) and (2.5, 4.222). Three pairs fix a projective
    // map of this kind completely, so the depths 0.5 and 7 outside the fitted range must agree as
    // well.
    const Eigen::Matrix2d H = fitDepthToLineHomography(1.0, s(1.0), 4.0, s(4.0), 2.5, s(2.5));
    for (double d : {0.5, 1.0, 2.0, 7.0})
        EXPECT_NEAR(applyMap(H, d), s(d), 1e-9);
}

TEST_F(EpipolarSamplingTest, LinePositionsMapBackToTheTrueDepth)
{
    EpipolarSamplingGeometry g(scene.P(0), scene.P(1));
    // The bounds are the last pixel coordinates of the 96 x 72 image, not its size. With the
    // margin of 6 the box runs from 6 to 95 - 6 = 89 across and to 71 - 6 = 65 down.
    g.setImageBounds(95, 71, 7, 1.0f);
    EXPECT_EQ(g.clipMin(), Eigen::Vector2d(6, 6));
    EXPECT_EQ(g.clipMax(), Eigen::Vector2d(89, 65));
    int checked = 0;
    // The grid has 8 rows and 11 columns, 88 pixels. The count at the end makes sure that enough
    // of them reach the depth checks, since the loop skips some.
    for (int y = 10; y < 62; y += 7)
        for (int x = 10; x < 86; x += 7) {
            const double truth = scene.depth(0, x, y);
            PixelSampling s;
            ASSERT_TRUE(g.computePixelSampling(x, y, truth - 1.0, truth + 1.0, false, s)) << x << "," << y;
            const Eigen::Vector2d p = VeskBramor::projectPointWithMatrix(scene.P(1), scene.point(0, x, y));
            // The true point lies on the line, and its position maps to its depth.
            const Eigen::Vector2d v = p - s.start;
            // Length of v along the line. This is a position in pixels only because the direction
            // has unit length; what is left after removing it is the distance from the line.
            const double along = v.dot(s.direction);
            EXPECT_NEAR((v - along * s.direction).norm(), 0.0, 1e-6);
            // The stretch is clipped to the box, so a true point outside the box may lie beyond
            // its ends. Such a pixel is tested only for lying on the line.
            if (p.x() < 6 || p.x() > 89 || p.y() < 6 || p.y() > 65)
                continue;
            EXPECT_GE(along, s.segmentStart - 1e-9);
            EXPECT_LE(along, s.segmentEnd + 1e-9);
            EXPECT_NEAR(applyMap(s.G, along), truth, 1e-6 * truth);
            EXPECT_NEAR(s.direction.norm(), 1.0, 1e-12);
            ++checked;
        }
    EXPECT_GT(checked, 30);
}

TEST_F(EpipolarSamplingTest, IntervalsWithoutAUsableStretchGiveNoSampling)
{
    EpipolarSamplingGeometry g(scene.P(0), scene.P(1));
    g.setImageBounds(95, 71, 7, 1.0f);
    PixelSampling s;
    const double truth = scene.depth(0, 48, 36);
    EXPECT_FALSE(g.computePixelSampling(48, 36, truth, truth, false, s)) << "zero length";
    EXPECT_FALSE(g.computePixelSampling(48, 36, -3.0, -1.0, false, s)) << "ends below 0";
    EXPECT_FALSE(g.computePixelSampling(48, 36, truth, truth + 1e-3, false, s)) << "under half a pixel";

    // A neighbour whose principal plane cuts the reference ray at depth 15,
    // inside the interval.
    VeskTest::SyntheticCamera side = scene.cameras[1];
    const Eigen::Vector3d eye(3.0, 0.0, 10.0);
    // The camera looks along (5, 0, 3), so its principal plane is 5 (x - 3) + 3 (z - 10) = 0,
    // which meets the axis x = 0 at z = 15. Projection divides by zero there, and the interval 1
    // to 30 would have no single connected stretch.
    side.R = VeskTest::lookAtRotation(eye, Eigen::Vector3d(8.0, 0.0, 13.0), Eigen::Vector3d(0, -1, 0));
    // With t = -R eye the camera centre falls on eye, as R eye + t = 0. Set t after R, because it
    // depends on the new rotation.
    side.t = -side.R * eye;
    EpipolarSamplingGeometry across(scene.P(0), side.projection());
    across.setImageBounds(95, 71, 7, 1.0f);
    EXPECT_FALSE(across.computePixelSampling(48, 36, 1.0, 30.0, false, s)) << "crosses the principal plane";
}

TEST_F(EpipolarSamplingTest, SteerableWindowsCarryTheDepthRatio)
{
    // A neighbour twice as far from the plane: the window shrinks by half.
    VeskTest::SyntheticCamera far = scene.cameras[1];
    const Eigen::Vector3d eye(1.0, 0.0, -10.0);
    far.R = VeskTest::lookAtRotation(eye, scene.planePoint, Eigen::Vector3d(0, -1, 0));
    far.t = -far.R * eye;
    far.K(0, 0) = far.K(1, 1) = 200.0;
    EpipolarSamplingGeometry g(scene.P(0), far.projection());
    g.setImageBounds(95, 71, 7, 1.0f);
    PixelSampling s;
    const double truth = scene.depth(0, 48, 36);
    ASSERT_TRUE(g.computePixelSampling(48, 36, truth - 0.5, truth + 0.5, true, s));
    const Eigen::Vector3d X = scene.point(0, 48, 36);
    // R X + t is the point in the neighbour's own frame and its z is the depth there. The expected
    // ratio is made of the two depths alone; the changed focal length has no part in it.
    const double expected = truth / (far.R * X + far.t).z();
    EXPECT_NEAR(s.scaleRatio, expected, 0.05);
    // Ratio near 0.5: footprint ceil(7 * 0.5 * 1.414) = 5 keeps the box.
    EXPECT_EQ(g.clipMin(), Eigen::Vector2d(6, 6));

    // A neighbour very close to the plane: the ratio is capped at 10 and the
    // enlarged footprint widens the margin of that pixel's stretch only.
    VeskTest::SyntheticCamera close = scene.cameras[1];
    const Eigen::Vector3d near(0.3, 0.0, 9.6);
    close.R = VeskTest::lookAtRotation(near, scene.point(0, 48, 36), Eigen::Vector3d(0, -1, 0));
    close.t = -close.R * near;
    // The principal point sits in the middle of the 4000 pixel bounds, which leaves room on all
    // sides for the much wider margin.
    close.K = VeskTest::intrinsicMatrix(100.0, 2000.0, 2000.0);
    EpipolarSamplingGeometry gc(scene.P(0), close.projection());
    gc.setImageBounds(4000, 4000, 7, 1.0f);
    PixelSampling sc;
    ASSERT_TRUE(gc.computePixelSampling(48, 36, truth - 0.1, truth + 0.1, true, sc));
    EXPECT_EQ(sc.scaleRatio, 10.0f);
    // The footprint is ceil(7 * 10 * 1.414) = 99 pixels, and the margin is computed for that
    // window in place of 7.
    const double wide = computeClipMargin(static_cast<int>(std::ceil(7 * 10.0f * std::sqrt(2.0f))), 1.0f);
    // The box is convex, so when both ends of the stretch lie inside it, so does everything
    // between them.
    for (const double along : {sc.segmentStart, sc.segmentEnd}) {
        const Eigen::Vector2d p = sc.start + along * sc.direction;
        EXPECT_GE(p.minCoeff(), wide - 1e-6);
        EXPECT_LE(p.maxCoeff(), 4000 - wide + 1e-6);
    }
    EXPECT_EQ(gc.clipMin(), Eigen::Vector2d(6, 6));

    // Each pixel's stretch is its own: the same whichever pixels the
    // geometry sampled before (the depth maps cut the image into regions of
    // a size that follows the free memory).
    EpipolarSamplingGeometry fresh(scene.P(0), close.projection());
    fresh.setImageBounds(4000, 4000, 7, 1.0f);
    const double t2 = scene.depth(0, 30, 20);
    PixelSampling after, alone;
    ASSERT_TRUE(gc.computePixelSampling(30, 20, t2 - 0.5, t2 + 0.5, true, after));
    ASSERT_TRUE(fresh.computePixelSampling(30, 20, t2 - 0.5, t2 + 0.5, true, alone));
    // Compared exactly, since both geometries must do the same arithmetic. The first one has
    // already sampled a pixel with the enlarged margin, and a margin kept from that call would
    // show up here.
    EXPECT_EQ(after.start, alone.start);
    EXPECT_EQ(after.segmentStart, alone.segmentStart);
    EXPECT_EQ(after.segmentEnd, alone.segmentEnd);
}

TEST_F(EpipolarSamplingTest, WorkerCountsSamplesAndSkipsPixelsWithoutOffsetGaps)
{
    DornethSamplingParameters p;
    p.windowSize = 7;
    p.lineStep = 1.0f;
    p.rangeScale = 1.0f;
    p.neighbourScale = 1.0f;
    p.varianceThreshold = 0.5f;
    MobImage<float> range(96, 72, 1, 2, -1.0f);
    MobImage<float> image = scene.image(0);
    for (int y = 0; y < 72; ++y)
        for (int x = 0; x < 96; ++x) {
            const double t = scene.depth(0, x, y);
            range(x, y, 0, 0) = static_cast<float>(t - 1.0);
            range(x, y, 0, 1) = static_cast<float>(t + 1.0);
        }
    // The region covers columns 20 to 35 and rows 20 to 27. The range and reference images are
    // indexed in full image coordinates, while variance, lines and counts start at the region's
    // corner.
    ImageRegion region{20, 20, 16, 8};
    MobImage<float> variance(16, 8, 1, 1, -1.0f);
    std::fill(variance.data(), variance.data() + variance.elementCount(), 1.0f);
    variance(3, 2) = 0.1f;      // below the threshold
    image(20 + 5, 20 + 4) = -1; // no reference value
    MobImage<float> lines;
    MobImage<unsigned int> counts;
    DornethMrfDataCalculatorWorker worker(scene.P(0), scene.P(1), 96, 72, region, p, range, variance, image, lines,
                                          counts);
    worker.run();
    ASSERT_EQ(lines.width(), 16u);
    ASSERT_EQ(lines.channels(), 10u);
    ASSERT_EQ(counts.channels(), 2u);
    EXPECT_EQ(counts(3, 2, 0, 1), 0u);
    EXPECT_EQ(counts(5, 4, 0, 1), 0u);
    EXPECT_EQ(lines(3, 2, 0, 4), 0.0f);
    // Channel 1 of the counts is a pixel's number of samples and channel 0 its first index in the
    // common list. Offsets are the running sum row by row, so an empty pixel adds nothing and
    // leaves no gap.
    std::int64_t offset = 0;
    for (unsigned int i = 0; i < 8; ++i)
        for (unsigned int j = 0; j < 16; ++j) {
            const unsigned int n = counts(j, i, 0, 1);
            if (n)
                EXPECT_EQ(counts(j, i, 0, 0), offset);
            offset += n;
        }
    EXPECT_EQ(worker.getTotalSamples(), offset);
    EXPECT_GT(offset, 16 * 8 * 2);
}

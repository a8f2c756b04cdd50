/*
 * Computes per-pixel depth intervals for a synthetic plane scene and compares them with the
 * scene's true depths. The interval can come from the bounding box alone, from the box and the
 * nearest projected sparse points, or from a coarser depth map of a previous level. The tests
 * switch these sources on one at a time through the parameters and compute's arguments, often
 * comparing against a box-only run. Channel 0 of the range image is the near bound and channel 1
 * the far one; two different markers stand for border pixels and for pixels without a usable
 * interval.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "VeskBramor/DepthRangeCalculator.h"
#include "VeskBramor/StageProfiler.h"
#include "VeskBramor/PlaneScene.h"

using VeskBramor::DepthRangeCalculator;
using VeskBramor::DepthRangeParameters;

namespace {

// One reduction case: input width, height and working resolution, then the expected width, height
// and scale.
struct Size {
    std::uint32_t w, h, res, ow, oh;
    float scale;
};

class DepthRangeTest : public ::testing::Test {
protected:
    VeskTest::PlaneScene scene = VeskTest::PlaneScene::row(1, 96, 72, 100.0, 1.0);

    // Resolution 0 keeps the full image size and nearestPoints 0 turns the point pass off, leaving
    // the box as the only source unless a previous map is given.
    DepthRangeParameters noPoints() const
    {
        DepthRangeParameters p;
        p.resolution = 0;
        p.nearestPoints = 0;
        return p;
    }
    std::pair<std::uint32_t, std::uint32_t> size() const { return {96u, 72u}; }

    // With B = 4 on 96 x 72 the inner pixels are x 4 to 91 and y 4 to 67, the ranges the loops of
    // the other tests run over.
    static bool isBorder(int x, int y, int w, int h, int B) { return x < B || y < B || x >= w - B || y >= h - B; }
};

} // namespace

TEST(DepthRangeSize, ReducesTheLongestSideOnly)
{
    // The scale is the old longest side over the new one: 4000 / 2000 = 2, and the other side
    // follows as 3000 / 2 = 1500. A resolution of 0 or one above the image size changes nothing.
    const Size cases[] = {
        {4000, 3000, 2000, 2000, 1500, 2.0f},
        {3000, 4000, 2000, 1500, 2000, 2.0f},
        {3000, 3000, 2000, 3000, 3000, 1.0f}, // square: never reduced
        {4000, 3000, 0, 4000, 3000, 1.0f},
        {4000, 3000, 5000, 4000, 3000, 1.0f},
        {1001, 500, 1000, 1000, 500, 1.001f}, // 499.5 rounds away from zero
    };
    for (const Size& c : cases) {
        std::uint32_t w = 0, h = 0;
        float s = 0.0f;
        VeskBramor::reduceImageSize(c.w, c.h, c.res, w, h, s);
        EXPECT_EQ(w, c.ow) << c.w << "x" << c.h << " at " << c.res;
        EXPECT_EQ(h, c.oh) << c.w << "x" << c.h << " at " << c.res;
        EXPECT_FLOAT_EQ(s, c.scale);
    }
}

TEST_F(DepthRangeTest, BoxAloneGivesTheRaysStretchInsideTheBoxAndKeepsTheBorder)
{
    const auto box = scene.box(0.5);
    DepthRangeCalculator calc;
    calc.compute(noPoints(), box, size(), scene.P(0), Eigen::MatrixXd(3, 0), MobImage<float>(), nullptr, 1);
    const MobImage<float>& r = calc.getRangeImage();
    ASSERT_EQ(r.width(), 96u);
    ASSERT_EQ(r.height(), 72u);
    ASSERT_EQ(r.channels(), 2u);
    EXPECT_EQ(calc.getScale(), 1.0f);

    const Eigen::Vector3d O = VeskBramor::computeCameraCenter(scene.P(0));
    EXPECT_LT((O - scene.cameras[0].center()).norm(), 1e-9);
    const Eigen::Matrix3d Minv = scene.P(0).leftCols<3>().inverse();
    const int B = 4;
    float largest = 0.0f;
    for (int y = 0; y < 72; ++y)
        for (int x = 0; x < 96; ++x) {
            const float lo = r(x, y, 0, 0), hi = r(x, y, 0, 1);
            // Border pixels hold -1 in both channels, unlike an inner pixel without an interval,
            // which holds 1 and 0.
            if (isBorder(x, y, 96, 72, B)) {
                EXPECT_EQ(lo, -1.0f);
                EXPECT_EQ(hi, -1.0f);
                continue;
            }
            double tn = 0, tf = 0;
            // The direction is left unnormalised on purpose: the camera matrix maps O + t * d to t
            // * (x, y, 1), so the ray parameter t is itself the projective depth and tn and tf can
            // be compared with the range image directly.
            const Eigen::Vector3d d = Minv * Eigen::Vector3d(x, y, 1);
            ASSERT_TRUE(VeskBramor::intersectSlabs<3>(Eigen::Vector3d(box.col(0)), Eigen::Vector3d(box.col(1)), O,
                                                      d, tn, tf));
            // The near bound is clamped at 0, as a box reaching behind the camera would give a
            // negative entry.
            EXPECT_FLOAT_EQ(lo, static_cast<float>(std::max(tn, 0.0)));
            EXPECT_FLOAT_EQ(hi, static_cast<float>(tf));
            const double truth = scene.depth(0, x, y);
            EXPECT_LE(lo, truth);
            EXPECT_GE(hi, truth);
            largest = std::max(largest, hi - lo);
        }
    // Exact equality holds only because the test subtracts the same stored floats; a width taken
    // from the doubles could differ in the last bits.
    EXPECT_EQ(calc.getLargestRange(), largest);
    // Checks the width at the reported pixel rather than its position, so any pixel that ties for
    // the largest range is accepted.
    const auto px = calc.getLargestRangePixel();
    EXPECT_EQ(r(px.first, px.second, 0, 1) - r(px.first, px.second, 0, 0), largest);
}

TEST_F(DepthRangeTest, RaysThatMissTheBoxAreUnusableWhateverThePointsSay)
{
    // A box around the image centre only: the outer rays miss it.
    Eigen::Matrix<double, 3, 2> box;
    // The plane point seen at the image centre; the box around it has sides of length 1.
    const Eigen::Vector3d c = scene.point(0, 48, 36);
    box.col(0) = c - Eigen::Vector3d(0.5, 0.5, 0.5);
    box.col(1) = c + Eigen::Vector3d(0.5, 0.5, 0.5);
    DepthRangeParameters p = noPoints();
    p.nearestPoints = 3;
    DepthRangeCalculator calc;
    calc.compute(p, box, size(), scene.P(0), scene.sparsePoints(6), MobImage<float>(), nullptr, 1);
    const MobImage<float>& r = calc.getRangeImage();
    // A near bound above the far bound marks an empty interval, so a test for near < far is enough
    // to tell usable pixels.
    EXPECT_EQ(r(5, 5, 0, 0), 1.0f);
    EXPECT_EQ(r(5, 5, 0, 1), 0.0f);
    EXPECT_LT(r(48, 36, 0, 0), r(48, 36, 0, 1));
}

TEST_F(DepthRangeTest, NearestPointsNarrowTheIntervalAroundTheTrueDepth)
{
    const auto box = scene.box(3.0);
    const Eigen::MatrixXd points = scene.sparsePoints(8);
    DepthRangeParameters p = noPoints();
    p.nearestPoints = 3;
    p.bucketSize = 5;
    DepthRangeCalculator withPoints, boxOnly;
    withPoints.compute(p, box, size(), scene.P(0), points, MobImage<float>(), nullptr, 1);
    // Gets the same points, but nearestPoints is 0, so they must not influence this result.
    boxOnly.compute(noPoints(), box, size(), scene.P(0), points, MobImage<float>(), nullptr, 1);
    const MobImage<float>& r = withPoints.getRangeImage();
    const MobImage<float>& b = boxOnly.getRangeImage();
    for (int y = 4; y < 68; ++y)
        for (int x = 4; x < 92; ++x) {
            const double truth = scene.depth(0, x, y);
            ASSERT_LT(r(x, y, 0, 0), r(x, y, 0, 1));
            // The bounds are floats and the truth is a double, hence the small slack on both
            // sides.
            EXPECT_LE(r(x, y, 0, 0), truth + 1e-4);
            EXPECT_GE(r(x, y, 0, 1), truth - 1e-4);
            EXPECT_LT(r(x, y, 0, 1) - r(x, y, 0, 0), 0.5f * (b(x, y, 0, 1) - b(x, y, 0, 0)));
        }
}

TEST_F(DepthRangeTest, NearestPointPassNeedsMoreProjectionsThanItConsults)
{
    const auto box = scene.box(3.0);
    DepthRangeCalculator boxOnly;
    boxOnly.compute(noPoints(), box, size(), scene.P(0), Eigen::MatrixXd(3, 0), MobImage<float>(), nullptr, 1);
    Eigen::MatrixXd three(3, 3);
    // Eigen places the three column vectors side by side, one point per column.
    three << scene.point(0, 20, 20), scene.point(0, 60, 30), scene.point(0, 40, 50);
    DepthRangeParameters p = noPoints();
    p.nearestPoints = 3;
    p.radius = 0.25f; // at or below 0.5: no radius limit
    DepthRangeCalculator skipped;
    skipped.compute(p, box, size(), scene.P(0), three, MobImage<float>(), nullptr, 1);
    const MobImage<float>& a = skipped.getRangeImage();
    const MobImage<float>& b = boxOnly.getRangeImage();
    // Three projections for nearestPoints = 3 are not enough, since the pass needs more than it
    // consults. The whole buffer, border included, must then match the box-only run byte for byte.
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), static_cast<std::size_t>(a.byteLength())));

    // A fourth point: every pixel consults its three nearest, however far.
    Eigen::MatrixXd four(3, 4);
    four << three, scene.point(0, 70, 60);
    DepthRangeCalculator used;
    used.compute(p, box, size(), scene.P(0), four, MobImage<float>(), nullptr, 1);
    const MobImage<float>& u = used.getRangeImage();
    // Pixel (10, 60) lies about 31.6 pixels from its nearest projection, (40, 50), and is still
    // narrowed because no radius applies.
    EXPECT_LT(u(10, 60, 0, 1) - u(10, 60, 0, 0), b(10, 60, 0, 1) - b(10, 60, 0, 0));
}

TEST_F(DepthRangeTest, BucketThinningStartsAtTenOccupiedCells)
{
    // Points in distinct cells along the image centre row, and a far point
    // projecting into the first point's cell: thinning drops it only when
    // ten cells are occupied.
    const auto box = scene.box(30.0);
    // Both runs have one point more than occupied cells, so nine cells come with ten points: it is
    // the cell count, not the point count, that starts the thinning.
    for (int cells : {9, 10}) {
        Eigen::MatrixXd pts(3, cells + 1);
        for (int i = 0; i < cells; ++i)
            pts.col(i) = scene.point(0, 8 + 8 * i, 36);
        const Eigen::Matrix3d Minv = scene.P(0).leftCols<3>().inverse();
        // Depth 20 on the ray through (8.5, 36.5), under one pixel from the first point. Unless
        // thinned out, it is among the three nearest of pixel (8, 36) and pulls the far bound up.
        pts.col(cells) = scene.cameras[0].center() + 20.0 * (Minv * Eigen::Vector3d(8.5, 36.5, 1.0));
        DepthRangeParameters p = noPoints();
        p.nearestPoints = 3;
        p.radius = 0.25f;
        DepthRangeCalculator calc;
        calc.compute(p, box, size(), scene.P(0), pts, MobImage<float>(), nullptr, 1);
        const float upper = calc.getRangeImage()(8, 36, 0, 1);
        if (cells == 9)
            EXPECT_GT(upper, 15.0f) << "the far point counts";
        else
            EXPECT_LT(upper, 12.0f) << "the far point is thinned out";
    }
}

TEST_F(DepthRangeTest, PreviousLevelSeedsOnlyWhereItsNeighbourhoodHasTwoDepths)
{
    const auto box = scene.box(3.0);
    // A coarser map at half size with the true depths, unknown on the left half.
    MobImage<float> prev(48, 36, 1, 1, -1.0f);
    // Coarse pixel (x, y) stands for full-size pixel (2x, 2y), so the unknown columns below 24
    // cover full-size columns below 48. The seeded check starts at 54 to stay clear of that edge.
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 48; ++x)
            prev(x, y) = x < 24 ? -1.0f : static_cast<float>(scene.depth(0, 2 * x, 2 * y));
    DepthRangeCalculator calc;
    calc.compute(noPoints(), box, size(), scene.P(0), Eigen::MatrixXd(3, 0), prev, nullptr, 1);
    const MobImage<float>& r = calc.getRangeImage();
    // Seeded on the right: a narrow interval round the truth.
    for (int y = 6; y < 66; ++y)
        for (int x = 54; x < 90; ++x) {
            const double truth = scene.depth(0, x, y);
            EXPECT_LE(r(x, y, 0, 0), truth + 0.05);
            EXPECT_GE(r(x, y, 0, 1), truth - 0.05);
            EXPECT_LT(r(x, y, 0, 1) - r(x, y, 0, 0), 0.5f);
        }
    // Unseeded on the left: nothing usable.
    EXPECT_EQ(r(10, 30, 0, 0), 1.0f);
    // The box alone would give this pixel an interval. Once a previous map is passed, a pixel that
    // it cannot seed, with no points to help, ends up empty instead of falling back to the box.
    EXPECT_EQ(r(10, 30, 0, 1), 0.0f);

    // A constant map seeds nothing (maximum equal to minimum): every inner
    // pixel ends unusable and the largest range stays 0 at (0, 0).
    std::fill(prev.data(), prev.data() + prev.elementCount(), 10.0f);
    DepthRangeCalculator flat;
    flat.compute(noPoints(), box, size(), scene.P(0), Eigen::MatrixXd(3, 0), prev, nullptr, 1);
    EXPECT_EQ(flat.getRangeImage()(40, 30, 0, 0), 1.0f);
    EXPECT_EQ(flat.getLargestRange(), 0.0f);
    EXPECT_EQ(flat.getLargestRangePixel(), std::make_pair(0, 0));
}

TEST_F(DepthRangeTest, ReducedGridKeepsCameraMatrixUnits)
{
    // The same view at a working resolution of 48: half-size grid, scale 2.
    DepthRangeParameters p = noPoints();
    // 96 / 48 = 2, so the grid becomes 48 x 36. The camera matrix is still passed for the
    // full-size image.
    p.resolution = 48;
    p.nearestPoints = 3;
    DepthRangeCalculator calc;
    calc.compute(p, scene.box(3.0), size(), scene.P(0), scene.sparsePoints(8), MobImage<float>(), nullptr, 1);
    const MobImage<float>& r = calc.getRangeImage();
    ASSERT_EQ(r.width(), 48u);
    ASSERT_EQ(r.height(), 36u);
    EXPECT_EQ(calc.getScale(), 2.0f);
    // The border stays four pixels wide on the reduced grid; it does not shrink with the scale.
    for (int y = 4; y < 32; ++y)
        for (int x = 4; x < 44; ++x) {
            // Grid pixel (10, 10) looks along the ray of full-size pixel (20, 20). Its bounds are
            // compared with the full-size depth without any factor of 2.
            const double truth = scene.depth(0, 2 * x, 2 * y);
            EXPECT_LE(r(x, y, 0, 0), truth + 1e-4);
            EXPECT_GE(r(x, y, 0, 1), truth - 1e-4);
        }
}

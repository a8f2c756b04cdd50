/*
 * Checks the arithmetic that places level curve planes and the curves those planes cut from a
 * mesh. The first test goes through section counts, steps, depths, rounded levels and the planes
 * built from them. The second builds a cone whose radius at each height is known, cuts it with
 * such planes and compares every curve point with that radius, once with z up and once with y up.
 */
#include "InterfaceCore/Measurements/LevelCurves.h"

#include <cmath>

#include <gtest/gtest.h>

#include "InterfaceCore/InterfaceTestSupport.h"
#include "Workspace/Polyline.h"

namespace {

// The cone up = 10 - r over r in [0, 10], 40 rings of 256 vertices under
// the apex; up is z, or y when yUp.
void levelCurvesCone(bool yUp, std::vector<double>& vertices, std::vector<std::uint32_t>& triangles)
{
    // This gives 1 + 40 * 256 = 10241 vertices, with the rings 0.25 apart in both radius and
    // height.
    const int rings = 40, segments = 256;
    const auto add = [&](double r, double angle) {
        const double a = r * std::cos(angle), b = r * std::sin(angle), up = 10 - r;
        // Exchanging the last two coordinates mirrors the cone, so the same triangle indices wind
        // the other way round when y is up.
        if (yUp)
            vertices.insert(vertices.end(), {a, up, b});
        else
            vertices.insert(vertices.end(), {a, b, up});
    };
    // The apex has to be added first: the fan below uses index 0 for it, and the ring indices
    // start at 1.
    add(0, 0);
    for (int k = 1; k <= rings; ++k)
        for (int s = 0; s < segments; ++s)
            add(10.0 * k / rings, 2 * M_PI * s / segments);
    // Rings count from 1, so at(1, 0) is 1 and at(2, 0) is 257. The remainder turns s = 256 back
    // into 0, which joins the last segment to the first; without it the cone would have an open
    // seam.
    const auto at = [&](int k, int s) { return static_cast<std::uint32_t>(1 + (k - 1) * segments + s % segments); };
    for (int s = 0; s < segments; ++s)
        triangles.insert(triangles.end(), {0u, at(1, s), at(1, s + 1)});
    for (int k = 1; k < rings; ++k)
        for (int s = 0; s < segments; ++s)
            triangles.insert(triangles.end(),
                             {at(k, s), at(k + 1, s), at(k + 1, s + 1), at(k, s), at(k + 1, s + 1), at(k, s + 1)});
}

} // namespace

TEST(LevelCurvesTest, StepDepthAndCountRules)
{
    // Both ends count, so 0 to 10 by 2.5 gives 0, 2.5, 5, 7.5 and 10. A step of 3 stops at 9 and
    // gives 4. A zero step or one longer than the range gives 2, and 0.001, which would need 10001
    // sections, is held at 1000.
    const struct {
        double min, max, step;
        int count;
    } counts[] = {
        {0, 10, 2.5, 5}, {10, 0, 2.5, 5}, {0, 10, 0, 2}, {0, 1, 5, 2}, {0, 10, 0.001, 1000}, {0, 10, 3, 4},
    };
    for (const auto& c : counts)
        EXPECT_EQ(LevelCurves::sectionCount(c.min, c.max, c.step), c.count) << c.min << " " << c.max << " " << c.step;
    // Typing 4 sections over 0..10: step 2.5, depth 0.625, and 5 planes shown.
    const double step = LevelCurves::stepForCount(0, 10, 4);
    EXPECT_DOUBLE_EQ(step, 2.5);
    EXPECT_DOUBLE_EQ(LevelCurves::depthForStep(step), 0.625);
    EXPECT_EQ(LevelCurves::sectionCount(0, 10, step), 5);

    // A level a rounding error short of Max still counts.
    EXPECT_EQ(LevelCurves::sectionCount(0.1, 0.3, 0.1), 3);

    // Default levels: a round step and its multiples inside the box (the
    // model box of the aerial grid: -4.881 .. 5.2).
    const struct {
        // The result is 1, 2.5 or 5 times a power of ten, the largest that does not exceed the
        // spacing: 3.7 gives 2.5 and 0.99 falls to 0.5. A spacing of 0 stays 0.
        double spacing, step;
    } steps[] = {{2.52, 2.5}, {1.0, 1.0}, {0.99, 0.5}, {3.7, 2.5}, {7, 5}, {0.0042, 0.0025}, {1234, 1000}, {0, 0}};
    for (const auto& c : steps)
        EXPECT_DOUBLE_EQ(LevelCurves::roundStep(c.spacing), c.step) << c.spacing;
    double first = 0, last = 0;
    LevelCurves::roundLevels(-4.881, 5.2, 1.0, first, last);
    EXPECT_EQ(first, -4.0);
    EXPECT_EQ(last, 5.0);
    // A quarter of the box height is 2.52025, which rounds down to a step of 2.5. The multiples
    // inside the box then run from -2.5 to 5, as -5 lies just below it.
    LevelCurves::roundLevels(-4.881, 5.2, LevelCurves::roundStep(10.081 / 4), first, last);
    EXPECT_EQ(first, -2.5);
    EXPECT_EQ(last, 5.0);
    LevelCurves::roundLevels(0.3, 0.6, 0.1, first, last); // 0.1 * 3 is not 0.3 in binary
    EXPECT_NEAR(first, 0.3, 1e-15);
    EXPECT_NEAR(last, 0.6, 1e-15);
    LevelCurves::roundLevels(1012.2, 1012.4, 1.0, first, last); // no multiple inside: the box
    EXPECT_EQ(first, 1012.2);
    EXPECT_EQ(last, 1012.4);

    // The planes start at Min and rise by Step, Min above Max too.
    LevelCurves::Limits limits{-1, -2, 3, 6, 4, 1};
    // The box spans -1 to 3 and -2 to 6, hence the centre (1, 2), width 4 and height 8. The third
    // plane lies at 4 + 2 * 0.5 = 5, although Max is 1.
    const std::vector<SectionPlane> planes = LevelCurves::track(limits, 0.5, 3, 0.125, 2);
    ASSERT_EQ(planes.size(), 3u);
    EXPECT_EQ(planes[2].centre, Eigen::Vector3d(1, 2, 5));
    EXPECT_EQ(planes[0].width, 4);
    EXPECT_EQ(planes[0].height, 8);
    EXPECT_EQ(planes[0].depth, 0.125);
    // The last argument is the index of the up axis. With 1 the level goes into y, here 4 + 0.5 =
    // 4.5, and the box's second pair of limits applies to z.
    const std::vector<SectionPlane> yUp = LevelCurves::track(limits, 0.5, 2, 0.125, 1);
    EXPECT_EQ(yUp[1].centre, Eigen::Vector3d(1, 4.5, 2));
    EXPECT_EQ(yUp[1].normal, Eigen::Vector3d::UnitY());
    EXPECT_EQ(yUp[1].vAxis, -Eigen::Vector3d::UnitZ());
}

TEST(LevelCurvesTest, AConeGivesClosedCirclesOfRadiusTenLessTheHeight)
{
    InterfaceTest::ensureApplication();
    for (bool yUp : {false, true}) {
        SCOPED_TRACE(yUp ? "Y up" : "Z up");
        std::vector<double> vertices;
        std::vector<std::uint32_t> triangles;
        levelCurvesCone(yUp, vertices, triangles);
        // Planes at 2, 4.5, 7 and 12 (above the apex: no curve).
        const LevelCurves::Limits limits{-11, -11, 11, 11, 2, 12};
        // The heights 2, 4.5, 7 and 9.5 fall exactly on rings 32, 22, 12 and 2, so these planes
        // run along mesh edges and through vertices instead of crossing triangles cleanly. The
        // limits of 11 lie outside the cone's radius of 10, so no circle is cut off at the border.
        const std::vector<SectionPlane> planes = LevelCurves::track(limits, 2.5, 5, 0.6, yUp ? 1 : 2);
        const std::vector<WorkspaceDrawingElementPtr> drawings = LevelCurves::meshCurves(planes, vertices, triangles);
        ASSERT_EQ(drawings.size(), 4u);
        // Curves are named after their height only when z is up; with y up they get numbered
        // names. The flag itself picks the row.
        const char* names[2][4] = {{"Level Curve 2", "Level Curve 4.5", "Level Curve 7", "Level Curve 9.5"},
                                   {"Drawing Element 0", "Drawing Element 1", "Drawing Element 2", "Drawing Element 3"}};
        for (std::size_t i = 0; i < drawings.size(); ++i) {
            SCOPED_TRACE(names[yUp][i]);
            EXPECT_EQ(drawings[i]->getName(), names[yUp][i]);
            ASSERT_EQ(drawings[i]->polylines().size(), 1);
            const Drawing::Polyline::Points& points = drawings[i]->polylines()[0]->points();
            ASSERT_GT(points.size(), 100u);
            // The comparison is exact: the last point must repeat the first, not just come close
            // to it.
            EXPECT_EQ(points.front(), points.back()) << "not closed";
            const double h = 2 + 2.5 * static_cast<double>(i);
            for (const Eigen::Vector3d& p : points) {
                const double up = yUp ? p.y() : p.z();
                const double r = yUp ? std::hypot(p.x(), p.z()) : std::hypot(p.x(), p.y());
                EXPECT_NEAR(up, h, 1e-9);
                // A chord between two of the 256 vertices dips inside the circle by less than 0.01
                // percent of the radius, so half a percent leaves ample room. At height 2 that
                // allows 0.04 on a radius of 8.
                EXPECT_NEAR(r, 10 - h, 0.005 * (10 - h));
            }
        }
    }
}

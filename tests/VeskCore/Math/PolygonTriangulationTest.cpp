// Ear clipping of planar polygons: orientation, counts, covered area and
// the outlines it gives up on.
#include <gtest/gtest.h>

#include "VeskCore/Math/PolygonTriangulation.h"

#include <cmath>

using VeskCore::Point2f;

namespace {

// Half the cross product of two edges, positive for counter-clockwise corners: (0,0), (1,0), (0,1)
// gives 0.5, and swapping two corners gives -0.5.
float triangleArea(const Point2f& a, const Point2f& b, const Point2f& c)
{
    return 0.5f * ((b - a).x() * (c - a).y() - (b - a).y() * (c - a).x());
}

} // namespace

TEST(PolygonTriangulationTest, TrianglesAreCounterClockwiseAndCoverThePolygon)
{
    std::vector<Point2f> hexagon;
    // Steps of 60 degrees around the unit circle, counter-clockwise.
    for (int i = 0; i < 6; ++i)
        hexagon.emplace_back(std::cos(i * 1.0471976f), std::sin(i * 1.0471976f));
    const struct Case {
        const char* what;
        std::vector<Point2f> contour;
        std::size_t triangles;
    } cases[] = {
        {"triangle", {{0, 0}, {1, 0}, {0, 1}}, 1},
        {"clockwise square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 2},
        {"convex hexagon", hexagon, 4},
        {"concave L", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Point2f> result;
        ASSERT_TRUE(VeskCore::triangulatePolygon(c.contour, result));
        // The result is a flat list with three points per triangle. An outline of n corners needs
        // n - 2 triangles, so the six-cornered L yields 4 triangles and 12 points.
        ASSERT_EQ(result.size(), 3 * c.triangles);
        float area = 0.0f;
        for (std::size_t t = 0; t < result.size(); t += 3) {
            const float a = triangleArea(result[t], result[t + 1], result[t + 2]);
            // Holds for the clockwise square too, so output orientation does not follow the input.
            EXPECT_GT(a, 0.0f) << "triangle " << t / 3;
            area += a;
        }
        // Positive pieces must add up to the whole outline, 3 for the L. The outline's own area is
        // signed, hence the absolute value.
        EXPECT_NEAR(area, std::fabs(VeskCore::polygonArea(c.contour)), 1e-5f);
    }
    EXPECT_GT(VeskCore::polygonArea(cases[0].contour), 0.0f);
    EXPECT_LT(VeskCore::polygonArea(cases[1].contour), 0.0f);
}

TEST(PolygonTriangulationTest, GivesUpOnDegenerateAndSelfIntersectingOutlines)
{
    std::vector<Point2f> result;
    EXPECT_FALSE(VeskCore::triangulatePolygon({{0, 0}, {1, 1}}, result));
    // Collinear corners enclose no area, so there is no ear to cut.
    EXPECT_FALSE(VeskCore::triangulatePolygon({{0, 0}, {1, 1}, {2, 2}}, result));
    EXPECT_TRUE(result.empty());

    // A figure eight stalls once its convex lobe is cut; the triangles found
    // until then stay.
    const std::vector<Point2f> eight = {{0, 0}, {2, 2}, {2, 0}, {0, 2}, {-1, 1}};
    EXPECT_FALSE(VeskCore::triangulatePolygon(eight, result));
    // On failure the list may be partly filled, but never with part of a triangle.
    EXPECT_EQ(result.size() % 3, 0u);

    // Points on an edge count as inside the triangle.
    EXPECT_TRUE(VeskCore::isInsideTriangle({0, 0}, {2, 0}, {0, 2}, {1, 0}));
    EXPECT_FALSE(VeskCore::isInsideTriangle({0, 0}, {2, 0}, {0, 2}, {1.5f, 1.5f}));
}

// Lasso outlines as the triangles the polygon tool casts rays through.
#include <gtest/gtest.h>

#include <QPainterPath>

#include "Interface/Tools/PolygonTriangles.h"

namespace {
// Adds the absolute area of every three consecutive points, so the winding of a triangle makes no
// difference. Overlapping triangles would count twice, which makes the sum too large when an
// outline is covered more than once.
double trianglesArea(const std::vector<QPointF>& t)
{
    double area = 0;
    // Written without a subtraction, since size() is unsigned and size() - 2 would wrap round for
    // an empty list.
    for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
        const QPointF a = t[i + 1] - t[i], b = t[i + 2] - t[i];
        area += std::abs(a.x() * b.y() - a.y() * b.x()) / 2;
    }
    return area;
}
} // namespace

TEST(PolygonTriangles_, OutlinesBecomeTrianglesCoveringTheirFilledArea)
{
    struct Case {
        const char* name;
        QPolygonF outline;
        double area;
    };
    const std::vector<Case> cases = {
        {"convex", QPolygonF({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), 100},
        {"concave", QPolygonF({{0, 0}, {10, 0}, {10, 10}, {5, 5}, {0, 10}}), 75},
        // Two loops crossing at (5, 5): each a triangle of area 25.
        {"figure-eight", QPolygonF({{0, 0}, {10, 10}, {10, 0}, {0, 10}}), 50},
        {"off the view", QPolygonF({{-300, 0}, {10, 0}, {10, 10}, {-300, 10}}), 3100},
        {"a line", QPolygonF(QVector<QPointF>{QPointF(0, 0), QPointF(10, 10)}), 0},
        {"nothing", QPolygonF(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto triangles = PolygonTriangles::triangulate(c.outline);
        EXPECT_EQ(triangles.size() % 3, 0u);
        // The 1 + keeps a tolerance of 0.001 when the area is 0.
        EXPECT_NEAR(trianglesArea(triangles), c.area, 1e-3 * (1 + c.area));
    }
}

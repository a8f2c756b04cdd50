/*
 * Tests the 2D convex hull, built in the constructor and read back as row indices of the input and
 * as vertex coordinates. The flag passed with the points asks for a closed outline, which repeats
 * the first vertex at the end of the coordinates. Hand-made point sets fix the exact vertex order,
 * and a random cloud is tested against every hull edge.
 */
#include <gtest/gtest.h>

#include "VeskCore/Math/ConvexHull2D.h"

#include <random>

namespace {

// One point per row in the order listed, so a hull index can be read as a position in the list.
Eigen::MatrixXd rows(std::initializer_list<std::pair<double, double>> ps)
{
    Eigen::MatrixXd m(static_cast<Eigen::Index>(ps.size()), 2);
    Eigen::Index i = 0;
    for (const auto& p : ps) {
        m(i, 0) = p.first;
        m(i, 1) = p.second;
        ++i;
    }
    return m;
}

} // namespace

TEST(ConvexHull2D, VerticesCounterClockwiseEachOnceWithoutInnerOrEdgePoints)
{
    // A square with its centre, an edge midpoint and a repeated corner.
    const Eigen::MatrixXd p = rows({{1, 1}, {0, 0}, {0.5, 0.5}, {1, 0}, {0, 1}, {0.5, 0}, {1, 1}});
    const VeskCore::ConvexHull2D open(p, false);
    // The corners run (0, 0), (1, 0), (1, 1), (0, 1). The corner (1, 1) is in rows 0 and 6 and is
    // reported once, as row 0.
    EXPECT_EQ(open.indices(), (std::vector<Eigen::Index>{1, 3, 0, 4}));
    EXPECT_EQ(open.coordinates().rows(), 4);
    const VeskCore::ConvexHull2D closed(p, true);
    ASSERT_EQ(closed.coordinates().rows(), 5);
    EXPECT_EQ(closed.coordinates().row(4), closed.coordinates().row(0));
    EXPECT_EQ(closed.coordinates().row(2), p.row(0));
}

TEST(ConvexHull2D, RandomCloudIsInsideItsHull)
{
    std::mt19937 rng(7);
    std::normal_distribution<double> n(0.0, 3.0);
    Eigen::MatrixXd p(500, 2);
    for (Eigen::Index i = 0; i < p.rows(); ++i)
        p.row(i) << n(rng), n(rng);
    const VeskCore::ConvexHull2D hull(p, true);
    const Eigen::MatrixXd& c = hull.coordinates();
    // A closed outline of at least a triangle has three vertices plus the repeated first one.
    ASSERT_GE(c.rows(), 4);
    for (Eigen::Index i = 0; i < p.rows(); ++i)
        for (Eigen::Index k = 0; k + 1 < c.rows(); ++k) {
            // For a counter-clockwise outline the cross product of an edge with the vector to a
            // point is positive on the inner side and zero on the edge. The repeated last vertex
            // lets the loop reach the closing edge without wrapping the index.
            const double cross = (c(k + 1, 0) - c(k, 0)) * (p(i, 1) - c(k, 1)) -
                                 (c(k + 1, 1) - c(k, 1)) * (p(i, 0) - c(k, 0));
            ASSERT_GE(cross, -1e-12) << "point " << i << " outside edge " << k;
        }
}

TEST(ConvexHull2D, DegenerateInputs)
{
    // Collinear points: the two ends; coinciding points: one vertex.
    EXPECT_EQ(VeskCore::ConvexHull2D(rows({{0, 0}, {2, 2}, {1, 1}}), false).indices(),
              (std::vector<Eigen::Index>{0, 1}));
    EXPECT_EQ(VeskCore::ConvexHull2D(rows({{3, 3}, {3, 3}, {3, 3}}), false).indices().size(), 1u);
    // Too few points or a wrong shape: no hull.
    EXPECT_TRUE(VeskCore::ConvexHull2D(rows({{0, 0}, {1, 0}}), true).indices().empty());
    // Points are expected in two columns; three columns give no coordinates at all, not even a
    // closing vertex.
    EXPECT_EQ(VeskCore::ConvexHull2D(Eigen::MatrixXd::Zero(5, 3), true).coordinates().rows(), 0);
}

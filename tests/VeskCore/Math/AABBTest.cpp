/*
 * Checks the axis-aligned box: building it from points or corners, growing it, testing points and
 * clipping lines. Most tests start from the default box, the unit cube from 0 to 1, so expected
 * values can be worked out by hand. Clipping returns its result in t0 and t1, positions along
 * origin + t * direction.
 */
#include "VeskCore/Math/AABB.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using VeskCore::AABB;

TEST(AABB, DefaultBox)
{
    const AABB box;
    EXPECT_TRUE(box.getCenter().isApprox(Eigen::Vector3d(0.5, 0.5, 0.5)));
    EXPECT_DOUBLE_EQ(box.getDiagonal(), std::sqrt(3.0));
    EXPECT_DOUBLE_EQ(box.diagonal(), std::sqrt(3.0));
    // Corners without any entries give a diagonal of 0.
    AABB empty{Eigen::VectorXd(), Eigen::VectorXd()};
    EXPECT_EQ(empty.getDiagonal(), 0.0);
}

TEST(AABB, ComputeNeedsThreeRowsAndMoreThanTwoPoints)
{
    Eigen::MatrixXd p(3, 3);
    // Points are columns, while the comma fill goes by rows. The points are (1, 5, 0), (-2, 4, 0)
    // and (0, 3, 9).
    p << 1, -2, 0, 5, 4, 3, 0, 0, 9;
    AABB box;
    box.compute(p);
    EXPECT_EQ(box.min, Eigen::Vector3d(-2, 3, 0));
    EXPECT_EQ(box.max, Eigen::Vector3d(1, 5, 9));

    VeskTest::LogCapture log;
    AABB unchanged;
    // Two points, or points with two coordinates, are refused with a log line and the box keeps
    // its old corners.
    unchanged.compute(p.leftCols(2));
    unchanged.compute(Eigen::MatrixXd(2, 5));
    EXPECT_TRUE(log.contains("Wrong input"));
    EXPECT_EQ(unchanged.min, Eigen::Vector3d(0, 0, 0));
    EXPECT_EQ(unchanged.max, Eigen::Vector3d(1, 1, 1));
}

TEST(AABB, CornersGrowthAndMargins)
{
    AABB box;
    // The corners may come in any order: each axis is sorted by itself, and a flat box, here in z,
    // is allowed.
    box.setCorners(Eigen::Vector3d(1, 5, 2), Eigen::Vector3d(3, 0, 2));
    EXPECT_EQ(box.min, Eigen::Vector3d(1, 0, 2));
    EXPECT_EQ(box.max, Eigen::Vector3d(3, 5, 2));
    Eigen::MatrixXd cols(3, 2);
    cols << 1, 3, 5, 0, 2, 2;
    AABB fromColumns;
    fromColumns.setCorners(cols.col(0), cols.col(1));
    EXPECT_EQ(fromColumns.min, box.min);

    box.addPoint(Eigen::Vector3d(0, 6, 2));
    EXPECT_EQ(box.min, Eigen::Vector3d(0, 0, 2));
    EXPECT_EQ(box.max, Eigen::Vector3d(3, 6, 2));
    AABB other;
    other.setCorners(Eigen::Vector3d(-1, 1, 1), Eigen::Vector3d(1, 1, 3));
    box.merge(other);
    EXPECT_EQ(box.min, Eigen::Vector3d(-1, 0, 1));
    EXPECT_EQ(box.max, Eigen::Vector3d(3, 6, 3));

    AABB e;
    // Each amount is added on both sides, so x goes from 0..1 to -1..2.
    e.enlarge(1, 2, 3);
    EXPECT_EQ(e.min, Eigen::Vector3d(-1, -2, -3));
    EXPECT_EQ(e.max, Eigen::Vector3d(2, 3, 4));

    struct Case {
        double f, length;
    };
    // The factor is held to 0..1 and the size grows by that share around the centre: 0.5 gives
    // 1.5, 2.0 counts as 1, -1.0 as 0, and NaN acts like 1.
    const Case cases[] = {{2.0, 2.0}, {-1.0, 1.0}, {0.5, 1.5}, {std::nan(""), 2.0}};
    for (const Case& c : cases) {
        AABB r;
        r.enlargeRelative(c.f);
        EXPECT_TRUE((r.max - r.min).isApprox(Eigen::Vector3d::Constant(c.length))) << c.f;
        EXPECT_TRUE(r.getCenter().isApprox(Eigen::Vector3d::Constant(0.5))) << c.f;
    }
}

TEST(AABB, ContainsIsStrict)
{
    const AABB box;
    EXPECT_TRUE(box.contains(Eigen::Vector3d(0.5, 0.5, 0.5)));
    // A point exactly on a face is outside.
    EXPECT_FALSE(box.contains(Eigen::Vector3d(1.0, 0.5, 0.5)));
    EXPECT_FALSE(box.contains(Eigen::Vector3d(0.5, 0.0, 0.5)));
    EXPECT_FALSE(box.contains(Eigen::Vector3d(0.5, 0.5, 1.5)));
}

TEST(AABB, LineClipping)
{
    const AABB box;
    double t0 = 0, t1 = 0;
    EXPECT_TRUE(box.intersectLine(Eigen::Vector3d(0, 0.5, 0.5), Eigen::Vector3d(1, 0, 0), t0, t1));
    EXPECT_DOUBLE_EQ(t0, 0.0);
    EXPECT_DOUBLE_EQ(t1, 1.0);
    EXPECT_FALSE(box.intersectLine(Eigen::Vector3d(0, 2, 0.5), Eigen::Vector3d(1, 0, 0), t0, t1));
    EXPECT_EQ(box.intersectRay(Eigen::Vector3d(0, 2, 0.5), Eigen::Vector3d(1, 0, 0), t0, t1), 0);

    // The x-y form ignores z of origin and direction.
    EXPECT_TRUE(box.intersectLineXY(Eigen::Vector3d(-1, 0.5, 50), Eigen::Vector3d(2, 0, 7), t0, t1));
    // x = -1 + 2t reaches 0 at t = 0.5 and 1 at t = 1. The full test below fails because z = 50 +
    // 7t is far above the box there.
    EXPECT_DOUBLE_EQ(t0, 0.5);
    EXPECT_DOUBLE_EQ(t1, 1.0);
    EXPECT_FALSE(box.intersectLine(Eigen::Vector3d(-1, 0.5, 50), Eigen::Vector3d(2, 0, 7), t0, t1));
    Eigen::MatrixXd o(2, 1), d(2, 1);
    o << 0.5, -1;
    d << 0, -1;
    EXPECT_EQ(box.intersectLine2d(o, d, t0, t1), 1);
    // y = -1 - t is 1 at t = -2 and 0 at t = -1. A line also extends behind its origin, and t0 is
    // the smaller value.
    EXPECT_DOUBLE_EQ(t0, -2.0);
    EXPECT_DOUBLE_EQ(t1, -1.0);
    EXPECT_EQ(box.intersectLine2D(o, d, t0, t1), 1);

    // Diagonal through a corner only touches the box.
    EXPECT_TRUE(box.intersectLine(Eigen::Vector3d(2, 0, 0), Eigen::Vector3d(-1, 1, 0), t0, t1));
    // The point is (2 - t, t, 0). x allows t from 1 to 2 and y from 0 to 1, which leaves t = 1.
    // Unlike contains, clipping accepts the boundary, here the face z = 0.
    EXPECT_DOUBLE_EQ(t0, 1.0);
    EXPECT_DOUBLE_EQ(t1, 1.0);
}

/*
 * Checks the numeric and geometric helpers of Math against values worked out by hand, and against
 * the standard library or a plain sort where those give a reference. The tests share no state, so
 * they can run in any order. Point sets are passed as matrices with one point per column, and
 * results come back through reference arguments or return values that are then compared. Exact
 * comparison is used where the arithmetic leaves no rounding, and a tolerance elsewhere.
 */
#include "VeskCore/Math/MathUtils.h"

#include <gtest/gtest.h>

#include "VeskCore/Math/DenseDecompositions.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace VeskCore;

TEST(MathUtils, NormalizationMapsBoxIntoUnitCubeAndBack)
{
    // Eigen's comma input fills row by row, so the columns are the points (0, 0, 0) and (2, 1, 0).
    // The box measures 2 by 1 by 0, and its longest side gives the scale of 2. The shorter sides
    // are centred in a cube of that size: y starts at 0 - (2 - 1) / 2 = -0.5 and z at 0 - (2 - 0)
    // / 2 = -1.
    Eigen::MatrixXd p(3, 2);
    p << 0, 2, 0, 1, 0, 0;
    Eigen::VectorXd offset;
    double scale = -1;
    Math::computeNormalization(p, offset, scale);
    EXPECT_DOUBLE_EQ(scale, 2.0);
    EXPECT_TRUE(offset.isApprox(Eigen::Vector3d(0, -0.5, -1)));

    Eigen::MatrixXd q = p;
    Math::applyNormalization(offset, scale, q);
    Eigen::MatrixXd expected(3, 2);
    // Each coordinate becomes (p - offset) / scale, so y goes from 0 and 1 to 0.5 / 2 = 0.25 and
    // 1.5 / 2 = 0.75, and the flat z lands at 1 / 2 = 0.5.
    expected << 0, 1, 0.25, 0.75, 0.5, 0.5;
    EXPECT_TRUE(q.isApprox(expected));
    Math::undoNormalization(offset, scale, q);
    EXPECT_TRUE(q.isApprox(p));
}

TEST(MathUtils, NormalizationOfEmptyOrCoincidentSetsIsSafe)
{
    Eigen::VectorXd offset;
    double scale = -1;
    // With no columns there is no minimum to take, yet the offset must still get one entry per
    // row. The scale starts at -1 so that a call which leaves it untouched shows up.
    Math::computeNormalization(Eigen::MatrixXd(3, 0), offset, scale);
    EXPECT_EQ(scale, 0.0);
    EXPECT_EQ(offset, Eigen::Vector3d::Zero());

    // All points equal: scale 0, which apply and undo treat as 1.
    Eigen::MatrixXd p = Eigen::MatrixXd::Constant(3, 4, 7.0);
    Math::computeNormalization(p, offset, scale);
    EXPECT_EQ(scale, 0.0);
    Eigen::MatrixXd q = p;
    Math::applyNormalization(offset, scale, q);
    // Dividing by the scale of 0 as it stands would turn 0 / 0 into NaN, which this check catches.
    EXPECT_TRUE(q.allFinite());
    Math::revertNormalization(offset, scale, q);
    EXPECT_TRUE(q.isApprox(p));
}

TEST(MathUtils, CrossAndConditionNumber)
{
    Eigen::VectorXd a(3), b(3);
    a << 1, 0, 0;
    b << 0, 1, 0;
    EXPECT_EQ(Math::cross(a, b), Eigen::Vector3d(0, 0, 1));
    // The entries of the two-element vector are unset, so only the size of the result is compared.
    EXPECT_EQ(Math::cross(a, Eigen::VectorXd(2)).size(), 3); // logged, zero result

    // The condition number is the largest singular value over the smallest, here 4 / 0.5 = 8.
    EXPECT_NEAR(Math::conditionNumber(Eigen::Vector3d(4, 2, 0.5).asDiagonal().toDenseMatrix()), 8.0, 1e-12);
    Eigen::Matrix3d singular = Eigen::Matrix3d::Zero();
    singular(0, 0) = 1;
    // Singular values 1, 0, 0 give 1 / 0, which is infinity, while the zero matrix below gives 0 /
    // 0 and so NaN. Callers have to expect both values.
    EXPECT_TRUE(std::isinf(Math::conditionNumber(singular)));
    EXPECT_TRUE(std::isnan(Math::conditionNumber(Eigen::Matrix3d::Zero())));
}

TEST(MathUtils, Median)
{
    struct Case {
        std::vector<double> v;
        double median;
    };
    // An empty range yields 0. An even count yields the mean of the two middle values, so {4, 1,
    // 3, 2} gives (2 + 3) / 2 = 2.5, and the duplicates in the last case sort to 1, 1, 5, 5, 9, 9
    // with median 5.
    const Case cases[] = {{{}, 0.0}, {{5}, 5}, {{3, 1, 2}, 2}, {{4, 1, 3, 2}, 2.5}, {{1, 1, 9, 9, 5, 5}, 5}};
    for (const Case& c : cases) {
        std::vector<double> v = c.v;
        EXPECT_DOUBLE_EQ(Math::median(v.begin(), v.end()), c.median);
        // A fresh copy is taken because the first call may have reordered the range it was given.
        v = c.v;
        EXPECT_DOUBLE_EQ(VeskCore::median(v), c.median);
    }
    // Against a full sort on random data.
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> u(-10, 10);
    // Lengths 1 to 39 cover odd and even counts, and the fixed seed makes a failure repeatable.
    for (int n = 1; n < 40; ++n) {
        std::vector<double> v(n);
        for (double& x : v)
            x = u(gen);
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        // For n = 4 the middle pair is s[1] and s[2]; for n = 5 the single middle value is s[2].
        const double expected = n % 2 ? s[n / 2] : 0.5 * (s[n / 2 - 1] + s[n / 2]);
        EXPECT_DOUBLE_EQ(Math::median(v.data(), v.data() + n), expected);
    }
}

TEST(MathUtils, FastExponentialsAndAtan2)
{
    EXPECT_NEAR(Math::fasterExp(0.0f), 1.0f, 0.03f);
    // The ratio to the true value is checked rather than the difference, because exp runs from
    // about 5e-5 to 22026 over this range and a fixed absolute tolerance would say nothing at one
    // end.
    for (float p = -10.0f; p <= 10.0f; p += 0.37f) {
        EXPECT_NEAR(Math::fasterExp(p) / std::exp(p), 1.0f, 0.07f) << p;
        EXPECT_NEAR(Math::fastExp(p) / std::exp(p), 1.0f, 1e-3f) << p;
        EXPECT_NEAR(Math::fasterPow2(p) / std::exp2(p), 1.0f, 0.07f) << p;
    }
    // Clamped at -126 before the scale by 2^23.
    EXPECT_EQ(Math::fasterExp(-100.0f), Math::fasterExp(-1000.0f));
    // exp(-100) is about 2^-144, already below the clamp, so both calls above give the same
    // result. It must stay positive instead of wrapping into the sign bit.
    EXPECT_GT(Math::fasterExp(-1000.0f), 0.0f);

    // The expected angle runs from 0 up to 2 pi, unlike std::atan2, which turns negative in the
    // lower half plane. Starting at 0.05 with steps of 0.1 keeps the samples off the jump between
    // 2 pi and 0.
    for (double a = 0.05; a < Math::twoPi(); a += 0.1) {
        const float got = Math::fastAtan2(static_cast<float>(std::sin(a)), static_cast<float>(std::cos(a)));
        EXPECT_NEAR(got, a, 1e-5) << a;
        EXPECT_GE(got, 0.0f);
    }
    // The seams of the octants: the axes and the diagonals, at any length.
    for (int eighth = 0; eighth < 8; ++eighth)
        for (const double length : {1e-20, 1e-3, 1.0, 300.0}) {
            const double a = eighth * Math::pi() / 4;
            // Rounding makes the directions exact: cos(45 degrees) = 0.707 becomes 1, and the tiny
            // remainder of cos(90 degrees) becomes 0. At length 1e-20 the squared coordinates
            // would drop below the smallest normal float, so the result may not depend on them.
            const double x = std::round(std::cos(a)) * length, y = std::round(std::sin(a)) * length;
            EXPECT_NEAR(Math::fastAtan2(static_cast<float>(y), static_cast<float>(x)), a, 1e-5) << eighth << " " << length;
        }
    EXPECT_EQ(Math::fastAtan2(0.0f, 0.0f), 0.0f);
}

TEST(MathUtils, Angles)
{
    EXPECT_DOUBLE_EQ(Math::wrapAngle(-0.5), Math::twoPi() - 0.5);
    // The upper end belongs to the range: a full turn stays 2 pi and does not become 0.
    EXPECT_DOUBLE_EQ(Math::wrapAngle(Math::twoPi()), Math::twoPi());
    EXPECT_NEAR(Math::wrapAngle(5 * Math::twoPi() + 1.0), 1.0, 1e-12);
    // Infinity has no equivalent angle and is passed through, so the call has to end without
    // reducing it step by step.
    EXPECT_TRUE(std::isinf(Math::wrapAngle(std::numeric_limits<double>::infinity())));
    EXPECT_DOUBLE_EQ(Math::degreesToRadians(180.0), Math::pi());
    EXPECT_DOUBLE_EQ(2 * Math::halfPi(), Math::pi());
}

TEST(MathUtils, PointInTriangle)
{
    // Counter-clockwise and clockwise corners; centroid inside both ways.
    const double ccw[6] = {0, 0, 1, 0, 0, 1};
    const double cw[6] = {0, 0, 0, 1, 1, 0};
    for (const double* t : {ccw, cw}) {
        EXPECT_TRUE(Math::isPointInTriangle(t[0], t[1], t[2], t[3], t[4], t[5], 1.0 / 3, 1.0 / 3));
        EXPECT_FALSE(Math::isPointInTriangle(t[0], t[1], t[2], t[3], t[4], t[5], 1.0, 1.0));
    }
    // A point on an edge: inside for counter-clockwise corners only.
    EXPECT_TRUE(Math::isPointInTriangle(0, 0, 1, 0, 0, 1, 0.5, 0.0));
    EXPECT_FALSE(Math::isPointInTriangle(0, 0, 0, 1, 1, 0, 0.5, 0.0));
    Eigen::VectorXd a(2), b(3), c(2);
    a << 0, 0;
    // The third entry of b must be ignored, since only the first two coordinates take part.
    b << 1, 0, 99;
    c << 0, 1;
    EXPECT_TRUE(Math::isPointInTriangle(a, b, c, 0.2, 0.2));
    EXPECT_TRUE(pointInTriangle2D(0, 0, 1, 0, 0, 1, 0.2, 0.2));
}

TEST(MathUtils, SegmentsAndDistances)
{
    Eigen::VectorXd x;
    EXPECT_TRUE(Math::segmentsIntersect(0, 0, 2, 2, 0, 2, 2, 0, x));
    EXPECT_TRUE(x.isApprox(Eigen::Vector2d(1, 1)));
    // The second segment never drops below y = 2.5, while the first ends at y = 1.
    EXPECT_FALSE(Math::segmentsIntersect(0, 0, 1, 1, 0, 3, 3, 2.5));
    EXPECT_FALSE(Math::segmentsIntersect(0, 0, 2, 0, 1, 0, 3, 0)); // collinear overlap

    const Eigen::Vector2d p(0, 0), q(2, 0);
    EXPECT_DOUBLE_EQ(Math::pointSegmentDistance(p, q, 1, 1), 1.0);
    // The foot of the perpendicular falls before p, so the distance is to the end point: sqrt(9 +
    // 16) = 5. The next line does the same beyond q, with (5 - 2, 4) = (3, 4).
    EXPECT_DOUBLE_EQ(Math::pointSegmentDistance(p, q, -3, 4), 5.0);
    EXPECT_DOUBLE_EQ(Math::pointSegmentDistance(p, q, Eigen::Vector2d(5, 4)), 5.0);
    // A segment of zero length has no direction to project on and must fall back to the distance
    // to its point instead of dividing by zero.
    EXPECT_DOUBLE_EQ(Math::pointSegmentDistance(p, p, Eigen::Vector2d(3, 4)), 5.0);

    const Eigen::Vector2d a(0, 0), b(4, 0), c(0, 4);
    EXPECT_TRUE(Math::trianglesOverlap(a, b, c, {1, 1}, {5, 5}, {6, 1})); // a corner inside
    EXPECT_TRUE(Math::trianglesOverlap(a, b, c, {-1, 1}, {5, 1}, {2, -3})); // edges cross only
    EXPECT_FALSE(Math::trianglesOverlap(a, b, c, {10, 10}, {11, 10}, {10, 11}));

    double t = 0;
    // The arguments are three corners, then the ray's origin and direction. From height 5 straight
    // down, the plane z = 0 is reached at t = 5.
    EXPECT_TRUE(Math::rayTriangleIntersection({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.2, 0.2, 5}, {0, 0, -1}, t));
    EXPECT_NEAR(t, 5.0, 1e-12);
    // Pointing upwards, the plane would be met at t = -5, behind the origin, which does not count
    // as a hit.
    EXPECT_FALSE(Math::rayTriangleIntersection({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.2, 0.2, 5}, {0, 0, 1}, t));
    EXPECT_FALSE(Math::rayTriangleIntersection({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 2, 5}, {0, 0, -1}, t));
}

TEST(MathUtils, RemoveNans)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Eigen::MatrixXd m(2, 3);
    // The NaN sits in row 0, column 1, so dropping its column also loses the 5, and dropping its
    // row also loses the 1 and the 3.
    m << 1, nan, 3, 4, 5, 6;
    Eigen::MatrixXd cols = m;
    Math::removeNanColumns(cols);
    Eigen::MatrixXd expected(2, 2);
    expected << 1, 3, 4, 6;
    EXPECT_EQ(cols, expected);
    Eigen::MatrixXd rows = m;
    Math::removeNanRows(rows);
    EXPECT_EQ(rows, m.row(1));
    Eigen::MatrixXd all = Eigen::MatrixXd::Constant(2, 2, nan);
    Math::removeNanColumns(all);
    EXPECT_EQ(all.size(), 0);
    Eigen::VectorXd v(4);
    v << nan, 1, nan, 2;
    Math::removeNans(v);
    EXPECT_EQ(v, Eigen::Vector2d(1, 2));
}

TEST(MathUtils, GaussianDistances)
{
    const Eigen::Vector3f m(1, 2, 3);
    const Eigen::Matrix3f s = Eigen::Vector3f(1, 2, 3).asDiagonal();
    EXPECT_NEAR(Math::bhattacharyyaDistance(m, s, m, s), 0.0f, 1e-6f);
    EXPECT_NEAR(Math::klDivergence(m, s, m, s), 0.0f, 1e-6f);
    // Unit covariances, means 2 apart: B = 4 / 8, KL = 4 / 2.
    const Eigen::Matrix3f id = Eigen::Matrix3f::Identity();
    EXPECT_NEAR(Math::bhattacharyyaDistance(Eigen::Vector3f(0, 0, 0), id, Eigen::Vector3f(2, 0, 0), id), 0.5f, 1e-6f);
    EXPECT_NEAR(Math::klDivergence(Eigen::Vector3f(0, 0, 0), id, Eigen::Vector3f(2, 0, 0), id), 2.0f, 1e-6f);
}

TEST(MathUtils, LeftMultiplyMatrix)
{
    const Eigen::Vector3d v(0.3, -1.2, 2.5);
    const Eigen::Matrix3d r = Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix();
    // The nine entries of r are stacked row by row, the order leftMultiplyMatrix expects so that
    // its product with them equals r * v. Eigen stores matrices by column, so copying r's memory
    // directly would give the transposed order.
    Eigen::Matrix<double, 9, 1> rows;
    for (int i = 0; i < 3; ++i)
        rows.segment<3>(3 * i) = r.row(i).transpose();
    EXPECT_TRUE((Math::leftMultiplyMatrix(v) * rows).isApprox(r * v));
}

TEST(MathUtils, PlaneHelpers)
{
    Eigen::MatrixXd p(3, 3);
    p << 0, 1, 0, 0, 0, 1, 0, 0, 0;
    EXPECT_FALSE(Math::arePointsCollinear(p));
    Eigen::Vector4d plane;
    Math::planeFromPoints(plane, p);
    // The points are (0, 0, 0), (1, 0, 0) and (0, 1, 0). Their order fixes the sign of the normal:
    // (1, 0, 0) x (0, 1, 0) points to +z.
    EXPECT_TRUE(plane.isApprox(Eigen::Vector4d(0, 0, 1, 0)));
    EXPECT_DOUBLE_EQ(Math::signedPlaneDistance(plane, Eigen::Vector3d(1, 1, -3)), -3.0);
    Eigen::MatrixXd line(3, 3);
    line << 0, 1, 2, 0, 1, 2, 0, 1, 2;
    EXPECT_TRUE(Math::arePointsCollinear(line));

    // The normal is used as given, not scaled to unit length, so the last entry is -(2 * 2) = -4.
    EXPECT_EQ(Math::planeFromPointAndNormal({0, 0, 2}, {0, 0, 2}), Eigen::Vector4d(0, 0, 2, -4));
    std::vector<int> idx;
    Eigen::MatrixXd pts(3, 3);
    // The columns are (0, 0, 1), (0, 0, -1) and the origin. The point on the plane counts for
    // neither side, so each call returns one column.
    pts << 0, 0, 0, 0, 0, 0, 1, -1, 0;
    const Eigen::MatrixXd above = Math::projectToPlane(Eigen::Vector4d(0, 0, 1, 0), pts, true, idx);
    ASSERT_EQ(above.cols(), 1);
    EXPECT_EQ(idx, std::vector<int>{0});
    EXPECT_EQ(above, Eigen::Vector3d::Zero());
    EXPECT_EQ(Math::projectToPlane2D(Eigen::Vector4d(0, 0, 1, 0), pts, false, idx).rows(), 2);
    // The list is replaced on each call; the index 0 from the call before is gone.
    EXPECT_EQ(idx, std::vector<int>{1});
}

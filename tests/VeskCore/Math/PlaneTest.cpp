/*
 * Checks plane construction, fitting, projection, segment intersection and the error model used
 * for robust estimation. A plane is four coefficients, the normal followed by the offset d, and
 * points are passed as columns of a matrix. Expected values are mostly worked out by hand on
 * axis-aligned planes, while tilted and noisy ones are tested through properties such as
 * orthogonality and preserved distances. Since a fitted normal may point either way, those tests
 * remove the sign first.
 */
#include "VeskCore/Math/Plane.h"

#include <gtest/gtest.h>

#include "VeskCore/Math/DenseDecompositions.h"

#include <cmath>
#include <random>

using VeskCore::Plane;
using VeskCore::PlaneRansac;

namespace {
// Builds a 3 x n matrix with one point per column in list order, so the indices returned by the
// plane methods refer to the list.
Eigen::MatrixXd columns(std::initializer_list<Eigen::Vector3d> pts)
{
    Eigen::MatrixXd m(3, static_cast<Eigen::Index>(pts.size()));
    Eigen::Index i = 0;
    for (const auto& p : pts)
        m.col(i++) = p;
    return m;
}
} // namespace

TEST(Plane, ThreePointPlaneDistancesAndFlip)
{
    Plane p(columns({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    // The normal is (1,0,0) x (0,1,0) = (0,0,1), so the order of the three points decides its
    // direction.
    EXPECT_TRUE(Eigen::Vector4d(p.getCoefficients()).isApprox(Eigen::Vector4d(0, 0, 1, 0)));
    EXPECT_DOUBLE_EQ(p.signedDistance({0, 0, 5}), 5.0);
    EXPECT_DOUBLE_EQ(p.squaredDistance({0, 0, 5}), 25.0);
    p.flip();
    EXPECT_DOUBLE_EQ(p.signedDistance({0, 0, 5}), -5.0);

    const Plane fromNormal(Eigen::Vector3d(0, 0, 2), Eigen::Vector3d(0, 0, 3));
    // Takes a point, then a normal that is kept at its given length: d = -(2 * 3) = -6.
    EXPECT_EQ(Eigen::Vector4d(fromNormal.getCoefficients()), Eigen::Vector4d(0, 0, 3, -6));
    // The normal times d: 3 * -6 = -18.
    EXPECT_EQ(fromNormal.offsetNormal(), Eigen::Vector3d(0, 0, -18));
    EXPECT_EQ(Plane().getCoefficients(), Eigen::Vector4d::Zero());
}

TEST(Plane, Degeneracy)
{
    EXPECT_TRUE(Plane::isDegenerate(columns({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}})));
    // Coincident points span no plane either, just like collinear ones.
    EXPECT_TRUE(Plane::isDegenerate(columns({{1, 2, 3}, {1, 2, 3}, {1, 2, 3}})));
    EXPECT_FALSE(Plane::isDegenerate(columns({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}})));
}

TEST(Plane, LeastSquaresFitRecoversANoisyPlane)
{
    Plane square;
    square.fit(columns({{0, 0, 2}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}}));
    Eigen::Vector4d c = square.getCoefficients();
    if (c(2) < 0)
        c = -c;
    EXPECT_TRUE(c.isApprox(Eigen::Vector4d(0, 0, 1, -2)));

    // Synthetic plane n . x = 3 with noise 1e-3, fixed seed.
    const Eigen::Vector3d n = Eigen::Vector3d(1, -2, 0.5).normalized();
    const Eigen::Vector3d u = n.unitOrthogonal(), v = n.cross(u);
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> uni(-10, 10);
    std::normal_distribution<double> noise(0, 1e-3);
    Eigen::MatrixXd pts(3, 400);
    // The order in which the three draws of one expression are evaluated is unspecified, so exact
    // points may differ between compilers; the checks below therefore use tolerances.
    for (int i = 0; i < pts.cols(); ++i)
        pts.col(i) = 3 * n + uni(gen) * u + uni(gen) * v + noise(gen) * n;
    Plane fitted;
    fitted.fit(pts);
    Eigen::Vector3d fn = fitted.getNormal();
    double d = fitted.getCoefficients()(3);
    EXPECT_NEAR(fn.norm(), 1.0, 1e-12);
    // Normal and offset must change sign together, or they would describe a different plane. For n
    // . x = 3 the offset is -3.
    if (fn.dot(n) < 0) {
        fn = -fn;
        d = -d;
    }
    EXPECT_LT((fn - n).norm(), 1e-4);
    EXPECT_NEAR(d, -3.0, 1e-3);

    // Equal weights give the unweighted fit.
    Eigen::MatrixXd pw(4, pts.cols());
    pw.topRows(3) = pts;
    // The fourth row carries the weight of each point.
    pw.row(3).setConstant(2.0);
    Plane weighted;
    weighted.fitWeighted(pw);
    EXPECT_NEAR(std::abs(weighted.getNormal().dot(fitted.getNormal())), 1.0, 1e-12);
}

TEST(Plane, ProjectionSidesAndPlaneCoordinates)
{
    const Plane z0(Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(0, 0, 1));
    const Eigen::MatrixXd pts = columns({{0, 0, 1}, {0, 0, -1}, {0, 0, 0}});
    std::vector<int> idx;
    // The true side is that of positive signed distance. The point at z = 1 lands on the origin,
    // and the point already on the plane belongs to neither side.
    const Eigen::MatrixXd above = z0.projectPointsOnSide(pts, true, idx);
    ASSERT_EQ(above.cols(), 1);
    EXPECT_EQ(Eigen::Vector3d(above.col(0)), Eigen::Vector3d(0, 0, 0));
    EXPECT_EQ(idx, std::vector<int>{0});
    z0.projectPointsOnSide(pts, false, idx);
    // The index list is replaced on each call, not appended to.
    EXPECT_EQ(idx, std::vector<int>{1});

    const Eigen::MatrixXd basis = z0.getBasis();
    EXPECT_EQ(Eigen::Vector3d(basis.col(0)), Eigen::Vector3d(1, 0, 0));
    // Pins the sign of the second axis, which fixes the orientation of plane coordinates.
    EXPECT_EQ(Eigen::Vector3d(basis.col(1)), Eigen::Vector3d(0, -1, 0));

    // Tilted plane: the basis is orthonormal and in the plane, and plane
    // coordinates keep distances between projected points.
    const Plane tilted(Eigen::Vector3d(1, 2, 3), Eigen::Vector3d(1, 1, 1).normalized());
    const Eigen::MatrixXd b = tilted.getBasis();
    EXPECT_NEAR(b.col(0).dot(b.col(1)), 0.0, 1e-12);
    EXPECT_NEAR(b.col(0).dot(tilted.getNormal()), 0.0, 1e-12);
    const Eigen::MatrixXd q = columns({{0, 0, 0}, {4, -1, 2}, {-3, 5, 1}});
    const Eigen::MatrixXd proj = tilted.projectPoints(q);
    const Eigen::MatrixXd uv = tilted.toPlaneCoordinates(q);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(tilted.signedDistance(proj.col(i)), 0.0, 1e-12);
        // Stepping to (i + 1) % 3 compares all three pairs of points.
        EXPECT_NEAR((uv.col(i) - uv.col((i + 1) % 3)).norm(), (proj.col(i) - proj.col((i + 1) % 3)).norm(), 1e-12);
    }
    EXPECT_EQ(tilted.planeCoordinates(q), uv);
    const Eigen::MatrixXd side = tilted.toPlaneCoordinatesOnSide(q, true, idx);
    EXPECT_EQ(side.cols(), static_cast<Eigen::Index>(idx.size()));
}

TEST(Plane, SegmentIntersection)
{
    const Plane z1(Eigen::Vector3d(0, 0, 1), Eigen::Vector3d(0, 0, 1));
    auto [inside, t] = z1.intersectSegment({0, 0, 0}, {0, 0, 4});
    EXPECT_TRUE(inside);
    // The second value is the fraction along the segment: z runs from 0 to 4 and meets 1 after a
    // quarter.
    EXPECT_DOUBLE_EQ(t, 0.25);
    std::tie(inside, t) = z1.intersectSegment({0, 0, 0}, {5, 0, 0});
    EXPECT_FALSE(inside);
    // A segment parallel to the plane has no crossing and reports 0.
    EXPECT_EQ(t, 0.0);
    std::tie(inside, t) = z1.intersectSegment({0, 0, -2}, {0, 0, 0});
    EXPECT_FALSE(inside);
    // The line is met at (1 + 2) / 2 = 1.5, past the end point. The fraction is still returned, so
    // callers must test the flag first.
    EXPECT_DOUBLE_EQ(t, 1.5);
}

TEST(Plane, RansacModelErrors)
{
    PlaneRansac model;
    EXPECT_EQ(model.getSampleSize(), 3);
    EXPECT_EQ(model.getMinRefineSize(), 0);
    model.compute(columns({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    Eigen::VectorXd e;
    model.computeErrors(columns({{0, 0, 2}, {3, 3, -1}}), e);
    ASSERT_EQ(e.size(), 2);
    // Errors are squared distances, so the side does not matter: heights 2 and -1 give 4 and 1.
    EXPECT_DOUBLE_EQ(e(0), 4.0);
    EXPECT_DOUBLE_EQ(e(1), 1.0);
    EXPECT_TRUE(model.isDegenerate(columns({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}})));
}

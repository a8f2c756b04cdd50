/*
 * Tests a 2D affine map estimated from three point pairs, its residuals and its degeneracy check.
 * Pairs are stored one per column as source x, y over target x, y; a 6-row form with a weight
 * under each point and two plain coordinate arrays are accepted too. The helper correspondences
 * generates pairs from the known map kTruth, so the estimate can be compared with it directly.
 * Input that does not fit leaves the model or the output as it was.
 */
#include "VeskCore/Math/Affine2D.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include "VeskCore/Math/DenseDecompositions.h"

#include <random>

using VeskCore::Affine2D;

namespace {
// Correspondences of a known affine map (4-row form) for random points.
Eigen::MatrixXd correspondences(const Eigen::Matrix3d& m, int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-100, 100);
    Eigen::MatrixXd c(4, n);
    for (int i = 0; i < n; ++i) {
        const Eigen::Vector3d p(u(gen), u(gen), 1.0);
        // The last row of m is (0, 0, 1) for an affine map, so q has weight 1 and needs no
        // division before it is stored.
        const Eigen::Vector3d q = m * p;
        c.col(i) << p.x(), p.y(), q.x(), q.y();
    }
    return c;
}

const Eigen::Matrix3d kTruth = (Eigen::Matrix3d() << 1.2, -0.3, 15, 0.4, 0.9, -7, 0, 0, 1).finished();
} // namespace

TEST(Affine2D, DefaultIsIdentityAndThreePairsGiveTheMap)
{
    Affine2D a;
    EXPECT_EQ(a.getModel(), Eigen::MatrixXd::Identity(3, 3));
    EXPECT_EQ(a.getSampleSize(), 3);
    EXPECT_EQ(a.getMinRefineSize(), 3);

    const Eigen::MatrixXd c = correspondences(kTruth, 3, 1);
    a.compute(c);
    EXPECT_TRUE(a.getModel().isApprox(kTruth, 1e-12));
    // The last row is compared exactly: it is fixed by the model and must carry no rounding from
    // the solve.
    EXPECT_EQ(a.getModel().row(2), Eigen::RowVector3d(0, 0, 1));

    double src[6], dst[6];
    for (int i = 0; i < 3; ++i) {
        // The arrays interleave coordinates as x0, y0, x1, y1, x2, y2.
        src[2 * i] = c(0, i);
        src[2 * i + 1] = c(1, i);
        dst[2 * i] = c(2, i);
        dst[2 * i + 1] = c(3, i);
    }
    Affine2D b;
    b.computeFromThreePoints(src, dst);
    EXPECT_TRUE(b.getModel().isApprox(kTruth, 1e-12));

    // Homogeneous 6-row form with unit weights.
    Eigen::MatrixXd h(6, 3);
    h << c.topRows(2), Eigen::RowVector3d::Ones(), c.bottomRows(2), Eigen::RowVector3d::Ones();
    Affine2D d;
    d.compute(h);
    EXPECT_TRUE(d.getModel().isApprox(kTruth, 1e-12));
}

TEST(Affine2D, Degeneracy)
{
    Eigen::MatrixXd c(4, 4);
    // Triangle onto triangle, fourth column collinear: not degenerate.
    c << 0, 1, 0, 2, 0, 0, 1, 0, 5, 6, 5, 7, 1, 1, 2, 1;
    Affine2D a;
    EXPECT_FALSE(a.isDegenerate(c));
    Eigen::MatrixXd srcLine = c;
    // The first three sources become (0, 0), (1, 1), (2, 2), while the fourth, (2, 0), stays off
    // that line. The answer is still degenerate, so a good fourth pair does not rescue the first
    // three.
    srcLine.block<2, 3>(0, 0) << 0, 1, 2, 0, 1, 2;
    EXPECT_TRUE(a.isDegenerate(srcLine));
    Eigen::MatrixXd dstLine = c;
    // Targets on a line count as well, though the sources still form a triangle: such a map would
    // flatten the plane.
    dstLine.block<2, 3>(2, 0) << 3, 4, 5, 3, 4, 5;
    EXPECT_TRUE(a.isDegenerate(dstLine));
}

TEST(Affine2D, ResidualsAndErrors)
{
    Affine2D a;
    a.compute(correspondences(kTruth, 3, 2));
    Eigen::MatrixXd c = correspondences(kTruth, 50, 3);
    Eigen::MatrixXd r;
    Eigen::VectorXd e;
    a.computeResiduals(c, r);
    a.computeErrors(c, e);
    ASSERT_EQ(r.rows(), 50);
    ASSERT_EQ(r.cols(), 2);
    ASSERT_EQ(e.size(), 50);
    EXPECT_LT(r.cwiseAbs().maxCoeff(), 1e-9);
    EXPECT_LT(e.cwiseAbs().maxCoeff(), 1e-18);

    // A target moved by (dx, 0): residuals (dx, 0) scaled by -1; the error
    // grows with the square of the offset.
    c(2, 0) += 0.5;
    // Pair 1 is shifted twice as far as pair 0, so its error must be 2^2 = 4 times as large.
    // Checking the ratio leaves the constant factor in the error open.
    c(2, 1) += 1.0;
    a.computeResiduals(c, r);
    a.computeErrors(c, e);
    EXPECT_NEAR(r(0, 0), -0.5, 1e-9);
    EXPECT_NEAR(r(0, 1), 0.0, 1e-9);
    EXPECT_GT(e(0), 0.0);
    EXPECT_NEAR(e(1) / e(0), 4.0, 1e-6);
}

TEST(Affine2D, ShapeErrorsAreReportedAndChangeNothing)
{
    VeskTest::LogCapture log;
    Affine2D a;
    // Four coinciding pairs, then a matrix with five rows: neither may alter the identity.
    a.compute(Eigen::MatrixXd::Ones(4, 4));
    a.compute(Eigen::MatrixXd::Ones(5, 3));
    EXPECT_EQ(a.getModel(), Eigen::MatrixXd::Identity(3, 3));
    // Two columns are too few to judge, and the answer is false, so false alone does not prove
    // that a sample is usable.
    EXPECT_FALSE(a.isDegenerate(Eigen::MatrixXd::Zero(4, 2)));
    Eigen::VectorXd e(2);
    // The values 7 and 8 are markers that show the output is not touched, resized or cleared on
    // refusal.
    e << 7, 8;
    a.computeErrors(Eigen::MatrixXd::Ones(3, 5), e);
    EXPECT_EQ(e, Eigen::Vector2d(7, 8));
    EXPECT_TRUE(log.contains("Invalid input."));
}

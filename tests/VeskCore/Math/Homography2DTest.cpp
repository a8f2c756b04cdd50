/*
 * Runs the plane homography estimator on point pairs generated from a known matrix and compares
 * what comes back with that matrix. A pair is one column: rows 0-1 hold the first image, rows 2-3
 * the second, and a six-row form adds a homogeneous 1 to each point. The linear, exact and refined
 * estimates are compared with the entry (2, 2) at 1, because a homography is fixed only up to
 * scale. Random data come from a seeded generator passed by reference, so adding or reordering
 * draws changes the later points of the same test.
 */
#include "VeskCore/Math/Homography2D.h"

#include "support/LogCapture.h"
#include "EstimationScenes.h"

#include <gtest/gtest.h>

using VeskCore::Homography2D;

namespace {

// The comma initialiser fills row by row, so the last row is (2e-4, -1e-4, 1). Over a 640 x 480
// image the third coordinate stays between 1 - 0.048 = 0.952 and 1 + 0.128 = 1.128, which keeps
// the perspective division far from zero.
Eigen::Matrix3d trueH()
{
    Eigen::Matrix3d H;
    H << 1.1, 0.05, 12.0, -0.08, 0.95, -7.0, 2e-4, -1e-4, 1.0;
    return H;
}

// Noise is added after the perspective division and to the second image alone, so it is measured
// in pixels there while the first image stays exact. With noise 0 the pairs fit H up to rounding.
Eigen::MatrixXd correspondences(const Eigen::Matrix3d& H, int n, double noise, VeskTest::SyntheticRandom& draw)
{
    Eigen::MatrixXd data(4, n);
    for (int i = 0; i < n; ++i) {
        const Eigen::Vector3d p(draw.uniform(0, 640), draw.uniform(0, 480), 1.0);
        const Eigen::Vector3d q = H * p;
        data.col(i) << p(0), p(1), q(0) / q(2) + draw.gaussian(noise), q(1) / q(2) + draw.gaussian(noise);
    }
    return data;
}

} // namespace

TEST(Homography2D, ExactOnMinimalNoiselessSamples)
{
    VeskTest::SyntheticRandom draw(1);
    const Eigen::Matrix3d H = trueH();
    Eigen::MatrixXd data(4, 4);
    // Row-wise values: the x coordinates, the y coordinates, then two rows of zeros that the loop
    // overwrites. The points are (10, 20), (600, 40), (580, 450) and (30, 470), near the image
    // corners with no three on a line.
    data << 10, 600, 580, 30, 20, 40, 450, 470, 0, 0, 0, 0, 0, 0, 0, 0;
    for (int i = 0; i < 4; ++i) {
        const Eigen::Vector3d q = H * Eigen::Vector3d(data(0, i), data(1, i), 1);
        data(2, i) = q(0) / q(2);
        data(3, i) = q(1) / q(2);
    }
    // The same four pairs in homogeneous form, with ones in rows 2 and 5; compute must give the
    // same H for either layout.
    Eigen::MatrixXd six(6, 4);
    six << data.topRows(2), Eigen::RowVector4d::Ones(), data.bottomRows(2), Eigen::RowVector4d::Ones();

    Homography2D a, b, c;
    ASSERT_FALSE(a.isDegenerate(data));
    a.compute(data);
    b.computeExact(data);
    c.compute(six);
    for (const Eigen::MatrixXd& est : {a.getMatrix(), b.getMatrix(), c.getMatrix(), Homography2D::computeHomography(data)}) {
        // An exact comparison: the estimates must already be scaled, which lets the next check
        // subtract H without dividing first.
        EXPECT_EQ(est(2, 2), 1.0);
        EXPECT_LT((est - H).norm(), 1e-8 * H.norm()) << est;
    }
    Eigen::VectorXd e;
    a.computeErrors(data, e);
    ASSERT_EQ(e.size(), 4);
    EXPECT_LT(e.cwiseAbs().maxCoeff(), 1e-12);
    Homography2D::computeSymmetricTransferErrors(a.getMatrix(), data, e);
    EXPECT_LT(e.maxCoeff(), 1e-12);

    Eigen::MatrixXd T1, T2;
    a.compute(data, T1, T2);
    EXPECT_EQ(T1.rows(), 3);
    // Moving and scaling the first image changes T1 only.
    Eigen::MatrixXd moved = data;
    // Maps p to 3p + (50, -20), so (10, 20) becomes (80, 40).
    moved.topRows(2) = (moved.topRows(2) * 3.0).colwise() + Eigen::Vector2d(50, -20);
    Eigen::MatrixXd U1, U2;
    Homography2D m;
    m.compute(moved, U1, U2);
    EXPECT_LT((U2 - T2).norm(), 1e-12);
    // The normalising transform has to cancel the shift and the scale: both versions of the first
    // image must land on the same normalised points.
    EXPECT_LT((U1 * moved.topRows(2).colwise().homogeneous() - T1 * data.topRows(2).colwise().homogeneous()).norm(), 1e-9);
}

TEST(Homography2D, FreshModelAndErrorMeasures)
{
    Homography2D fresh;
    EXPECT_TRUE(fresh.getMatrix().isIdentity(0.0));
    Eigen::MatrixXd same(4, 3);
    same << 1, 5, 9, 2, 6, 8, 1, 5, 9, 2, 6, 8;
    // Starts with 17 entries to show that computeErrors resizes its output to one entry per
    // column, here 3.
    Eigen::VectorXd e(17);
    fresh.computeErrors(same, e);
    ASSERT_EQ(e.size(), 3);
    EXPECT_TRUE(e.isZero(0.0));

    // A point 3 px off under the identity: transfer error 9 each way.
    Eigen::MatrixXd off(4, 1);
    off << 10, 10, 13, 10;
    Homography2D::computeSymmetricTransferErrors(fresh.getMatrix(), off, e);
    EXPECT_NEAR(e(0), 18.0, 1e-12);
    // A positive value is enough here, since the 18 above belongs to the symmetric measure and not
    // to this one.
    fresh.computeErrors(off, e);
    EXPECT_GT(e(0), 0.0);

    VeskTest::LogCapture log;
    // Five rows match neither the four-row nor the six-row layout. The call must log, size the
    // output to the two columns and mark the errors as NaN, so old values cannot pass for a
    // result.
    fresh.computeErrors(Eigen::MatrixXd::Zero(5, 2), e);
    EXPECT_TRUE(log.contains("Invalid input."));
    ASSERT_EQ(e.size(), 2);
    EXPECT_TRUE(std::isnan(e(0)));

    EXPECT_EQ(Homography2D::getSampleSize(), 4);
    EXPECT_EQ(Homography2D::getMinRefineSize(), 9);
}

TEST(Homography2D, DegenerateSamples)
{
    Eigen::MatrixXd square(4, 4);
    // Corners in order (0,0), (1,0), (1,1), (0,1), the same in both images.
    square << 0, 1, 1, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0, 0, 1, 1;
    Homography2D h;
    EXPECT_FALSE(h.isDegenerate(square));
    for (int image = 0; image < 2; ++image) {
        Eigen::MatrixXd bad = square;
        // 2 * image selects rows 0-1 or rows 2-3, so the collinear triple sits in one image while
        // the other keeps the square. Checking a single image would fail one of the two passes.
        bad.block(2 * image, 0, 2, 3) << 0, 1, 2, 0, 1, 2; // (0,0), (1,1), (2,2)
        EXPECT_TRUE(h.isDegenerate(bad)) << image;
    }
    // Coinciding points give no estimate: H stays as it was.
    Eigen::MatrixXd same = square;
    same.topRows(2).setConstant(3.0);
    h.compute(same);
    h.computeExact(same);
    EXPECT_TRUE(h.getMatrix().isIdentity(0.0));
}

TEST(Homography2D, RefinementOnNoisyData)
{
    VeskTest::SyntheticRandom draw(5);
    const Eigen::Matrix3d H = trueH();
    const Eigen::MatrixXd data = correspondences(H, 300, 0.5, draw);

    Homography2D linear;
    linear.compute(data);
    Homography2D refined;
    refined.refine(data);
    Eigen::VectorXd eLin, eRef;
    linear.computeErrors(data, eLin);
    refined.computeErrors(data, eRef);
    // Refinement may not raise the summed error of the linear estimate; the factor leaves room for
    // rounding.
    EXPECT_LE(eRef.sum(), eLin.sum() * (1 + 1e-9));

    // Transfer of a grid of points agrees with the truth to a fraction of a pixel.
    const Eigen::MatrixXd Hr = refined.getMatrix() / refined.getMatrix()(2, 2);
    for (double x = 0; x <= 640; x += 160)
        for (double y = 0; y <= 480; y += 120) {
            const Eigen::Vector3d a = H * Eigen::Vector3d(x, y, 1), b = Hr * Eigen::Vector3d(x, y, 1);
            EXPECT_LT((a.hnormalized() - b.hnormalized()).norm(), 0.5);
        }

    // Fewer than nine columns: unchanged; otherwise it starts from the data.
    Homography2D keep;
    keep.refine(data.leftCols(8));
    EXPECT_TRUE(keep.getMatrix().isIdentity(0.0));
    Homography2D other;
    // Gives the object an estimate of the inverse mapping first. If refine used the stored matrix
    // as its starting point, it would begin far from the solution and could end elsewhere.
    other.compute(correspondences(trueH().inverse(), 10, 0.0, draw));
    other.refine(data);
    EXPECT_LT((other.getMatrix() / other.getMatrix()(2, 2) - Hr).norm(), 1e-6 * Hr.norm());
}

// On many noisy points the linear estimate is the least-squares null vector
// of the normalised three-rows-per-point system, as its SVD gives it.
TEST(Homography2D, LinearEstimateIsTheLeastSquaresNullVector)
{
    VeskTest::SyntheticRandom draw(6);
    for (const double noise : {0.5, 20.0}) {
        for (const int n : {9, 200}) {
            const Eigen::MatrixXd data = correspondences(trueH(), n, noise, draw);
            Homography2D h;
            Eigen::MatrixXd T1, T2;
            h.compute(data, T1, T2);
            ASSERT_EQ(T1.rows(), 3);
            // Unknowns are the nine entries of H, row by row. Each point adds the three rows of q
            // x (Hp) = 0 with q(2) = 1. The third row equals -q(0) times the first minus q(1)
            // times the second, yet it still weights the squared sum, so dropping it would change
            // the estimate on noisy data.
            Eigen::MatrixXd A = Eigen::MatrixXd::Zero(3 * n, 9);
            for (int i = 0; i < n; ++i) {
                const Eigen::Vector3d p = T1 * data.block<2, 1>(0, i).homogeneous();
                const Eigen::Vector3d q = T2 * data.block<2, 1>(2, i).homogeneous();
                A.block<1, 3>(3 * i, 3) = -p.transpose();
                A.block<1, 3>(3 * i, 6) = q(1) * p.transpose();
                A.block<1, 3>(3 * i + 1, 0) = p.transpose();
                A.block<1, 3>(3 * i + 1, 6) = -q(0) * p.transpose();
                A.block<1, 3>(3 * i + 2, 0) = -q(1) * p.transpose();
                A.block<1, 3>(3 * i + 2, 3) = q(0) * p.transpose();
            }
            const Eigen::JacobiSVD<Eigen::MatrixXd> svd(A, Eigen::ComputeFullV);
            // Eigen sorts singular values in decreasing order, so column 8 is the unit vector with
            // the smallest |Ax|.
            const Eigen::VectorXd x = svd.matrixV().col(8);
            Eigen::Matrix3d X;
            X << x(0), x(1), x(2), x(3), x(4), x(5), x(6), x(7), x(8);
            // X maps T1 p to T2 q, hence H = T2^-1 X T1. Dividing by (2, 2) afterwards removes the
            // arbitrary scale and sign of the singular vector.
            Eigen::Matrix3d expected = Eigen::Matrix3d(T2).inverse() * X * Eigen::Matrix3d(T1);
            expected /= expected(2, 2);
            EXPECT_LT((h.getMatrix() - expected).norm(), 1e-8 * expected.norm()) << n << " points at " << noise << " px";
        }
    }
}

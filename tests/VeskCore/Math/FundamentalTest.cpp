/*
 * Checks the linear and the refined estimate of the fundamental matrix against truths computed
 * independently of the estimator. Exact scenes, including motions with sparse matrices, must give
 * the true matrix up to sign; noisy ones are compared with a plain SVD solution and with the
 * expected Sampson error. The remaining tests cover inputs that must leave the identity of a fresh
 * object in place, and the error formula worked out by hand.
 */
#include "VeskCore/Math/Fundamental.h"

#include "support/LogCapture.h"
#include "EstimationScenes.h"

#include <gtest/gtest.h>

using VeskCore::Fundamental;

TEST(Fundamental, ExactCorrespondencesGiveTheTrueMatrix)
{
    VeskTest::SyntheticRandom draw(21);
    for (int n : {8, 30}) {
        const auto scene = EstimationTest::makeTwoViewScene(draw, n, 0.0);
        // ref never sees compute, so refine has to reach the solution from a fresh object by
        // itself.
        Fundamental lin, ref;
        EXPECT_TRUE(lin.getMatrix().isIdentity(0.0));
        lin.compute(scene.data);
        ref.refine(scene.data);
        for (const Eigen::MatrixXd& F : {lin.getMatrix(), ref.getMatrix(), Fundamental::computeMatrix(scene.data)}) {
            EXPECT_NEAR(F.norm(), 1.0, 1e-12);
            EXPECT_NEAR(F.determinant(), 0.0, 1e-12);
            EXPECT_LT(EstimationTest::upToSign(F, scene.F), 1e-6) << n;
        }
        // Starts with a wrong size on purpose: computeErrors must resize it to one entry per
        // correspondence.
        Eigen::VectorXd e(3);
        lin.computeErrors(scene.data, e);
        ASSERT_EQ(e.size(), n);
        EXPECT_LT(e.maxCoeff(), 1e-12);
    }
}

// Motions whose matrices have many zero entries (a rectified pair, forward
// motion, a turn about the vertical): the null vector of the normal matrix
// must still be found on exact correspondences, from the fewest points that
// take that path up to many.
TEST(Fundamental, ExactCorrespondencesOfStructuredMotions)
{
    Eigen::Matrix3d K;
    K << 800, 0, 320, 0, 800, 240, 0, 0, 1;
    const auto cross = [](const Eigen::Vector3d& t) {
        Eigen::Matrix3d m;
        m << 0, -t.z(), t.y(), t.z(), 0, -t.x(), -t.y(), t.x(), 0;
        return m;
    };
    struct Motion {
        const char* name;
        Eigen::Matrix3d R;
        Eigen::Vector3d t;
    };
    const Motion motions[] = {
        {"rectified", Eigen::Matrix3d::Identity(), Eigen::Vector3d(1, 0, 0)},
        {"forward", Eigen::Matrix3d::Identity(), Eigen::Vector3d(0, 0, 1)},
        {"turn", Eigen::AngleAxisd(0.2, Eigen::Vector3d::UnitY()).toRotationMatrix(), Eigen::Vector3d(-1, 0, 0.1)},
    };
    VeskTest::SyntheticRandom draw(24);
    for (const Motion& m : motions) {
        // F = K^-T [t]x R K^-1. For the rectified pair just F(1,2) = -1/800 and F(2,1) = 1/800
        // remain, which says that both points share the same row; after scaling they are about
        // -0.707 and 0.707.
        Eigen::Matrix3d truth = K.transpose().inverse() * cross(m.t) * m.R * K.inverse();
        truth /= truth.norm();
        for (int n : {9, 50}) {
            Eigen::MatrixXd data(4, n);
            for (int i = 0; i < n; ++i) {
                // Depths of 6 to 12 keep the points in front of the second camera for each motion;
                // the turn lowers the smallest depth to about 5.6.
                const Eigen::Vector3d X(draw.uniform(-2, 2), draw.uniform(-1.5, 1.5), draw.uniform(6, 12));
                data.block<2, 1>(0, i) = (K * X).hnormalized();
                data.block<2, 1>(2, i) = (K * (m.R * X + m.t)).hnormalized();
            }
            Fundamental lin, ref;
            lin.compute(data);
            ref.refine(data);
            EXPECT_LT(EstimationTest::upToSign(lin.getMatrix(), truth), 1e-6) << m.name << " " << n;
            EXPECT_LT(EstimationTest::upToSign(ref.getMatrix(), truth), 1e-6) << m.name << " " << n;
        }
    }
}

// On noisy correspondences the linear estimate is the least-squares null
// vector of the normalised system (as its SVD gives it) made rank 2, also
// where the noise leaves the two smallest singular values close.
TEST(Fundamental, LinearEstimateIsTheLeastSquaresNullVector)
{
    VeskTest::SyntheticRandom draw(25);
    const struct {
        int n;
        double noise;
    } cases[] = {{200, 0.5}, {12, 5.0}, {9, 20.0}, {30, 40.0}};
    for (const auto& c : cases) {
        const auto scene = EstimationTest::makeTwoViewScene(draw, c.n, c.noise);
        Eigen::MatrixXd F, T1, T2;
        // Returns the normalising transforms along with F, so that the reference below solves the
        // very same system.
        Fundamental::compute(scene.data, F, T1, T2);
        // Stops the test if no transform was delivered, before T1 enters the products below.
        ASSERT_EQ(T1.rows(), 3);
        Eigen::MatrixXd A(c.n, 9);
        for (int i = 0; i < c.n; ++i) {
            const Eigen::Vector3d p = T1 * scene.data.block<2, 1>(0, i).homogeneous();
            const Eigen::Vector3d q = T2 * scene.data.block<2, 1>(2, i).homogeneous();
            // Row i holds the coefficients of q^T M p = 0 with M read row by row: M(1,2) has the
            // factor q(1) * p(2) and sits in column 3 * 1 + 2 = 5. The filling of M from f relies
            // on this order.
            for (int j = 0; j < 3; ++j)
                A.block<1, 3>(i, 3 * j) = q(j) * p.transpose();
        }
        const Eigen::JacobiSVD<Eigen::MatrixXd> svd(A, Eigen::ComputeFullV);
        const Eigen::VectorXd f = svd.matrixV().col(8);
        Eigen::Matrix3d M;
        M << f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7), f(8);
        const Eigen::JacobiSVD<Eigen::Matrix3d> rank2(M, Eigen::ComputeFullU | Eigen::ComputeFullV);
        Eigen::Vector3d sigma = rank2.singularValues();
        // Dropping the smallest singular value gives the nearest rank 2 matrix in the Frobenius
        // norm. It has to happen in normalised coordinates, before T1 and T2 are undone, because
        // the nearest matrix in pixel coordinates is a different one.
        sigma(2) = 0.0;
        Eigen::Matrix3d expected = Eigen::Matrix3d(T2).transpose() * rank2.matrixU() * sigma.asDiagonal() *
                                   rank2.matrixV().transpose() * Eigen::Matrix3d(T1);
        expected /= expected.norm();
        EXPECT_LT(EstimationTest::upToSign(F, expected), 1e-8) << c.n << " points at " << c.noise << " px";
    }
}

TEST(Fundamental, MeanSampsonErrorMatchesTheNoiseVariance)
{
    VeskTest::SyntheticRandom draw(22);
    const double sigma = 0.5;
    const auto scene = EstimationTest::makeTwoViewScene(draw, 600, sigma);
    Fundamental f;
    f.refine(scene.data);
    Eigen::VectorXd e;
    f.computeErrors(scene.data, e);
    // To first order the Sampson error divides the squared residual by its squared gradient, so
    // noise of sigma in each coordinate gives a mean of sigma^2, here 0.25 within 0.05. Over 600
    // points the mean scatters by about 0.014, which leaves the tolerance some room.
    EXPECT_NEAR(e.mean(), sigma * sigma, 0.2 * sigma * sigma);

    Fundamental lin;
    lin.compute(scene.data);
    Eigen::VectorXd eLin;
    lin.computeErrors(scene.data, eLin);
    // The factor leaves room for rounding when both estimates are equally good.
    EXPECT_LE(e.sum(), eLin.sum() * (1 + 1e-9)) << "refinement does not make it worse";
    EXPECT_LT(EstimationTest::upToSign(f.getMatrix(), scene.F), 0.05);
}

TEST(Fundamental, DegenerateAndTooSmallInputs)
{
    VeskTest::SyntheticRandom draw(23);
    const auto scene = EstimationTest::makeTwoViewScene(draw, 8, 0.0);
    Fundamental f;
    EXPECT_FALSE(f.isDegenerate(scene.data));

    Eigen::MatrixXd same = scene.data;
    // Collapsing the points of one image is enough to make the set degenerate; those of the other
    // stay distinct.
    same.topRows(2).colwise() = Eigen::Vector2d(100, 200);
    EXPECT_TRUE(f.isDegenerate(same));
    // Coinciding points give no estimate: F stays as it was, no NaN.
    f.compute(same);
    EXPECT_TRUE(f.getMatrix().isIdentity(0.0));

    Eigen::MatrixXd line = scene.data;
    for (int i = 0; i < 8; ++i)
        line.block<2, 1>(2, i) = Eigen::Vector2d(10.0 * i, 5.0 * i);
    EXPECT_FALSE(f.isDegenerate(line)) << "collinear but distinct";

    VeskTest::LogCapture log;
    f.refine(scene.data.leftCols(7));
    EXPECT_TRUE(f.getMatrix().isIdentity(0.0));
    f.compute(scene.data.leftCols(7));
    EXPECT_TRUE(log.contains("Invalid input."));
    EXPECT_TRUE(f.getMatrix().isIdentity(0.0));
    // Drops the messages of the calls above, so that the next check can be met by the five-row
    // input alone.
    log.clear();
    f.compute(Eigen::MatrixXd::Ones(5, 10));
    EXPECT_TRUE(log.contains("Invalid input."));
}

TEST(Fundamental, ErrorsUnderTheIdentity)
{
    // (q . p)^2 / (p0^2 + p1^2 + q0^2 + q1^2) with homogeneous coordinates.
    Eigen::MatrixXd d(6, 2);
    // Filled row by row, so each column is one pair. Column 0 has p = (1, 2, 1), q = (3, -1, 2)
    // and the error 3^2 / (1 + 4 + 9 + 1) = 0.6; column 1 gives 0.5^2 / (4 + 1 + 1 + 4) = 0.025.
    // Third coordinates other than 1 show that the points are used as given, without dividing by
    // them.
    d << 1, 2, 2, -1, 1, 0.5, 3, 1, -1, 2, 2, 1;
    Fundamental f;
    Eigen::VectorXd e;
    f.computeErrors(d, e);
    for (int i = 0; i < 2; ++i) {
        const Eigen::Vector3d p = d.block<3, 1>(0, i), q = d.block<3, 1>(3, i);
        const double expected = std::pow(q.dot(p), 2) / (p(0) * p(0) + p(1) * p(1) + q(0) * q(0) + q(1) * q(1));
        EXPECT_NEAR(e(i), expected, 1e-12);
    }
    Eigen::MatrixXd pts = Eigen::MatrixXd::Ones(3, 2);
    Eigen::Matrix3d T = 2.0 * Eigen::Matrix3d::Identity();
    Fundamental::transformPoints(T, pts);
    EXPECT_TRUE(pts.isApprox(2.0 * Eigen::MatrixXd::Ones(3, 2)));
}

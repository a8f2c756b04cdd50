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
        Fundamental lin, ref;
        EXPECT_TRUE(lin.getMatrix().isIdentity(0.0));
        lin.compute(scene.data);
        ref.refine(scene.data);
        for (const Eigen::MatrixXd& F : {lin.getMatrix(), ref.getMatrix(), Fundamental::computeMatrix(scene.data)}) {
            EXPECT_NEAR(F.norm(), 1.0, 1e-12);
            EXPECT_NEAR(F.determinant(), 0.0, 1e-12);
            EXPECT_LT(EstimationTest::upToSign(F, scene.F), 1e-6) << n;
        }
        Eigen::VectorXd e(3);
        lin.computeErrors(scene.data, e);
        ASSERT_EQ(e.size(), n);
        EXPECT_LT(e.maxCoeff(), 1e-12);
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
    EXPECT_NEAR(e.mean(), sigma * sigma, 0.2 * sigma * sigma);

    Fundamental lin;
    lin.compute(scene.data);
    Eigen::VectorXd eLin;
    lin.computeErrors(scene.data, eLin);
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
    log.clear();
    f.compute(Eigen::MatrixXd::Ones(5, 10));
    EXPECT_TRUE(log.contains("Invalid input."));
}

TEST(Fundamental, ErrorsUnderTheIdentity)
{
    // (q . p)^2 / (p0^2 + p1^2 + q0^2 + q1^2) with homogeneous coordinates.
    Eigen::MatrixXd d(6, 2);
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

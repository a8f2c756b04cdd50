/*
 * Checks how Resection finds a camera matrix from data of five rows, a space point above its
 * pixel, one column per correspondence. Scenes with a known camera are drawn from fixed seeds;
 * compute() fits the matrix, refine() continues from the stored one, and the result is held
 * against the truth directly or through its K and R. The last test covers degenerate samples,
 * short inputs and data of the wrong height, watching the log for reports.
 */
#include "VeskCore/Math/Resection.h"

#include "VeskCore/Math/CvUtils.h"

#include "support/LogCapture.h"
#include "EstimationScenes.h"

#include <gtest/gtest.h>

using VeskCore::Resection;

namespace {

void decompose(const Eigen::MatrixXd& P, Eigen::MatrixXd& K, Eigen::MatrixXd& R)
{
    Eigen::VectorXd t;
    VeskCore::CvUtils::decomposeProjectionMatrix(P, K, R, t);
}

} // namespace

TEST(Resection, ExactCorrespondencesGiveTheCamera)
{
    VeskTest::SyntheticRandom draw(41);
    // Six points give 12 equations for the 11 unknowns of a camera, so 6 is the smallest count
    // that determines it.
    for (int n : {6, 40}) {
        const auto s = EstimationTest::makePoseScene(draw, n, 0.0);
        Resection r;
        EXPECT_TRUE(r.getProjectionMatrix().isZero(0.0));
        EXPECT_FALSE(r.isDegenerate(s.data.leftCols(6)));
        r.compute(s.data);
        // A unit third row fixes the scale but leaves the sign open, hence upToSign in the next
        // comparison.
        EXPECT_NEAR(r.getProjectionMatrix().row(2).head(3).norm(), 1.0, 1e-12);
        EXPECT_LT(EstimationTest::upToSign(r.getProjectionMatrix(), EstimationTest::normalisedCamera(s.P)), 1e-6) << n;
        Eigen::VectorXd e;
        r.computeErrors(s.data, e);
        EXPECT_LT(e.maxCoeff(), 1e-12);
    }
}

TEST(Resection, RecoversRotationAndFocalAtHalfAPixel)
{
    VeskTest::SyntheticRandom draw(42);
    const auto s = EstimationTest::makePoseScene(draw, 300, 0.5);
    Resection r;
    r.compute(s.data);
    r.refine(s.data);
    Eigen::MatrixXd K, R;
    decompose(r.getProjectionMatrix(), K, R);
    EXPECT_LT(VeskTest::rotationErrorDegrees(R, s.R), 0.1);
    EXPECT_LT(std::abs(K(0, 0) / s.K(0, 0) - 1.0), 1e-3);
    EXPECT_NEAR(K(0, 0), K(1, 1), 1e-9 * K(0, 0)) << "one focal length";
    EXPECT_NEAR(K(0, 1), 0.0, 1e-9) << "no skew";
    Eigen::VectorXd e;
    r.computeErrors(s.data, e);
    // Errors are squared distances: a variance of 0.5^2 = 0.25 in each of two coordinates gives a
    // mean near 0.5.
    EXPECT_NEAR(e.mean(), 2 * 0.25, 0.1);
}

TEST(Resection, RefinementStartsFromOneFocalLength)
{
    VeskTest::SyntheticRandom draw(43);
    auto s = EstimationTest::makePoseScene(draw, 30, 0.0);
    Resection r;
    r.compute(s.data);
    r.refine(s.data);
    EXPECT_LT(EstimationTest::upToSign(EstimationTest::normalisedCamera(r.getProjectionMatrix()), EstimationTest::normalisedCamera(s.P)),
              1e-6);

    // A camera with two focal lengths: the result has one and no skew.
    s.K(1, 1) = 900.0;
    Eigen::MatrixXd Rt(3, 4);
    Rt << s.R, s.t;
    // s.P was made with the old K, so the matrix is built anew and the pixels are projected again.
    const Eigen::MatrixXd P = s.K * Rt;
    for (int i = 0; i < s.data.cols(); ++i)
        s.data.block<2, 1>(3, i) = EstimationTest::project(P, s.data.block<3, 1>(0, i));
    Resection two;
    two.compute(s.data);
    two.refine(s.data);
    Eigen::MatrixXd K, R;
    decompose(two.getProjectionMatrix(), K, R);
    EXPECT_NEAR(K(0, 0), K(1, 1), 1e-9 * K(0, 0));
    EXPECT_NEAR(K(0, 1), 0.0, 1e-9);
}

TEST(Resection, DegenerateSamplesAndShortInputs)
{
    VeskTest::SyntheticRandom draw(44);
    auto s = EstimationTest::makePoseScene(draw, 10, 0.0);
    Resection r;
    Eigen::MatrixXd plane = s.data.leftCols(6);
    // All six points now satisfy Z = 0.5 X - 0.25 Y + 3, hence lie in one plane; the pixels stay.
    plane.row(2) = 0.5 * plane.row(0) - 0.25 * plane.row(1) + Eigen::RowVectorXd::Constant(6, 3.0);
    EXPECT_TRUE(r.isDegenerate(plane));
    Eigen::MatrixXd line = s.data.leftCols(6);
    for (int i = 0; i < 6; ++i)
        line.block<3, 1>(0, i) = Eigen::Vector3d(1, 2, 3) * i;
    EXPECT_TRUE(r.isDegenerate(line));

    VeskTest::LogCapture log;
    r.compute(s.data.leftCols(5));
    EXPECT_TRUE(log.contains("Invalid input."));
    EXPECT_FALSE(r.getProjectionMatrix().isZero(0.0)) << "a matrix is still stored";

    // Fewer than ten columns: refinement leaves the model as it is.
    r.compute(s.data);
    const Eigen::MatrixXd before = r.getProjectionMatrix();
    r.refine(s.data.leftCols(9));
    EXPECT_EQ(r.getProjectionMatrix(), before);

    // A point 3 px off has error 9; data of 4 rows are reported.
    Eigen::MatrixXd off = s.data.leftCols(1);
    off(3, 0) += 3.0;
    Eigen::VectorXd e;
    Resection::computeErrors(before, off, e);
    EXPECT_NEAR(e(0), 9.0, 1e-6);
    // The five-column compute above logged the same message, which would satisfy the next check by
    // itself.
    log.clear();
    r.computeErrors(Eigen::MatrixXd::Zero(4, 3), e);
    EXPECT_TRUE(log.contains("Invalid input."));
    EXPECT_EQ(e.size(), 3);
}

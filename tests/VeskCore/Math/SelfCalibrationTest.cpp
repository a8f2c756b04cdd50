/*
 * Checks the upgrade of projective cameras to metric ones on scenes whose true cameras are known.
 * makeProjective builds cameras on an arc, keeps them as truth and multiplies them by one 4x4
 * matrix G, which SelfCalibration has to undo from the cameras and image sizes. compute() returns
 * an error, or the largest double on failure. Its cameras are compared through focal lengths,
 * principal points and relative rotations, since the original world frame cannot be recovered. The
 * remaining tests cover the focal range, which is set before compute(), and refused inputs.
 */
#include "VeskCore/Math/SelfCalibration.h"

#include "VeskCore/Math/CvUtils.h"

#include "support/LogCapture.h"
#include "EstimationScenes.h"

#include <gtest/gtest.h>

#include <limits>

using VeskCore::SelfCalibration;

namespace {

struct Projective {
    std::vector<Eigen::MatrixXd> euclidean, projective;
    Eigen::MatrixXd sizes;
    double focal;
};

// Cameras with square pixels and centred principal points, made projective
// by a random 4x4 homography.
Projective makeProjective(VeskTest::SyntheticRandom& draw, int n, double focalDiagonals, bool varying)
{
    Projective s;
    s.sizes.resize(2, n);
    const double diag = std::sqrt(640.0 * 640.0 + 480.0 * 480.0);
    // For 640 x 480 the diagonal is 800 pixels, so 1.1 diagonals make a focal length of 880.
    s.focal = focalDiagonals * diag;
    Eigen::Matrix4d G;
    for (int i = 0; i < 16; ++i)
        G.data()[i] = draw.uniform(-1, 1);
    // The diagonal entries then lie between 1 and 3 against -1 to 1 elsewhere, which makes a
    // nearly singular G unlikely, though not impossible.
    G += 2.0 * Eigen::Matrix4d::Identity();
    for (int j = 0; j < n; ++j) {
        const double f = varying ? s.focal * (1.0 + 0.15 * j) : s.focal;
        const Eigen::Matrix3d K = EstimationTest::cameraK(f, 320, 240);
        // Angles are centred on zero: five cameras stand at -0.6, -0.3, 0, 0.3 and 0.6 rad on a
        // radius of 6.
        const double a = 0.3 * (j - 0.5 * (n - 1));
        const Eigen::Vector3d eye(6.0 * std::sin(a), 0.8 * (j % 2) - 0.4, -6.0 * std::cos(a));
        const Eigen::Vector3d z = (Eigen::Vector3d(0.1, -0.2, 0.3) - eye).normalized();
        const Eigen::Vector3d x = Eigen::Vector3d(0, 1, 0).cross(z).normalized();
        Eigen::Matrix3d R;
        R << x.transpose(), z.cross(x).transpose(), z.transpose();
        Eigen::MatrixXd P(3, 4);
        P << R, -R * eye;
        s.euclidean.push_back(K * P);
        // Sharing one G leaves the images unchanged: the point G^-1 X projects where X did before.
        s.projective.push_back(K * P * G);
        s.sizes.col(j) << 640, 480;
    }
    return s;
}

double focalOf(const Eigen::MatrixXd& P)
{
    Eigen::MatrixXd K, R;
    Eigen::VectorXd t;
    VeskCore::CvUtils::decomposeProjectionMatrix(P, K, R, t);
    return K(0, 0);
}

} // namespace

TEST(SelfCalibration, RecoversTheSharedFocalLength)
{
    VeskTest::SyntheticRandom draw(91);
    const Projective s = makeProjective(draw, 5, 1.1, false);
    SelfCalibration sc(s.projective, s.sizes, true);
    sc.setFocalRange(1, 200);
    const double error = sc.compute();
    EXPECT_LT(error, 1e-4);
    ASSERT_EQ(sc.getProjections().size(), 5u);
    for (const Eigen::MatrixXd& P : sc.getProjections()) {
        EXPECT_NEAR(focalOf(P) / s.focal, 1.0, 0.01);
        Eigen::MatrixXd K, R;
        Eigen::VectorXd t;
        VeskCore::CvUtils::decomposeProjectionMatrix(P, K, R, t);
        EXPECT_NEAR(K(0, 1), 0.0, 1e-3);
        EXPECT_NEAR(K(0, 2), 320.0, 1.0);
        EXPECT_NEAR(K(1, 2), 240.0, 1.0);
    }
    // The upgrade differs from the truth by one similarity: the relative
    // rotations between cameras agree.
    auto rotationOf = [](const Eigen::MatrixXd& P) {
        Eigen::MatrixXd K, R;
        Eigen::VectorXd t;
        VeskCore::CvUtils::decomposeProjectionMatrix(P, K, R, t);
        return Eigen::Matrix3d(R);
    };
    // The unknown world rotation S cancels in the product: (Rj S)(R0 S)^T = Rj R0^T.
    const Eigen::Matrix3d R0 = rotationOf(sc.getProjections()[0]), T0 = rotationOf(s.euclidean[0]);
    for (int j = 1; j < 5; ++j) {
        const Eigen::Matrix3d rel = rotationOf(sc.getProjections()[j]) * R0.transpose();
        const Eigen::Matrix3d truth = rotationOf(s.euclidean[j]) * T0.transpose();
        EXPECT_LT(VeskTest::rotationErrorDegrees(rel, truth), 0.1) << j;
    }
    // A second compute starts again from the input and gives the same result.
    const auto first = sc.getProjections();
    // first is a copy, so the second run cannot alter it; equality here is exact, without a
    // tolerance.
    EXPECT_EQ(sc.compute(), error);
    EXPECT_EQ(sc.getProjections()[3], first[3]);
    EXPECT_EQ(sc.getInputProjections()[3], s.projective[3]);
}

TEST(SelfCalibration, VaryingFocalsAndSizeChecks)
{
    VeskTest::SyntheticRandom draw(92);
    Projective s = makeProjective(draw, 4, 1.0, true);
    s.sizes(0, 2) = 641; // different image size: no shared calibration
    // The capture must exist before the constructor runs, because the size message is logged
    // there.
    VeskTest::LogCapture log;
    SelfCalibration sc(s.projective, s.sizes, true);
    EXPECT_TRUE(log.contains("Not same focals"));
    s.sizes(0, 2) = 640;
    SelfCalibration ok(s.projective, s.sizes, false);
    ok.setParameters(1, 60);
    EXPECT_LT(ok.compute(), 1e-3);
    for (int j = 0; j < 2; ++j)
        EXPECT_NEAR(focalOf(ok.getProjectionMatrices()[j]) / (s.focal * (1.0 + 0.15 * j)), 1.0, 0.01) << j;

    log.clear();
    // Two size columns do not match four cameras.
    SelfCalibration badSizes(s.projective, Eigen::MatrixXd::Constant(2, 2, 640.0), true);
    EXPECT_TRUE(log.contains("Invalid Sizes"));
    EXPECT_TRUE(badSizes.getCalibrations()[0].isIdentity(0.0));
}

TEST(SelfCalibration, FocalRanges)
{
    VeskTest::SyntheticRandom draw(93);
    const Projective s = makeProjective(draw, 2, 1.0, false);
    SelfCalibration sc(s.projective, s.sizes, true);
    Eigen::VectorXd p;

    sc.setFocalRange(2, 6);
    sc.makeFocalRange(p);
    ASSERT_EQ(p.size(), 6);
    // The values crowd quadratically around 1: below it, 1 - 0.7 t^2 for t = 1, 2/3, 1/3, 0 gives
    // 0.3, 0.689, 0.922, 1; above it, 1 + 2 t^2 for t = 1/2, 1 gives 1.5 and 3.
    const double expected[6] = {0.3, 0.689, 0.922, 1.0, 1.5, 3.0};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(p(i), expected[i], 1e-3);

    for (int count : {0, 1}) {
        // A fresh capture per count keeps the first pass's message from satisfying the second.
        // Neither count can hold both ends of the range, and 50 values come back instead.
        VeskTest::LogCapture log;
        sc.setFocalRange(0, count);
        sc.makeFocalRange(p);
        EXPECT_TRUE(log.contains("Invalid focal range sizes"));
        ASSERT_EQ(p.size(), 50);
        EXPECT_TRUE(p.allFinite());
        EXPECT_DOUBLE_EQ(p(0), 0.3);
        EXPECT_DOUBLE_EQ(p(49), 3.0);
    }
    sc.setFocalRange(1, 5);
    sc.makeFocalRange(p);
    EXPECT_DOUBLE_EQ(p(0), 0.3);
    EXPECT_DOUBLE_EQ(p(4), 3.0);

    // Two cameras are enough; one is refused.
    sc.setFocalRange(1, 100);
    EXPECT_LT(sc.compute(), 1e-3);
    VeskTest::LogCapture log;
    SelfCalibration one({s.projective[0]}, s.sizes.leftCols(1), true);
    EXPECT_EQ(one.compute(), std::numeric_limits<double>::max());
    EXPECT_TRUE(log.contains("Invalid input."));
    EXPECT_EQ(one.getProjections()[0], s.projective[0]);
    SelfCalibration none({}, Eigen::MatrixXd(2, 0), true);
    EXPECT_EQ(none.compute(), std::numeric_limits<double>::max());
}

TEST(SelfCalibration, FocalOutOfRangeIsReported)
{
    VeskTest::SyntheticRandom draw(94);
    // 4.5 diagonals, 3600 pixels, lie above 3.0, the upper end of the ranges checked in
    // FocalRanges.
    const Projective s = makeProjective(draw, 5, 4.5, false);
    SelfCalibration sc(s.projective, s.sizes, true);
    sc.setFocalRange(1, 100);
    EXPECT_EQ(sc.compute(), std::numeric_limits<double>::max());
    EXPECT_NE(sc.getProjections()[1], s.projective[1]) << "the cameras are still written";
}

// Projection-matrix decomposition, look-at cameras and lens distortion.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "VeskCore/Math/DenseDecompositions.h"

#include "support/SyntheticDataset.h"
#include "VeskCore/Math/CvUtils.h"
#include "support/LogCapture.h"

using namespace VeskCore;
using VeskTest::LogCapture;

namespace {

// Tests splitting a projection matrix into K, R and t, building cameras from a viewpoint, and
// applying or removing lens distortion. K0 and compose supply cameras with known factors, so the
// split can be compared with what went in. The distortion calls take two matrices: the inverse of
// the input camera turns pixels into normalized coordinates, and the output camera turns the
// corrected coordinates back into pixels. Distorting and undistorting are tested against each
// other over an image grid, then in their matrix and list forms.
Eigen::MatrixXd K0()
{
    Eigen::MatrixXd K(3, 3);
    K << 800, 0, 320, 0, 800, 240, 0, 0, 1;
    return K;
}

// Forms K * [R | t], where t is the translation applied after the rotation and not the camera
// centre.
Eigen::MatrixXd compose(const Eigen::MatrixXd& K, const Eigen::Matrix3d& R, const Eigen::Vector3d& t)
{
    Eigen::MatrixXd Rt(3, 4);
    Rt.leftCols(3) = R;
    Rt.col(3) = t;
    return K * Rt;
}

} // namespace

TEST(DecomposeProjectionMatrix, RecoversKnownFactorsForAnyScaleOfP)
{
    const Eigen::Vector3d t0(1, 2, 3);
    const Eigen::MatrixXd P = compose(K0(), Eigen::Matrix3d::Identity(), t0);
    // A projection matrix is defined up to a factor, so the same K, R and t must come back for all
    // three. With -2 the sign has to be taken out as well, or R would end up with determinant -1.
    for (double scale : {1.0, 5.0, -2.0}) {
        Eigen::MatrixXd K, R;
        Eigen::VectorXd t;
        CvUtils::decomposeProjectionMatrix(scale * P, K, R, t);
        EXPECT_TRUE(K.isApprox(K0(), 1e-12)) << scale;
        EXPECT_TRUE(R.isApprox(Eigen::Matrix3d::Identity(), 1e-12)) << scale;
        EXPECT_TRUE(t.isApprox(t0, 1e-12)) << scale;
    }
}

TEST(DecomposeProjectionMatrix, RotationAboutZAndSkew)
{
    const Eigen::Matrix3d R0 = Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    Eigen::MatrixXd K, R;
    Eigen::VectorXd t;
    CvUtils::decomposeProjectionMatrix(compose(K0(), R0, Eigen::Vector3d::Zero()), K, R, t);
    EXPECT_LT((R - R0).norm(), 1e-12);
    EXPECT_LT((K - K0()).norm(), 1e-9);

    Eigen::MatrixXd Ks = K0();
    // A nonzero skew shows that K(0, 1) is really recovered and not assumed to be zero.
    Ks(0, 1) = 2.0;
    CvUtils::decomposeProjectionMatrix(compose(Ks, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()), K, R, t);
    EXPECT_NEAR(K(0, 1), 2.0, 1e-9);
    // Entries below the diagonal are compared exactly, so K must be truly upper triangular and not
    // just close to it.
    EXPECT_EQ(K(1, 0), 0.0);
    EXPECT_EQ(K(2, 0), 0.0);
    EXPECT_EQ(K(2, 1), 0.0);
}

TEST(DecomposeProjectionMatrix, RandomCamerasRecomposeToP)
{
    VeskTest::SyntheticRandom rng(7);
    for (int i = 0; i < 50; ++i) {
        Eigen::MatrixXd Kt(3, 3);
        Kt << rng.uniform(300, 3000), rng.uniform(-5, 5), rng.uniform(100, 900), 0,
            rng.uniform(300, 3000), rng.uniform(100, 900), 0, 0, 1;
        const Eigen::Matrix3d Rt = VeskTest::rotationFromAngles(rng.uniform(-3, 3),
                                                                rng.uniform(-1.5, 1.5),
                                                                rng.uniform(-3, 3));
        const Eigen::Vector3d tt(rng.uniform(-10, 10), rng.uniform(-10, 10),
                                 rng.uniform(-10, 10));
        // The factor can be negative; the positive focal lengths, K(2, 2) = 1 and a determinant of
        // +1 are what make the factors unique.
        const double lambda = rng.uniform(-3, 3);
        Eigen::MatrixXd K, R;
        Eigen::VectorXd t;
        CvUtils::decomposeProjectionMatrix(lambda * compose(Kt, Rt, tt), K, R, t);
        EXPECT_GT(K(0, 0), 0);
        EXPECT_GT(K(1, 1), 0);
        EXPECT_DOUBLE_EQ(K(2, 2), 1.0);
        EXPECT_NEAR(R.determinant(), 1.0, 1e-12);
        // Focal lengths reach 3000, so the error in K is taken relative to its norm; R and t are
        // compared absolutely.
        EXPECT_LT((K - Kt).norm() / Kt.norm(), 1e-10);
        EXPECT_LT((R - Rt).norm(), 1e-10);
        EXPECT_LT((t - tt).norm(), 1e-9);
    }
}

TEST(DecomposeProjectionMatrix, WrongSizeIsReportedAndOutputsStayEmpty)
{
    LogCapture log;
    // The outputs start out filled, so the size checks prove that a refused call clears them and
    // leaves no stale factors behind.
    Eigen::MatrixXd K = Eigen::MatrixXd::Ones(3, 3), R = K;
    Eigen::VectorXd t = Eigen::VectorXd::Ones(3);
    CvUtils::decomposeProjectionMatrix(Eigen::MatrixXd::Identity(3, 3), K, R, t);
    EXPECT_TRUE(log.contains("Invalid input."));
    EXPECT_EQ(K.size(), 0);
    EXPECT_EQ(R.size(), 0);
    EXPECT_EQ(t.size(), 0);
}

TEST(LookAtProjectionMatrix, KnownCameras)
{
    const Eigen::MatrixXd I = Eigen::MatrixXd::Identity(3, 3);
    // The target comes before the camera position: this camera sits at the origin and looks along
    // +z, which gives [I | 0].
    Eigen::MatrixXd P = CvUtils::lookAtProjectionMatrix(I, Eigen::Vector3d(0, 0, 1), Eigen::Vector3d(0, 0, 0),
                                                        Eigen::Vector3d(0, 1, 0));
    EXPECT_LT((P - Eigen::MatrixXd::Identity(3, 4)).norm(), 1e-15);

    P = CvUtils::lookAtProjectionMatrix(K0(), Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(0, 0, -5),
                                        Eigen::Vector3d(0, 1, 0));
    // With the camera at C = (0, 0, -5) and no rotation, t = -R * C = (0, 0, 5).
    EXPECT_LT((P - compose(K0(), Eigen::Matrix3d::Identity(), Eigen::Vector3d(0, 0, 5))).norm(), 1e-12);
    // The origin is the target, so it lies on the optical axis and lands on the principal point
    // (320, 240).
    const Eigen::MatrixXd uv = VeskTest::projectPoints(P, Eigen::MatrixXd::Zero(3, 1));
    EXPECT_NEAR(uv(0, 0), 320, 1e-12);
    EXPECT_NEAR(uv(1, 0), 240, 1e-12);
    // A point moved along up projects to a larger v.
    EXPECT_GT(VeskTest::projectPoints(P, Eigen::Vector3d(0, 1, 0))(1, 0), 240);
}

TEST(LookAtProjectionMatrix, DegenerateGivesNonFiniteAndWrongKIsReported)
{
    // Target and position coincide, so there is no viewing direction to normalize. The result is
    // not finite, and a caller has to test for that.
    const Eigen::MatrixXd P = CvUtils::lookAtProjectionMatrix(K0(), Eigen::Vector3d(1, 1, 1), Eigen::Vector3d(1, 1, 1),
                                                              Eigen::Vector3d(0, 1, 0));
    EXPECT_FALSE(P.allFinite());
    LogCapture log;
    // A K that is not 3x3 gives an empty matrix and a message, unlike the degenerate view above.
    EXPECT_EQ(CvUtils::lookAtCamera(Eigen::MatrixXd::Identity(2, 2), Eigen::Vector3d(0, 0, 1),
                                    Eigen::Vector3d::Zero(), Eigen::Vector3d(0, 1, 0))
                  .size(),
              0);
    EXPECT_TRUE(log.contains("Invalid input."));
}

// --- lens distortion -----------------------------------------------------

namespace {

// The order matters: k3 comes last, after p1 and p2, and not next to k2.
Eigen::VectorXd coeffs(double k1, double k2, double p1, double p2, double k3)
{
    Eigen::VectorXd d(5);
    d << k1, k2, p1, p2, k3;
    return d;
}

} // namespace

TEST(LensDistortion, ZeroCoefficientsAndPrincipalPointAreFixed)
{
    const Eigen::MatrixXd K = K0();
    const Eigen::MatrixXd Ki = K.inverse();
    double u = 100.5, v = 400.25;
    CvUtils::distortPoint(u, v, K, Ki, coeffs(0, 0, 0, 0, 0));
    EXPECT_NEAR(u, 100.5, 1e-12);
    EXPECT_NEAR(v, 400.25, 1e-12);
    CvUtils::undistortPoint(u, v, K, Ki, coeffs(0, 0, 0, 0, 0));
    EXPECT_NEAR(u, 100.5, 1e-12);
    EXPECT_NEAR(v, 400.25, 1e-12);

    const Eigen::VectorXd d = coeffs(-0.3, 0.1, 0.01, -0.02, 0.05);
    // The output camera differs from the one behind Ki. Pixel (320, 240) normalizes to (0, 0),
    // where distortion has no effect, and K2 then places it at its own centre (640, 480).
    Eigen::MatrixXd K2 = VeskTest::intrinsicMatrix(1000, 640, 480);
    u = 320, v = 240;
    CvUtils::distortPoint(u, v, K2, Ki, d);
    EXPECT_NEAR(u, 640, 1e-12);
    EXPECT_NEAR(v, 480, 1e-12);
    u = 320, v = 240;
    CvUtils::undistortPoint(u, v, K2, Ki, d);
    EXPECT_NEAR(u, 640, 1e-12);
    EXPECT_NEAR(v, 480, 1e-12);
}

TEST(LensDistortion, RadialAndSkewTerms)
{
    const Eigen::MatrixXd I = Eigen::MatrixXd::Identity(3, 3);
    double u = 1.0, v = 0.0;
    // With identity cameras the pixel is the normalized point: x = 1, y = 0, r^2 = 1, so u = 1 *
    // (1 + 0.1 * 1) = 1.1.
    CvUtils::distortPoint(u, v, I, I, coeffs(0.1, 0, 0, 0, 0));
    EXPECT_NEAR(u, 1.1, 1e-15);
    EXPECT_NEAR(v, 0.0, 1e-15);

    // Skew in the output camera moves u by 5 y in both directions.
    Eigen::MatrixXd Ks = I;
    Ks(0, 1) = 5.0;
    u = 0.25, v = 0.5;
    // Distortion is zero here, so the skew acts alone: u = 0.25 + 5 * 0.5 = 2.75.
    CvUtils::distortPoint(u, v, Ks, I, coeffs(0, 0, 0, 0, 0));
    EXPECT_NEAR(u, 0.25 + 2.5, 1e-15);
    u = 0.25, v = 0.5;
    CvUtils::undistortPoint(u, v, Ks, I, coeffs(0, 0, 0, 0, 0));
    EXPECT_NEAR(u, 0.25 + 2.5, 1e-15);
}

TEST(LensDistortion, DistortAndUndistortAreInverseInsideTheImage)
{
    const Eigen::MatrixXd K = VeskTest::intrinsicMatrix(1000, 640, 480);
    const Eigen::MatrixXd Ki = K.inverse();
    const Eigen::VectorXd sets[] = {coeffs(-0.2, 0.05, 0.001, -0.001, 0), coeffs(0.1, -0.02, 0.0005, 0.0003, 0.003),
                                    coeffs(-0.05, 0, 0, 0, 0)};
    for (const Eigen::VectorXd& d : sets) {
        double worst = 0.0;
        // The grid includes the borders, where distortion is strongest. Corner (0, 0) normalizes
        // to (-0.64, -0.48), so r^2 = 0.64, and the first set's radial factor is 1 - 0.2 * 0.64 +
        // 0.05 * 0.64^2 = 0.89248.
        for (int y = 0; y <= 960; y += 40) {
            for (int x = 0; x <= 1280; x += 40) {
                double u = x, v = y;
                CvUtils::undistortPoint(u, v, K, Ki, d);
                CvUtils::distortPoint(u, v, K, Ki, d);
                worst = std::max(worst, std::hypot(u - x, v - y));
                // The second order starts again from the exact grid point, so the rounding of the
                // first round trip is not carried over.
                u = x, v = y;
                CvUtils::distortPoint(u, v, K, Ki, d);
                CvUtils::undistortPoint(u, v, K, Ki, d);
                worst = std::max(worst, std::hypot(u - x, v - y));
            }
        }
        EXPECT_LT(worst, 1e-9) << d.transpose();
    }
}

TEST(LensDistortion, MatrixAndListForms)
{
    const Eigen::MatrixXd K = VeskTest::intrinsicMatrix(1000, 640, 480);
    const Eigen::MatrixXd Ki = K.inverse();
    const Eigen::VectorXd d = coeffs(-0.2, 0.05, 0.001, -0.001, 0);

    Eigen::MatrixXd three = Eigen::MatrixXd::Constant(3, 2, 100.0);
    CvUtils::undistortPoints(three, K, Ki, d);
    CvUtils::distortPoints(three, K, Ki, d);
    EXPECT_TRUE(three.isApprox(Eigen::MatrixXd::Constant(3, 2, 100.0)));
    // A matrix without points is valid input and stays without points.
    Eigen::MatrixXd none(2, 0);
    CvUtils::distortPoints(none, K, Ki, d);
    EXPECT_EQ(none.cols(), 0);

    Eigen::MatrixXd pts(2, 3);
    // The values fill row by row: the points are (10, 20), (700, 300) and (NaN, 5). The list holds
    // the first two again, so both forms can be compared.
    pts << 10, 700, std::numeric_limits<double>::quiet_NaN(), 20, 300, 5;
    ObservationList list{{10, 20, 7}, {700, 300, 9}};
    CvUtils::distortPoints(pts, K, Ki, d);
    CvUtils::distortObservations(list, K, Ki, d);
    EXPECT_DOUBLE_EQ(list.front().x, pts(0, 0));
    EXPECT_DOUBLE_EQ(list.back().y, pts(1, 1));
    // The index ties an observation to its point and must survive the change of coordinates.
    EXPECT_EQ(list.back().index, 9u);
    EXPECT_TRUE(std::isnan(pts(0, 2)));
    CvUtils::undistortPoints(pts, K, Ki, d);
    CvUtils::undistortObservations(list, K, Ki, d);
    EXPECT_NEAR(pts(0, 1), 700, 1e-9);
    EXPECT_NEAR(list.front().y, 20, 1e-9);
    EXPECT_TRUE(std::isnan(pts(0, 2)));
    // The radius uses both coordinates, so a NaN in x spreads to y. A point with one missing
    // coordinate ends up wholly NaN, while its neighbours are still computed.
    EXPECT_TRUE(std::isnan(pts(1, 2)));
}

#include "VeskCore/Math/Pnp.h"

#include "VeskCore/Math/CvUtils.h"

#include "support/LogCapture.h"
#include "EstimationScenes.h"
#include "support/SyntheticDataset.h"

#include <Eigen/Geometry>

#include <gtest/gtest.h>

#include <cmath>

using VeskCore::Pnp;

namespace {

// Rotation error in degrees and camera-centre error relative to the depth.
void poseError(const Eigen::MatrixXd& P, const EstimationTest::PoseScene& s, double& degrees, double& position)
{
    Eigen::MatrixXd K, R;
    Eigen::VectorXd t;
    VeskCore::CvUtils::decomposeProjectionMatrix(P, K, R, t);
    degrees = VeskTest::rotationErrorDegrees(R, s.R);
    const Eigen::Vector3d c = -R.transpose() * Eigen::Vector3d(t);
    const Eigen::Vector3d c0 = -s.R.transpose() * s.t;
    position = (c - c0).norm() / 6.0;
}

} // namespace

TEST(Pnp, NoiselessPointsGiveThePose)
{
    VeskTest::SyntheticRandom draw(51);
    for (int trial = 0; trial < 5; ++trial) {
        const auto s = EstimationTest::makePoseScene(draw, 40, 0.0);
        Pnp pnp(s.K);
        EXPECT_TRUE(pnp.getProjectionMatrix().isIdentity(0.0));
        pnp.compute(s.data);
        EXPECT_LT((pnp.getProjectionMatrix() - s.P).norm(), 1e-6 * s.P.norm()) << trial;
        Eigen::VectorXd e;
        pnp.computeErrors(s.data, e);
        EXPECT_LT(e.maxCoeff(), 1e-10);
    }
    // Three correspondences: a pose that reprojects all three exactly.
    const auto s = EstimationTest::makePoseScene(draw, 3, 0.0);
    Pnp three(s.K);
    three.compute(s.data);
    Eigen::VectorXd e;
    three.computeErrors(s.data, e);
    EXPECT_LT(e.maxCoeff(), 1e-8);
}

TEST(Pnp, RecoversThePoseAtHalfAPixel)
{
    VeskTest::SyntheticRandom draw(52);
    for (int trial = 0; trial < 3; ++trial) {
        const auto s = EstimationTest::makePoseScene(draw, 200, 0.5);
        Pnp pnp(s.K);
        pnp.compute(s.data);
        pnp.refine(s.data);
        double deg, pos;
        poseError(pnp.getProjectionMatrix(), s, deg, pos);
        EXPECT_LT(deg, 0.1) << trial;
        EXPECT_LT(pos, 1e-3) << trial;
    }
}

TEST(Pnp, RefusalsAndUnchangedModels)
{
    VeskTest::SyntheticRandom draw(53);
    const auto s = EstimationTest::makePoseScene(draw, 10, 0.0);
    VeskTest::LogCapture log;
    Pnp pnp(s.K);
    pnp.compute(s.data.leftCols(2));
    EXPECT_TRUE(log.contains("Invalid number of points."));
    EXPECT_TRUE(pnp.getProjectionMatrix().isIdentity(0.0));
    log.clear();
    pnp.refine(s.data.leftCols(5));
    EXPECT_TRUE(log.contains("Invalid input."));
    EXPECT_TRUE(pnp.getProjectionMatrix().isIdentity(0.0));

    // Every point behind the true camera: the true pose is never accepted,
    // and whatever is accepted puts every point in front.
    Eigen::MatrixXd behind = s.data;
    for (int i = 0; i < behind.cols(); ++i) {
        const Eigen::Vector3d c(0.3 * i - 1.5, 0.2 * (i % 3) - 0.2, -5.0 - 0.3 * i);
        const Eigen::Vector3d X = s.R.transpose() * (c - s.t);
        behind.block<3, 1>(0, i) = X;
        behind.block<2, 1>(3, i) = EstimationTest::project(s.P, X);
    }
    Pnp none(s.K);
    none.compute(behind);
    const Eigen::MatrixXd Q = none.getProjectionMatrix();
    EXPECT_GT((Q - s.P).norm(), 1e-3 * s.P.norm());
    for (int i = 0; i < behind.cols(); ++i)
        EXPECT_GE((s.K.inverse() * Q * behind.block<3, 1>(0, i).homogeneous())(2), 0.0);

    // Refinement from the exact pose keeps it; a point 3 px off has error 9.
    Pnp exact(s.K);
    exact.compute(s.data);
    const Eigen::MatrixXd P = exact.getProjectionMatrix();
    exact.refine(s.data);
    EXPECT_LT((exact.getProjectionMatrix() - P).norm(), 1e-6 * P.norm());
    Eigen::MatrixXd off = s.data.leftCols(1);
    off(4, 0) += 3.0;
    Eigen::VectorXd e;
    exact.computeErrors(off, e);
    EXPECT_NEAR(e(0), 9.0, 1e-6);
    log.clear();
    exact.computeErrors(Eigen::MatrixXd::Ones(4, 3), e);
    EXPECT_TRUE(log.contains("Invalid input."));
    EXPECT_EQ(e.size(), 3);
}

// A camera turned close to a half turn (its Cayley parameters are large):
// 200 points at half a pixel, the estimate refined to the noise.
TEST(Pnp, CameraNearAHalfTurn)
{
    VeskTest::SyntheticDatasetOptions o;
    o.seed = 12345;
    o.numCameras = 2;
    o.numPoints = 200;
    o.focalLength = 800.0;
    o.width = 640;
    o.height = 480;
    o.cameraDistance = 7.0;
    o.cameraAngleStep = 0.15;
    o.pointExtent = Eigen::Vector3d(2.0, 1.5, 2.0);
    VeskTest::SyntheticDataset scene = VeskTest::SynthesizeDataset(o);
    VeskTest::SyntheticNoiseOptions noise;
    noise.pixelSigma = 0.5;
    VeskTest::SynthesizeNoise(noise, &scene);
    const VeskTest::SyntheticCamera& camera = scene.cameras[1];
    Eigen::MatrixXd data(5, 200);
    for (const VeskTest::SyntheticObservation& obs : scene.observations)
        if (obs.camera == 1)
            data.col(obs.point) << scene.points[static_cast<std::size_t>(obs.point)], obs.uv;
    ASSERT_GT(Eigen::AngleAxisd(camera.R).angle(), 3.0);

    Pnp pnp(camera.K);
    pnp.compute(data);
    pnp.refine(data);
    Eigen::VectorXd e;
    pnp.computeErrors(data, e);
    EXPECT_LT(std::sqrt(e.mean()), 1.0);
    Eigen::MatrixXd K, R;
    Eigen::VectorXd t;
    VeskCore::CvUtils::decomposeProjectionMatrix(pnp.getProjectionMatrix(), K, R, t);
    EXPECT_LT(VeskTest::rotationErrorDegrees(R, camera.R), 0.1);
    EXPECT_LT((-R.transpose() * Eigen::Vector3d(t) - camera.center()).norm(), 0.01);
}

// Exact correspondences seen by cameras turned by any angle up to a half
// turn about any axis (the world turned so that the pictures stay): the
// pose is found whatever the rotation, for the smallest samples and many
// points alike.
TEST(Pnp, EveryRotationUpToAHalfTurnIsFound)
{
    VeskTest::SyntheticRandom draw(54);
    const double pi = 3.14159265358979323846;
    for (const int n : {3, 4, 6, 40})
        for (const double angle : {0.0, 1.0, 2.0, 2.8, 3.1, pi - 1e-4, pi}) {
            const auto s = EstimationTest::makePoseScene(draw, n, 0.0);
            const Eigen::Vector3d axis = Eigen::Vector3d(draw.uniform(-1, 1), draw.uniform(-1, 1), draw.uniform(-1, 1)).normalized();
            const Eigen::Matrix3d turned = Eigen::AngleAxisd(angle, axis).toRotationMatrix();
            // World points Y = W X with W = turned^T R: turned Y + t = R X + t.
            const Eigen::Matrix3d W = turned.transpose() * s.R;
            Eigen::MatrixXd data = s.data;
            data.topRows(3) = W * s.data.topRows(3);
            Pnp pnp(s.K);
            pnp.compute(data);
            Eigen::VectorXd e;
            pnp.computeErrors(data, e);
            EXPECT_LT(e.maxCoeff(), 1e-8) << n << " points, " << angle << " rad";
            if (n < 4)
                continue;
            Eigen::MatrixXd Rt(3, 4);
            Rt << turned, s.t;
            const Eigen::MatrixXd P = s.K * Rt;
            EXPECT_LT((pnp.getProjectionMatrix() - P).norm(), 1e-6 * P.norm()) << n << " points, " << angle << " rad";
        }
}

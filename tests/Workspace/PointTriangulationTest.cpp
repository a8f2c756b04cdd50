/*
 * Projects a known point into cameras on a ring, bends the pixels with the lens distortion and
 * expects triangulatePoint to find the point again. ringCameras supplies the views and rawPixel
 * the pixels, which the tests collect in a map from camera to pixel. Exact pixels must give the
 * point almost exactly, noisy ones must stay near it, and a single view must give no finite point.
 */
#include <cmath>

#include <Eigen/Geometry>

#include <gtest/gtest.h>

#include "DozuViD/CameraCalibration.h"
#include "Workspace/PointTriangulation.h"
#include "VeskCore/Math/CvUtils.h"

namespace {

using CameraPtr = VeskCore::Pointer0<DozuViD::Camera>;

// Cameras on a circle of radius 5 around the origin, looking at it, one
// calibration with lens distortion.
std::vector<CameraPtr> ringCameras(int n)
{
    // The cameras share this one object, so a change to it during a triangulation would affect
    // every view.
    VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
    Eigen::MatrixXd K = Eigen::MatrixXd::Identity(3, 3);
    K(0, 0) = K(1, 1) = 800.0;
    K(0, 2) = 320.0;
    K(1, 2) = 240.0;
    calibration->setK(K);
    calibration->setDistortion(-0.12, 0.03, 0.001, -0.0015, 0.0);
    std::vector<CameraPtr> cameras;
    for (int i = 0; i < n; ++i) {
        const double a = 0.4 * i;
        const Eigen::Vector3d centre(5 * std::cos(a), 5 * std::sin(a), 1.0);
        const Eigen::Vector3d z = (-centre).normalized();
        // The cross product would vanish for a camera looking straight up or down. The centres
        // stay 5 units away from the z axis, so that does not happen here.
        const Eigen::Vector3d x = z.cross(Eigen::Vector3d(0, 0, 1)).normalized();
        const Eigen::Vector3d y = z.cross(x);
        Eigen::Matrix3d R;
        R.row(0) = x;
        R.row(1) = y;
        R.row(2) = z;
        CameraPtr camera(new DozuViD::Camera);
        camera->setCalibration(calibration);
        camera->setRotation(Eigen::MatrixXd(R));
        // With t = -R C a point X maps to R (X - C), so the centre itself goes to zero.
        camera->setTranslation(Eigen::VectorXd(-R * centre));
        cameras.push_back(camera);
    }
    return cameras;
}

// The pixel where the lens puts X.
Eigen::Vector2d rawPixel(const CameraPtr& camera, const Eigen::Vector3d& X)
{
    const Eigen::Vector3d p = camera->getProjectionMatrix() * X.homogeneous();
    double u = p(0) / p(2), v = p(1) / p(2);
    const auto calibration = camera->getCalibration();
    // u and v are changed in place, from the ideal pixel to the one the lens gives.
    VeskCore::CvUtils::distortPoint(u, v, calibration->getK(), calibration->getKInverse(), calibration->getDistortion());
    return {u, v};
}

} // namespace

TEST(PointTriangulation, RecoversThePointThroughTheLensAndLeavesTheCamerasAlone)
{
    const Eigen::Vector3d X(0.3, -0.2, 0.4);
    for (int views : {2, 4}) {
        SCOPED_TRACE(views);
        const std::vector<CameraPtr> cameras = ringCameras(views);
        std::vector<Eigen::MatrixXd> before;
        for (const auto& c : cameras)
            before.push_back(c->getProjectionMatrix());
        CameraObservations observations;
        for (const auto& c : cameras)
            observations[c] = rawPixel(c, X);
        EXPECT_LT((triangulatePoint(observations, true) - X).norm(), 1e-7);
        // The refinement models the lens itself: raw pixels taken as they are
        // still end at the point.
        EXPECT_LT((triangulatePoint(observations, false) - X).norm(), 1e-6);
        // The comparison is exact, because the refinement may move the point but not the cameras.
        for (std::size_t i = 0; i < cameras.size(); ++i)
            EXPECT_EQ(cameras[i]->getProjectionMatrix(), before[i]);
    }
}

TEST(PointTriangulation, NoisyPixelsStayCloseAndOneViewIsUndefined)
{
    const Eigen::Vector3d X(-0.5, 0.1, 0.2);
    const std::vector<CameraPtr> cameras = ringCameras(5);
    CameraObservations observations;
    int k = 0;
    for (const auto& c : cameras)
        observations[c] = rawPixel(c, X) + Eigen::Vector2d(0.4 * ((k++ % 3) - 1), 0.3 * ((k % 2) ? 1 : -1));
    // The noise is at most 0.5 pixel. With a focal length of 800 and a distance of about 5 that is
    // roughly 0.003 sideways, so 0.005 leaves a little room.
    EXPECT_LT((triangulatePoint(observations, true) - X).norm(), 5e-3);

    CameraObservations one;
    one[cameras[0]] = rawPixel(cameras[0], X);
    // One ray leaves the depth open. The result then has coordinates that are not finite, and a
    // caller has to test for that.
    EXPECT_FALSE(triangulatePoint(one, true).allFinite());
}

/*
 * Checks ViewCamera's geometry without a window or scene. Points projected to viewport coordinates
 * must lie on the rays cast back through them, in both projections. The orthographic window's
 * sides must stay tied by the aspect ratio, and the order of the yaw and pitch rotations must
 * follow the fixed-axis setting.
 */
#include <gtest/gtest.h>

#include "Rendering/ViewCamera.h"

namespace {

// Removes the part of v along the ray and measures what remains, so the direction must have unit
// length. Points behind the origin count too, as on a full line.
double distanceToRay(const ViewCamera::Ray& ray, const Eigen::Vector3d& p)
{
    const Eigen::Vector3d v = p - ray.origin;
    return (v - v.dot(ray.direction) * ray.direction).norm();
}

TEST(ViewCamera, ViewportRaysPassThroughTheProjectedPoints)
{
    for (const ViewCamera::Projection projection :
         {ViewCamera::Projection::Perspective, ViewCamera::Projection::Orthographic}) {
        ViewCamera camera;
        camera.setProjection(projection);
        camera.setNearClipDistance(0.5);
        camera.setAspectRatio(1.6);
        camera.setOrthoWindowHeight(40);
        // At 5e6 neighbouring floats are 0.5 apart, so the 1e-6 bound below needs double precision
        // throughout.
        camera.setPosition(Eigen::Vector3d(5e6, -5e6, 300));
        camera.setOrientation(Eigen::Quaterniond(Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, 2, 3).normalized())));

        const ViewCamera::Ray centre = camera.cameraToViewportRay(0.5, 0.5);
        EXPECT_LT((centre.direction - camera.direction()).norm(), 1e-12);
        EXPECT_NEAR((centre.origin - camera.position()).dot(camera.direction()), 0.5, 1e-9) << "on the near plane";

        for (const Eigen::Vector3d& local : {Eigen::Vector3d(3, 4, -20), Eigen::Vector3d(-7, 1, -50)}) {
            const Eigen::Vector3d p = camera.position() + camera.orientation() * local;
            const Eigen::Vector2d at = camera.viewportPoint(p);
            EXPECT_LT(distanceToRay(camera.cameraToViewportRay(at.x(), at.y()), p), 1e-6);
            // Right of the centre is right, above it is up (y counts down).
            EXPECT_EQ(at.x() > 0.5, local.x() > 0);
            // Both local points have positive y (4 and 1), so both must land in the upper half.
            EXPECT_LT(at.y(), 0.5);
        }
    }
}

TEST(ViewCamera, TheOrthographicWindowFollowsTheAspectRatio)
{
    ViewCamera camera;
    camera.setAspectRatio(2.0);
    camera.setOrthoWindowWidth(100);
    EXPECT_DOUBLE_EQ(camera.orthoWindowHeight(), 50);
    // The side set last decides the other: 10 high at ratio 2 gives 20 wide.
    camera.setOrthoWindowHeight(10);
    EXPECT_DOUBLE_EQ(camera.orthoWindowWidth(), 20);
}

TEST(ViewCamera, YawTurnsAboutTheFixedAxisUnlessFreed)
{
    ViewCamera camera;
    camera.pitch(0.5);
    camera.yaw(0.3);
    const Eigen::Quaterniond fixed =
        Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitY()) * Eigen::AngleAxisd(0.5, Eigen::Vector3d::UnitX());
    EXPECT_LT(camera.orientation().angularDistance(fixed), 1e-12);

    ViewCamera free;
    free.setFixedYawAxis(false);
    free.pitch(0.5);
    free.yaw(0.3);
    // Yaw multiplies on the right here, turning about the already pitched Y axis; on the left it
    // turns about the world's.
    const Eigen::Quaterniond local =
        Eigen::AngleAxisd(0.5, Eigen::Vector3d::UnitX()) * Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitY());
    EXPECT_LT(free.orientation().angularDistance(local), 1e-12);
}

} // namespace

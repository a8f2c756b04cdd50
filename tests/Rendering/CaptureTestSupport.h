#pragma once
// Grabbing a started scene from a known camera and finding what was drawn:
// the Eigen projection of a world point to its pixel, one captured frame,
// and the centres of the drawn blobs.
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <QImage>

namespace Ogre {
class Camera;
}

class OgreScene;

namespace RenderingTest {

constexpr unsigned kGrabWidth = 320;
constexpr unsigned kGrabHeight = 240;
constexpr double kGrabFovY = 60.0;

// Orientation of a camera at eye looking at target (view along -z).
Eigen::Quaterniond grabLookAt(const Eigen::Vector3d& eye, const Eigen::Vector3d& target, const Eigen::Vector3d& up);

struct GrabCamera {
    Eigen::Vector3d eye;
    Eigen::Quaterniond orientation;
    // The pixel (continuous, x right, y down) of a world point.
    Eigen::Vector2d project(const Eigen::Vector3d& world) const;
};

// Places the scene's hidden camera at the view.
Ogre::Camera* placeGrabCamera(OgreScene& scene, const GrabCamera& view);
// Renders one frame of the camera off screen, with alpha when asked.
QImage grabFrame(OgreScene& scene, Ogre::Camera* camera, bool keepAlpha = false);
// Both: places the hidden camera and renders one frame.
QImage grabFrame(OgreScene& scene, const GrabCamera& view);

// Centroids of the 4-connected blobs of pixels whose brightest channel
// exceeds the threshold.
std::vector<Eigen::Vector2d> litBlobCentres(const QImage& image, int threshold = 128);

} // namespace RenderingTest

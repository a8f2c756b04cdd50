#pragma once
// Off-screen pictures of render objects for the drawing tests: a camera
// placed in doubles, the Eigen projection it should follow, one frame
// grabbed, and pixel searches.
#include <cmath>

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <Ogre.h>

#include <QImage>

#include "Rendering/OffscreenCapture.h"
#include "Rendering/SceneTestSupport.h"

namespace RenderObjectTest {

constexpr unsigned kWidth = 320;
constexpr unsigned kHeight = 240;
constexpr double kFovY = 60.0;

// Columns x, y, z of a camera at eye looking at target, the view along -z.
inline Eigen::Quaterniond lookAt(const Eigen::Vector3d& eye, const Eigen::Vector3d& target,
                                 const Eigen::Vector3d& up)
{
    const Eigen::Vector3d z = (eye - target).normalized();
    const Eigen::Vector3d x = up.cross(z).normalized();
    Eigen::Matrix3d r;
    r << x, z.cross(x), z;
    return Eigen::Quaterniond(r);
}

struct View {
    Eigen::Vector3d eye;
    Eigen::Quaterniond orientation;

    // Continuous pixel (x right, y down) of a world point.
    Eigen::Vector2d project(const Eigen::Vector3d& world) const
    {
        const Eigen::Vector3d c = orientation.conjugate() * (world - eye);
        const double f = 1.0 / std::tan(kFovY * M_PI / 360.0);
        const double aspect = double(kWidth) / double(kHeight);
        return Eigen::Vector2d((f / aspect * c.x() / -c.z() + 1.0) / 2.0 * kWidth,
                               (1.0 - f * c.y() / -c.z()) / 2.0 * kHeight);
    }
};

inline View viewFrom(const Eigen::Vector3d& eye, const Eigen::Vector3d& target,
                     const Eigen::Vector3d& up = Eigen::Vector3d::UnitY())
{
    return View{eye, lookAt(eye, target, up)};
}

inline Ogre::Camera* placeCamera(RenderingTest::StartedScene& started, const View& view)
{
    Ogre::Camera* camera = started.scene.sceneManager()->getCamera("Camera_Hidden");
    camera->setNearClipDistance(0.05f);
    camera->setFarClipDistance(1000.0f);
    camera->setFOVy(Ogre::Degree(Ogre::Real(kFovY)));
    camera->setAspectRatio(float(kWidth) / float(kHeight));
    started.scene.followCamera(view.eye);
    started.scene.placeCamera(camera, view.eye, view.orientation);
    return camera;
}

inline QImage grabFrame(RenderingTest::StartedScene& started, Ogre::Camera* camera)
{
    OffscreenCapture capture;
    EXPECT_TRUE(capture.start(camera, kWidth, kHeight, Ogre::ColourValue::Black));
    started.scene.fireFrameStarted();
    capture.renderFrame();
    started.scene.fireFrameEnded();
    QImage image = capture.grabImage(false);
    capture.stop();
    return image;
}

// Distance from the pixel to the nearest pixel that passes the test;
// a large number when there is none within the radius.
template <class Test>
double nearestPixel(const QImage& image, const Eigen::Vector2d& at, int radius, Test test)
{
    double best = 1e9;
    for (int y = int(at.y()) - radius; y <= int(at.y()) + radius; ++y)
        for (int x = int(at.x()) - radius; x <= int(at.x()) + radius; ++x)
            if (x >= 0 && y >= 0 && x < image.width() && y < image.height() && test(image.pixel(x, y)))
                best = std::min(best, (Eigen::Vector2d(x + 0.5, y + 0.5) - at).norm());
    return best;
}

template <class Test>
int countPixels(const QImage& image, Test test)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += test(image.pixel(x, y)) ? 1 : 0;
    return count;
}

inline void saveShot(const QImage& image, const char* name)
{
    if (const char* folder = std::getenv("VESK_SCREENSHOTS"))
        image.save(QString::fromUtf8(folder) + "/" + name + ".png");
}

} // namespace RenderObjectTest

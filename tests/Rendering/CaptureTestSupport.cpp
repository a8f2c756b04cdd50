/*
 * Renders single frames of a scene off screen and predicts, in doubles, where a world point lands
 * in them. The same field of view and image size feed both the projection and the Ogre camera; if
 * only one side changed, predicted and drawn pixels would drift apart. A test usually makes a view
 * with grabLookAt, grabs a frame with it, and compares the blob centres found there with projected
 * points.
 */
#include "Rendering/CaptureTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include <Ogre.h>

#include "Rendering/OffscreenCapture.h"
#include "Rendering/OgreScene.h"

namespace RenderingTest {

Eigen::Quaterniond grabLookAt(const Eigen::Vector3d& eye, const Eigen::Vector3d& target, const Eigen::Vector3d& up)
{
    // The camera looks along -z, so its z axis points from the target back to the eye. The up
    // vector must not be parallel to it, or the cross product vanishes and the matrix is no
    // rotation.
    const Eigen::Vector3d z = (eye - target).normalized();
    const Eigen::Vector3d x = up.cross(z).normalized();
    Eigen::Matrix3d r;
    r << x, z.cross(x), z;
    return Eigen::Quaterniond(r);
}

Eigen::Vector2d GrabCamera::project(const Eigen::Vector3d& world) const
{
    const Eigen::Vector3d c = orientation.conjugate() * (world - eye);
    // Dividing by 360 turns the full angle into half of it in radians: 60 degrees gives 1 / tan(30
    // degrees), about 1.732. The point must lie in front of the camera, where c.z() is negative.
    const double f = 1.0 / std::tan(kGrabFovY * M_PI / 360.0);
    const double aspect = double(kGrabWidth) / double(kGrabHeight);
    const double x = f / aspect * c.x() / -c.z();
    const double y = f * c.y() / -c.z();
    // Maps -1 to 1 onto the image and flips y, since rows count downwards: a point on the view
    // axis lands at (160, 120).
    return Eigen::Vector2d((x + 1.0) / 2.0 * kGrabWidth, (1.0 - y) / 2.0 * kGrabHeight);
}

Ogre::Camera* placeGrabCamera(OgreScene& scene, const GrabCamera& view)
{
    Ogre::Camera* camera = scene.sceneManager()->getCamera("Camera_Hidden");
    camera->setNearClipDistance(0.1f);
    camera->setFarClipDistance(1000.0f);
    camera->setFOVy(Ogre::Degree(Ogre::Real(kGrabFovY)));
    scene.followCamera(view.eye);
    scene.placeCamera(camera, view.eye, view.orientation);
    return camera;
}

QImage grabFrame(OgreScene& scene, const GrabCamera& view)
{
    return grabFrame(scene, placeGrabCamera(scene, view));
}

QImage grabFrame(OgreScene& scene, Ogre::Camera* camera, bool keepAlpha)
{
    OffscreenCapture capture;
    // EXPECT, because ASSERT macros need a function that returns void.
    EXPECT_TRUE(capture.start(camera, kGrabWidth, kGrabHeight, Ogre::ColourValue::Black));
    scene.fireFrameStarted();
    capture.renderFrame();
    scene.fireFrameEnded();
    QImage image = capture.grabImage(keepAlpha);
    capture.stop();
    // Kept for looking at when the tests are asked to.
    if (const char* folder = std::getenv("VESK_SCREENSHOTS")) {
        // Counts across the whole process, so several grabs in one test get different file names.
        static int count = 0;
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "grab";
        image.save(QString::fromStdString(std::string(folder) + "/" + name + "-" + std::to_string(count++) + ".png"));
    }
    return image;
}

std::vector<Eigen::Vector2d> litBlobCentres(const QImage& image, int threshold)
{
    std::vector<Eigen::Vector2d> centres;
    const int w = image.width(), h = image.height();
    std::vector<char> seen(std::size_t(w * h), 0);
    auto lit = [&](int x, int y) {
        const QRgb p = image.pixel(x, y);
        return std::max({qRed(p), qGreen(p), qBlue(p)}) > threshold;
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (seen[std::size_t(y * w + x)] || !lit(x, y))
                continue;
            Eigen::Vector2d sum = Eigen::Vector2d::Zero();
            int count = 0;
            std::vector<std::pair<int, int>> stack{{x, y}};
            // Pixels are marked when pushed, not when popped, so none enters the stack twice and
            // is counted double.
            seen[std::size_t(y * w + x)] = 1;
            while (!stack.empty()) {
                const auto [px, py] = stack.back();
                stack.pop_back();
                // Pixel centres, to match the continuous coordinates of project(): a lone pixel at
                // column 10, row 20 gives (10.5, 20.5).
                sum += Eigen::Vector2d(px + 0.5, py + 0.5);
                ++count;
                for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    const int nx = px + dx, ny = py + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                        continue;
                    char& s = seen[std::size_t(ny * w + nx)];
                    if (!s && lit(nx, ny)) {
                        s = 1;
                        stack.emplace_back(nx, ny);
                    }
                }
            }
            centres.push_back(sum / count);
        }
    }
    return centres;
}

} // namespace RenderingTest

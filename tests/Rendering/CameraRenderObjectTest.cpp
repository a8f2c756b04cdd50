/*
 * Builds a camera with known intrinsics and pose, hands it to a CameraRenderObject in a started
 * scene, and checks names, world corners and captured pixels. Expected positions come from the
 * pinhole formula and from projecting world points through the same view that places the Ogre
 * camera, so geometry and picture are checked separately. The second test turns the displayed
 * image and checks that the corners stay put. The workspace element and the scene must outlive the
 * render object, which is built from pointers to both, and the object is taken out of the scene
 * before it is destroyed.
 */
#include <gtest/gtest.h>

#include <Ogre.h>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "Rendering/CameraRenderObject.h"
#include "Rendering/RenderObjectCapture.h"
#include "Workspace/WorkspaceCamera.h"

using RenderingTest::StartedScene;

namespace {

constexpr double kPyramidFocal = 100.0;

// A 640 x 480 camera with focal length 100 and the principal point at the
// image centre, at the centre looking along +z turned by the rotation
// (camera to world), with a red thumbnail.
WorkspaceCameraPtr pyramidTestCamera(const Eigen::Vector3d& centre, const Eigen::Matrix3d& cameraToWorld)
{
    VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
    Eigen::MatrixXd k(3, 3);
    k << kPyramidFocal, 0, 320, 0, kPyramidFocal, 240, 0, 0, 1;
    calibration->setK(k);
    VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
    camera->setImagePath("a.jpg", 640, 480);
    camera->setId(7);
    camera->setCalibration(calibration);
    // The camera stores world to camera, so the rotation is transposed. The translation below is
    // -r * centre, which makes r * centre + t zero: the centre maps to the camera's own origin.
    const Eigen::Matrix3d r = cameraToWorld.transpose();
    camera->setRotation(Eigen::MatrixXd(r));
    camera->setTranslation(Eigen::VectorXd(-r * centre));
    // No photograph behind the path: the thumbnail is set by hand.
    WorkspaceCameraPtr element(new WorkspaceCamera(camera, nullptr, 0, 0));
    // One tenth of 640 x 480, so the thumbnail keeps the 4:3 shape of the image. The rotation test
    // relies on the 64 and 48.
    QImage thumbnail(64, 48, QImage::Format_ARGB32);
    thumbnail.fill(QColor(255, 0, 0));
    element->thumbnail() = thumbnail;
    return element;
}

} // namespace

TEST(RenderObjects, CameraPyramidAndPhotoLandAtTheirProjections)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    using namespace RenderObjectTest;
    // At 5e6 neighbouring floats are 0.5 apart, more than the pyramid's depth of 0.2. The second
    // offset therefore fails if project coordinates reach the GPU in single precision before the
    // render origin is taken off.
    for (const Eigen::Vector3d& offset : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(5e6, 5e6, 300)}) {
        SCOPED_TRACE(offset.transpose());
        StartedScene started;
        ASSERT_TRUE(started.initialised);
        OgreScene& scene = started.scene;
        scene.setRenderOrigin(offset + Eigen::Vector3d(0.2, 0.1, -0.3));
        const WorkspaceCameraPtr element = pyramidTestCamera(offset, Eigen::Matrix3d::Identity());
        CameraRenderObject object(element.get(), &scene.renderFrame());
        EXPECT_EQ(object.type(), RenderObjectType::Camera);
        // The names join the image file name and the id 7, so two cameras with the same file name
        // but different ids get different Ogre resources.
        EXPECT_EQ(object.name(), "Camera a.jpg_7");
        EXPECT_EQ(object.photoMaterial()->getName(), "CameraImageMateriala.jpg_7");
        EXPECT_EQ(object.frustumMaterial()->getName(), "CameraFrustumMateriala.jpg_7");
        EXPECT_EQ(object.photoTexture()->getName(), "a.jpg_7");
        object.setPyramidScale(0.2);
        object.setPyramidColor(Ogre::ColourValue(0, 1, 0, 1));
        scene.addRenderObject(&object);

        // The rectangle at depth 0.2 with half-width 0.2 W / 2f.
        const std::array<Eigen::Vector3d, 4> corners = object.worldCorners();
        const Eigen::Vector3d centre = scene.renderFrame().worldFromProject(offset);
        // With scale 0.2 the half-width is 0.2 * 640 / 200 = 0.64 and the half-height 0.2 * 480 /
        // 200 = 0.48. Corner 1 lies on the +x side and corner 0 on the -y side.
        EXPECT_NEAR((corners[1] - centre).z(), 0.2, 1e-8);
        EXPECT_NEAR((corners[1] - centre).x(), 0.2 * 640 / (2 * kPyramidFocal), 1e-8);
        EXPECT_NEAR((corners[0] - centre).y(), -0.2 * 480 / (2 * kPyramidFocal), 1e-8);

        const View view = viewFrom(centre + Eigen::Vector3d(0.6, 0.5, -1.2), centre + Eigen::Vector3d(0, 0, 0.2));
        Ogre::Camera* camera = placeCamera(started, view);
        const QImage image = grabFrame(started, camera);
        saveShot(image, offset.isZero() ? "camera-pyramid" : "camera-pyramid-georeferenced");
        auto green = [](QRgb p) { return qGreen(p) > 150 && qRed(p) < 100; };
        for (const Eigen::Vector3d& c : corners) {
            // The point halfway along a ray lies away from both the apex and the rectangle, so a
            // green pixel there can only come from the ray itself.
            const Eigen::Vector2d middle = view.project(0.5 * (centre + c));
            EXPECT_LE(nearestPixel(image, middle, 3, green), 2.0) << "ray to " << c.transpose();
        }
        // Corner 2 shares an edge with both corner 0 and corner 1, so the array does not walk
        // round the rectangle. For a diagonal pair the midpoint would fall in the middle of the
        // photo, where no green line runs.
        for (std::size_t i : {0, 1}) {
            const Eigen::Vector3d edge = 0.5 * (corners[i] + corners[2]);
            EXPECT_LE(nearestPixel(image, view.project(edge), 3, green), 2.0) << "edge " << i;
        }
        // The red photo at half alpha over black, inside the rectangle.
        const Eigen::Vector2d photo = view.project(0.25 * (corners[0] + corners[1] + corners[2] + corners[3]));
        const QRgb inside = image.pixel(int(photo.x()), int(photo.y()));
        // 255 * 0.5 is 127.5; the margin of 20 leaves room for blending and filtering.
        EXPECT_NEAR(qRed(inside), 128, 20);
        EXPECT_LT(qGreen(inside), 20);

        // Without the frustum only the photo is left.
        object.setFrustumVisible(false);
        object.update(true);
        const QImage photoOnly = grabFrame(started, camera);
        EXPECT_EQ(countPixels(photoOnly, green), 0);
        EXPECT_GT(countPixels(photoOnly, [](QRgb p) { return qRed(p) > 100 && qGreen(p) < 20; }), 200);
        // update(false) leaves nothing drawn.
        object.update(false);
        // The sections themselves are gone, not just hidden, and the grab below confirms it on the
        // black background.
        EXPECT_EQ(object.manualObject()->getNumSections(), 0u);
        EXPECT_EQ(countPixels(grabFrame(started, camera), [](QRgb p) { return qRed(p) > 30 || qGreen(p) > 30; }), 0);
        scene.removeRenderObject(&object);
    }
}

// The display rotation turns the node and the texture, not the corners.
TEST(RenderObjects, CameraImageRotationKeepsTheCornersInPlace)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    // A tilted axis gives a rotation with no zero entries, so a swapped or transposed axis cannot
    // go unnoticed as it could with the identity.
    const Eigen::Matrix3d turn = Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, -2, 0.5).normalized()).toRotationMatrix();
    const WorkspaceCameraPtr element = pyramidTestCamera(Eigen::Vector3d(3, -1, 2), turn);
    CameraRenderObject object(element.get(), &started.scene.renderFrame());
    object.setPyramidScale(0.5);
    started.scene.addRenderObject(&object);
    const std::array<Eigen::Vector3d, 4> before = object.worldCorners();
    const Eigen::Quaterniond orientation = object.derivedOrientation();
    EXPECT_LE(orientation.angularDistance(Eigen::Quaterniond(turn)), 1e-9);
    EXPECT_EQ(object.photoTexture()->getWidth(), 64u);

    // The three calls after the new angle each renew one part: the node's transform, the turned
    // texture, and the drawn geometry that has to fit both.
    element->getCamera()->setImageRotation(float(M_PI / 2));
    object.updateCameraTransform();
    object.loadPhotoTexture();
    object.update(true);
    // The turn of a float angle may add a pixel.
    EXPECT_NEAR(double(object.photoTexture()->getWidth()), 48.0, 1.0);
    // A quarter turn is about 1.57 rad, so more than 1 shows that the node really turned. Equal
    // corners below then mean that the local geometry was turned back by the same angle.
    EXPECT_GT(object.derivedOrientation().angularDistance(orientation), 1.0);
    const std::array<Eigen::Vector3d, 4> after = object.worldCorners();
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_LE((after[i] - before[i]).norm(), 1e-6) << i;
    started.scene.removeRenderObject(&object);
}

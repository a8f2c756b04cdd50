/*
 * Drives the camera controller through synthetic Qt events and hand-made frame events, with OGRE
 * running but nothing drawn. Input and poses go to the controller, which passes them to the active
 * style or to a running animation; the result is read from the double-precision view camera and
 * from the OGRE node, which holds the pose relative to the render origin. The fixture's shift,
 * settings and signal counters are shared by the helpers and tests. CameraAnimation, which holds
 * the key frames of flights and key point animations, is also tested alone at the end.
 */
#include <gtest/gtest.h>

#include <Ogre.h>
#include <OgreDefaultHardwareBufferManager.h>

#include "CameraInput.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Rendering/CameraAnimation.h"
#include "Rendering/CameraKeyMapper.h"
#include "Rendering/CameraKeyPointAnimator.h"
#include "Rendering/EulerAngles.h"
#include "Rendering/FreeLookCameraController.h"
#include "Rendering/OgreCameraController.h"
#include "Rendering/OgrePivotMarker.h"
#include "Rendering/OrbitCameraController.h"
#include "Rendering/PivotCameraController.h"
#include "Rendering/RenderFrame.h"

namespace {

using CameraInput::expectPose;

// OGRE without a render system, a camera in the scene tree and a
// controller over a settings store with the embedded defaults.
class ControllerScene : public ::testing::Test {
protected:
    ControllerScene() : settings(false, true)
    {
        // World coordinates minus this shift are what OGRE gets, so (5e6 + 1, 5e6 + 2, 290)
        // becomes (1, 2, -10).
        frame.setShift(Eigen::Vector3d(5e6, 5e6, 300));
        // The angles below are written for a y-up scene.
        settings.setValue("Application", "UpAxis", std::string("Y"));
        // The log manager must exist before Root, which otherwise makes its own. The last argument
        // of createLog suppresses the log file.
        logs = new Ogre::LogManager;
        logs->createLog("", true, false, true);
        root = std::make_unique<Ogre::Root>("", "", "");
        // Keeps vertex and index buffers in main memory, since there is no render system to supply
        // a buffer manager.
        buffers = std::make_unique<Ogre::DefaultHardwareBufferManager>();
        // Creates OGRE's default materials, which normally happens when the first render window
        // opens.
        Ogre::MaterialManager::getSingleton().initialise();
        scene = root->createSceneManager();
        camera = scene->createCamera("Camera_Test");
        // The pose is carried by this child node, not by the camera, so the tests read the
        // camera's parent node.
        scene->getRootSceneNode()->createChildSceneNode()->attachObject(camera);
        controller = std::make_unique<OgreCameraController>(camera, frame);
        controller->environment().setSettings(&settings);
        QObject::connect(controller.get(), &OgreCameraController::animationStarted, [this] { ++started; });
        QObject::connect(controller.get(), &OgreCameraController::animationStopped, [this] { ++stopped; });
    }
    // The order matters: the controller removes its light from the scene as it goes, so the scene
    // manager must still be there, and Root writes to the log while it shuts down, so the log
    // manager goes last.
    ~ControllerScene() override
    {
        controller.reset();
        root->destroySceneManager(scene);
        buffers.reset();
        root.reset();
        delete logs;
    }

    // Stands in for one turn of the render loop. To OGRE a false result from this callback means
    // stop rendering, so each call must return true.
    void frameAfter(float seconds)
    {
        Ogre::FrameEvent event;
        event.timeSinceLastEvent = seconds;
        event.timeSinceLastFrame = seconds;
        EXPECT_TRUE(controller->frameRenderingQueued(event));
    }
    // Qt gives the wheel angle in eighths of a degree; 120 is one notch of a common mouse.
    void wheel(int delta)
    {
        QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        controller->wheelMoved(&event);
    }
    void mousePress(double x, double y)
    {
        const QPointF p(x, y);
        QMouseEvent event(QEvent::MouseButtonPress, p, p, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        controller->mousePressed(&event);
    }
    void mouseRelease(double x, double y)
    {
        const QPointF p(x, y);
        // On a release the button that changed is the left one, but the set of buttons still held
        // is already empty.
        QMouseEvent event(QEvent::MouseButtonRelease, p, p, p, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        controller->mouseReleased(&event);
    }
    // Sends the press alone, so the key counts as held until a test sends the release.
    void keyPress(int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        controller->keyPressed(&event);
    }
    // The OGRE camera's pose back in world coordinates.
    Eigen::Vector3d ogrePosition() const { return frame.worldFromOgre(camera->getParentSceneNode()->getPosition()); }
    Eigen::Quaterniond ogreOrientation() const
    {
        const Ogre::Quaternion q = camera->getParentSceneNode()->getOrientation();
        // Both constructors take w first, although Eigen stores the coefficients as x, y, z, w.
        return Eigen::Quaterniond(q.w, q.x, q.y, q.z);
    }

    SettingsQt settings;
    RenderFrame frame;
    Ogre::LogManager* logs;
    std::unique_ptr<Ogre::Root> root;
    std::unique_ptr<Ogre::DefaultHardwareBufferManager> buffers;
    Ogre::SceneManager* scene = nullptr;
    Ogre::Camera* camera = nullptr;
    std::unique_ptr<OgreCameraController> controller;
    int started = 0;
    int stopped = 0;
};

TEST_F(ControllerScene, StartsInFreeLookWithAHiddenHeadLight)
{
    EXPECT_EQ(controller->cameraStyle(), 0);
    EXPECT_EQ(controller->activeStyle(), controller->freeLookStyle());
    EXPECT_EQ(controller->defaultAnimationDuration(), 1.0f);
    EXPECT_TRUE(controller->isInputEnabled());
    EXPECT_FALSE(controller->isAnimating());
    EXPECT_EQ(controller->animationState(), nullptr);

    // The light's name is the camera's name with " Light" added, so it differs from camera to
    // camera.
    ASSERT_TRUE(scene->hasLight("Camera_Test Light"));
    Ogre::Light* light = controller->headLight();
    EXPECT_EQ(light, scene->getLight("Camera_Test Light"));
    EXPECT_EQ(light->getType(), Ogre::Light::LT_POINT);
    EXPECT_EQ(light->getDiffuseColour(), Ogre::ColourValue(0.7f, 0.7f, 0.7f));
    EXPECT_EQ(light->getSpecularColour(), Ogre::ColourValue(0, 0, 0));
    // The light exists from the start but stays hidden until it is enabled.
    EXPECT_FALSE(controller->isLightEnabled());
    controller->setLightEnabled(true);
    EXPECT_TRUE(light->getVisible());

    // The view camera took the OGRE camera's frustum.
    EXPECT_NEAR(controller->fieldOfView(), camera->getFOVy().valueRadians(), 1e-7);
    EXPECT_EQ(controller->viewCamera().nearClipDistance(), camera->getNearClipDistance());

    // Destroying the controller must take the light out of the scene. The fixture's destructor
    // resets the pointer once more, which does nothing when it is empty.
    controller.reset();
    EXPECT_FALSE(scene->hasLight("Camera_Test Light"));
}

TEST_F(ControllerScene, GeoreferencedPosesReachTheOgreCameraNearTheRenderOrigin)
{
    // At 5e6 floats are 0.5 apart, so 1.25 would be lost there. Relative to the shift the offsets
    // are small binary fractions, which a float holds exactly, so the node can be compared without
    // a tolerance.
    const Eigen::Vector3d position(5e6 + 1.25, 5e6 - 2.5, 303.125);
    const Eigen::Quaterniond orientation = CameraInput::yawPitch(30, -20);
    controller->setCameraPose(position, orientation);
    expectPose(controller->viewCamera(), position, orientation);
    EXPECT_EQ(camera->getParentSceneNode()->getPosition(), Ogre::Vector3(1.25f, -2.5f, 3.125f));
    EXPECT_LT(ogreOrientation().angularDistance(orientation), 1e-6);
    // The light follows at the next frame.
    frameAfter(0.01f);
    EXPECT_EQ(controller->headLight()->getParentSceneNode()->getPosition(), Ogre::Vector3(1.25f, -2.5f, 3.125f));

    // Rays come from the double-precision camera.
    const ViewCamera::Ray ray = controller->cameraToViewportRay(0.5, 0.5);
    // The middle of the viewport looks along the camera's own -z axis.
    EXPECT_LT((ray.direction - orientation * -Eigen::Vector3d::UnitZ()).norm(), 1e-12);
    // The ray starts on the near plane, not at the eye, so its origin may be off by the near
    // distance.
    EXPECT_LT((ray.origin - position).norm(), camera->getNearClipDistance() * 1.001);
}

// The orbit and pivot styles level the view. A pose set while one of them
// is active is levelled at once, so the pose read back before the next
// frame (a key point added right away) is the one that frame shows.
TEST_F(ControllerScene, APoseSetInALevelledStyleIsTheOneTheNextFrameShows)
{
    // Multiplied from the right, the 0.9 radians turn about the camera's own view axis and are
    // pure roll.
    const Eigen::Quaterniond rolled(CameraInput::yawPitch(30, -20) *
                                    Eigen::AngleAxisd(0.9, Eigen::Vector3d::UnitZ()));
    // Style 1 is orbit and 2 is pivot; 0 is free look, which does not level.
    for (int style : {1, 2}) {
        controller->setCameraStyle(style);
        controller->setCameraPose(Eigen::Vector3d(5e6 + 2, 5e6 - 1, 301), rolled);
        const Eigen::Vector3d position = controller->viewCamera().position();
        const Eigen::Quaterniond orientation = controller->viewCamera().orientation();
        // The levelled pose differs from the rolled one by 0.9, the size of the roll put in: the
        // roll is gone and the direction of view is kept.
        EXPECT_NEAR(orientation.angularDistance(rolled), 0.9, 1e-6) << "style " << style << " keeps no roll";
        frameAfter(0.01f);
        expectPose(controller->viewCamera(), position, orientation, 1e-6);
    }
}

// In a z-up scene the orbit and pivot styles level about z: a view along a
// horizontal axis with z up is kept as it is, and a rolled one loses its
// roll about the view axis, so that z stays up on the screen.
TEST_F(ControllerScene, AZUpSceneIsLevelledAboutZ)
{
    // Changed after the controller was built, so the axis has to be read when a pose is levelled
    // and not just once at the start.
    settings.setValue("Application", "UpAxis", std::string("Z"));
    const Eigen::Vector3d x = Eigen::Vector3d::UnitX(), y = Eigen::Vector3d::UnitY(), z = Eigen::Vector3d::UnitZ();
    // Camera axes (right, up, back) as columns.
    const auto pose = [](const Eigen::Vector3d& right, const Eigen::Vector3d& up, const Eigen::Vector3d& back) {
        Eigen::Matrix3d m;
        m << right, up, back;
        return Eigen::Quaterniond(m);
    };
    // Four horizontal views, a quarter turn apart. In each, right x up = back, as in y x z = x; a
    // left-handed triple would not be a rotation and could not become a quaternion.
    const Eigen::Quaterniond views[] = {pose(y, z, x), pose(-y, z, -x), pose(x, z, -y), pose(-x, z, y)};
    for (int style : {1, 2}) {
        controller->setCameraStyle(style);
        for (const Eigen::Quaterniond& view : views) {
            controller->setCameraPose(Eigen::Vector3d(5e6 + 2, 5e6 - 1, 301), view);
            EXPECT_LT(controller->cameraOrientation().angularDistance(view), 1e-9) << "style " << style;
            const Eigen::Quaterniond rolled(view * Eigen::AngleAxisd(0.4, Eigen::Vector3d::UnitZ()));
            controller->setCameraPose(Eigen::Vector3d(5e6 + 2, 5e6 - 1, 301), rolled);
            // The expected result is the view before the roll: levelling takes away the 0.4
            // radians and leaves the heading alone.
            EXPECT_LT(controller->cameraOrientation().angularDistance(view), 1e-9) << "style " << style;
        }
    }
}

// A view straight down, with y up on the screen, stays exactly that in the
// orbit and pivot styles whichever axis is up: no rounding moves the ray
// through the centre off the vertical.
TEST_F(ControllerScene, AViewStraightDownIsKeptExactly)
{
    for (const char* up : {"Y", "Z"})
        for (int style : {1, 2}) {
            SCOPED_TRACE(std::string(up) + " up, style " + std::to_string(style));
            settings.setValue("Application", "UpAxis", std::string(up));
            controller->setCameraStyle(style);
            // Identity looks along -z with y up on the screen. With z up this is the pole, where
            // the view direction gives no heading and the screen's up has to supply it; with y up
            // it is an ordinary level view.
            controller->setCameraPose(Eigen::Vector3d(5e6, 5e6, 312), Eigen::Quaterniond::Identity());
            frameAfter(0.01f);
            // Compared coefficient by coefficient without a tolerance, so even the negated
            // quaternion, which is the same rotation, would fail.
            EXPECT_EQ(controller->cameraOrientation().coeffs(), Eigen::Quaterniond::Identity().coeffs());
            const ViewCamera::Ray ray = controller->cameraToViewportRay(0.5, 0.5);
            EXPECT_EQ(ray.direction, -Eigen::Vector3d::UnitZ());
            // Height is left out because the ray starts on the near plane, below the camera; x and
            // y must not move at all.
            EXPECT_EQ(ray.origin.head<2>(), controller->cameraPosition().head<2>());
        }
}

TEST_F(ControllerScene, StyleNumbersSwitchAndAreStored)
{
    settings.setValue("Rendering", "CameraStyle", 0);
    const struct {
        int style;
        int active;
        int stored;
    } steps[] = {{1, 1, 1}, {2, 2, 2}, {3, 2, 2}, {-1, 2, 2}, {0, 0, 0}, {2, 2, 2}, {1, 1, 1}};
    for (const auto& step : steps) {
        controller->setCameraStyle(step.style);
        EXPECT_EQ(controller->cameraStyle(), step.active) << step.style;
        EXPECT_EQ(settings.getInt("Rendering", "CameraStyle"), step.stored) << step.style;
    }
    EXPECT_EQ(controller->activeStyle(), controller->orbitStyle());
    // The active style's number again: not even a settings write.
    settings.setValue("Rendering", "CameraStyle", 7);
    controller->setCameraStyle(1);
    EXPECT_EQ(settings.getInt("Rendering", "CameraStyle"), 7);

    // The orbit style synchronised with the camera when it became active.
    controller->setCameraStyle(0);
    // Set while free look is active, so orbit learns of this pose when it is switched to and not
    // before.
    controller->setCameraPose(Eigen::Vector3d(0, 0, 40), Eigen::Quaterniond::Identity());
    controller->setCameraStyle(1);
    // In this y-up scene the identity view is level, so the pitch is 0.
    EXPECT_NEAR(controller->orbitStyle()->pitch(), 0.0, 1e-9);
}

TEST_F(ControllerScene, SettingsReachTheirStyles)
{
    controller->setTopSpeed(120);
    controller->setAcceleration(4);
    controller->setZoomSpeed(2.5);
    controller->setRotationCenter(Eigen::Vector3d(1, 2, 3));
    controller->setInteractionMode(1);
    EXPECT_EQ(controller->freeLookStyle()->topSpeed(), 120);
    EXPECT_EQ(controller->freeLookStyle()->acceleration(), 4);
    EXPECT_EQ(controller->orbitStyle()->zoomSpeed(), 2.5);
    // The zoom speed goes to the orbit style alone; the pivot style keeps its 1.0.
    EXPECT_EQ(controller->pivotStyle()->zoomSpeed(), 1.0);
    // The rotation centre goes to both styles that turn about a point, though neither is active
    // here.
    EXPECT_EQ(controller->orbitStyle()->target(), Eigen::Vector3d(1, 2, 3));
    EXPECT_EQ(controller->pivotStyle()->target(), Eigen::Vector3d(1, 2, 3));
    // The casts to the common base give the list one element type. The mode must reach the
    // inactive styles too, so that it still holds after a switch.
    for (CameraStyleController* style :
         {static_cast<CameraStyleController*>(controller->freeLookStyle()),
          static_cast<CameraStyleController*>(controller->orbitStyle()),
          static_cast<CameraStyleController*>(controller->pivotStyle())})
        EXPECT_EQ(style->interactionMode(), 1);
    // Interaction mode 1 also switches the projection to orthographic.
    EXPECT_TRUE(controller->isOrthographic());
}

TEST_F(ControllerScene, TheFrameLoopFliesTheActiveStyleWithTheKeyTable)
{
    CameraKeyMapper keys(settings);
    // The mapper turns key codes into camera movements; W is bound to forward.
    controller->environment().setKeyMapper(&keys);
    controller->setTopSpeed(40);
    controller->setAcceleration(3);
    controller->setCameraPose(Eigen::Vector3d(5e6, 5e6, 300), Eigen::Quaterniond::Identity());
    keyPress(Qt::Key_W);
    EXPECT_TRUE(controller->isMoving());
    frameAfter(0.125f);
    // 3 * 40 * 0.125 = 15 units/s forward (-z) for 0.125 s.
    expectPose(controller->viewCamera(), Eigen::Vector3d(5e6, 5e6, 300 - 1.875), Eigen::Quaterniond::Identity());
    // The 1.875 units are a sum of powers of two, so the float in the scene node is exact.
    EXPECT_EQ(camera->getParentSceneNode()->getPosition(), Ogre::Vector3(0, 0, -1.875f));

    // Switched off, a key reaches nothing.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_W, Qt::NoModifier);
    // The release goes in while input is still on. Otherwise W would count as held and the check
    // below would not show whether the new press was ignored.
    controller->keyReleased(&release);
    controller->stopMotion();
    controller->setInputEnabled(false);
    keyPress(Qt::Key_W);
    frameAfter(0.125f);
    EXPECT_FALSE(controller->isMoving());
    expectPose(controller->viewCamera(), Eigen::Vector3d(5e6, 5e6, 300 - 1.875), Eigen::Quaterniond::Identity());
}

TEST_F(ControllerScene, DuringAFlightTheWheelIsIgnoredButAPressReachesTheStyle)
{
    controller->setCameraStyle(1);
    // The orbit distance is the measure of whether a wheel event arrived: a zoom changes it, an
    // ignored event leaves it as it is.
    const double distance = controller->orbitStyle()->distance();
    wheel(120);
    EXPECT_LT(controller->orbitStyle()->distance(), distance) << "a notch zooms while idle";

    const double zoomed = controller->orbitStyle()->distance();
    controller->animateTo(Eigen::Vector3d(10, 0, 0), Eigen::Quaterniond::Identity());
    ASSERT_TRUE(controller->isAnimating());
    // A flight counts as movement, although no key or button is held.
    EXPECT_TRUE(controller->isMoving());
    wheel(120);
    EXPECT_EQ(controller->orbitStyle()->distance(), zoomed);
    // The press is let through during the flight, unlike the wheel, and the style starts its drag
    // at once.
    mousePress(100, 100);
    EXPECT_TRUE(controller->orbitStyle()->isMoving()) << "the press started a drag";
    mouseRelease(100, 100);
    EXPECT_TRUE(controller->orbitStyle()->isMoving()) << "releases wait for the flight";

    // Input switched off reaches nothing.
    controller->stopMotion();
    controller->setInputEnabled(false);
    wheel(120);
    EXPECT_EQ(controller->orbitStyle()->distance(), zoomed);
}

TEST_F(ControllerScene, AFlightHalvesTheWayEachStepAndLandsOnTheTarget)
{
    controller->setAnimationDuration(1.5f);
    const Eigen::Vector3d start(5e6, 5e6, 400);
    const Eigen::Vector3d target(5e6 + 100, 5e6 - 60, 340);
    controller->setCameraPose(start, Eigen::Quaterniond::Identity());
    const Eigen::Quaterniond end = CameraInput::yawPitch(90, 0);
    // A duration of 0 takes the one set above, so the flight lasts 1.5 seconds.
    controller->animateTo(target, end, 0.0f);

    const CameraAnimation* flight = controller->animationState();
    ASSERT_NE(flight, nullptr);
    EXPECT_EQ(flight->length(), 1.5);
    // Thirty frames make 29 intervals, which is why the times are divided by 29.
    ASSERT_EQ(flight->keyFrames().size(), 30u);
    for (int i = 0; i < 29; ++i) {
        // Worked out in float and then widened, as an exact match needs the same rounding; a
        // division in double would differ in the last digits.
        EXPECT_EQ(flight->keyFrames()[std::size_t(i)].time, double(float(i) * 1.5f / 29.0f)) << i;
        // Half of what is left is covered in each interval: of the 100 units in x, 0, 50, 75 and
        // so on. At i = 28 less than a millionth of a unit remains.
        EXPECT_LT((flight->keyFrames()[std::size_t(i)].position - (target - (target - start) * std::pow(0.5, i))).norm(),
                  1e-9);
    }
    EXPECT_EQ(flight->keyFrames().back().time, 1.5);
    EXPECT_EQ(started, 0) << "a flight emits no start";

    // One interval ends on the second key frame, halfway in position and in rotation.
    frameAfter(1.5f / 29.0f);
    EXPECT_LT((controller->cameraPosition() - (start + target) / 2).norm(), 1e-6);
    EXPECT_LT(controller->cameraOrientation().angularDistance(Eigen::Quaterniond::Identity().slerp(0.5, end)), 1e-6);
    EXPECT_TRUE(controller->isAnimating());
    // Near the origin the coordinates are at most 100, where floats are less than 1e-5 apart; the
    // world values themselves would be rounded to 0.5.
    EXPECT_LT((ogrePosition() - controller->cameraPosition()).norm(), 1e-4) << "single precision near the origin";

    // Two more seconds for a flight of 1.5, so several frames pass after the landing. They must
    // neither move the camera nor report the stop a second time.
    for (int i = 0; i < 40; ++i)
        frameAfter(0.05f);
    EXPECT_FALSE(controller->isAnimating());
    EXPECT_EQ(stopped, 1);
    expectPose(controller->viewCamera(), target, end);
}

TEST_F(ControllerScene, FlightOrientations)
{
    // A photograph's identity orientation in free look: looking along +z
    // with y down.
    controller->animateTo(Eigen::Vector3d::Zero(), Eigen::Quaterniond::Identity(), 1.0f, true);
    controller->stepAnimation(1.0f);
    // The diagonal (1, -1, -1) keeps right and flips up and back, half a turn about x.
    EXPECT_LT((controller->cameraOrientation().toRotationMatrix() - Eigen::Vector3d(1, -1, -1).asDiagonal().toDenseMatrix())
                  .norm(),
              1e-12);
    EXPECT_EQ(stopped, 1);

    // In orbit a rolled orientation arrives without its roll.
    controller->setCameraStyle(1);
    const Eigen::Quaterniond rolled(EulerAngles::fromYXZ(0.5, -0.3, 0.4));
    controller->animateTo(Eigen::Vector3d(0, 0, 30), rolled, 2.0f);
    // Half a second more than the flight lasts; the surplus is cut off at the last key frame.
    controller->stepAnimation(2.5f);
    double yaw, pitch, roll;
    EulerAngles::toYXZ(controller->cameraOrientation().toRotationMatrix(), yaw, pitch, roll);
    EXPECT_NEAR(yaw, 0.5, 1e-12);
    EXPECT_NEAR(pitch, -0.3, 1e-12);
    EXPECT_NEAR(roll, 0.0, 1e-12);
    // The style's angles wrap in single precision.
    EXPECT_NEAR(controller->orbitStyle()->pitch(), 360 - 0.3 * 180 / M_PI, 1e-4) << "the style synced at the end";

    // A photograph's pose arrives as it is in orbit and pivot, tilt
    // included, and the style keeps it while it
    // steers the camera; the next sync levels the view again.
    for (int style : {1, 2}) {
        SCOPED_TRACE(style);
        controller->setCameraStyle(style);
        const Eigen::Quaterniond photo(EulerAngles::fromYXZ(0.5, -0.3, 0.2));
        // Multiplied from the right, the flip acts on the photograph's own axes and leaves its
        // position in the world alone.
        const Eigen::Matrix3d expected =
            photo.toRotationMatrix() * Eigen::Vector3d(1, -1, -1).asDiagonal().toDenseMatrix();
        controller->animateTo(Eigen::Vector3d(0, 0, 30), photo, 2.0f, true);
        controller->stepAnimation(2.5f);
        EXPECT_LT((controller->cameraOrientation().toRotationMatrix() - expected).norm(), 1e-9);
        // A frame after the landing lets the style steer again; it must not level what the flight
        // delivered.
        controller->frameRenderingQueued(Ogre::FrameEvent{0.0f, 0.01f});
        EXPECT_LT((controller->cameraOrientation().toRotationMatrix() - expected).norm(), 1e-6) << "kept";
        // Setting the pose the camera already has changes nothing by itself but makes the style
        // synchronise, and that removes the tilt.
        controller->setCameraPose(controller->cameraPosition(), controller->cameraOrientation());
        controller->frameRenderingQueued(Ogre::FrameEvent{0.0f, 0.01f});
        EulerAngles::toYXZ(controller->cameraOrientation().toRotationMatrix(), yaw, pitch, roll);
        EXPECT_NEAR(roll, 0.0, 1e-9) << "levelled by the next sync";
    }

    // A second flight starts wherever the camera is.
    controller->setCameraStyle(0);
    controller->setCameraPose(Eigen::Vector3d::Zero(), Eigen::Quaterniond::Identity());
    controller->animateTo(Eigen::Vector3d(64, 0, 0), Eigen::Quaterniond::Identity(), 1.0f);
    // One of 29 intervals covers half of the 64 units, so the camera is at x = 32 when the second
    // flight begins.
    controller->stepAnimation(1.0f / 29.0f);
    const Eigen::Vector3d midway = controller->cameraPosition();
    controller->animateTo(Eigen::Vector3d(0, 64, 0), Eigen::Quaterniond::Identity(), 1.0f);
    // The new flight's first key frame is the pose in mid-flight, neither the old start nor the
    // old target, so the camera does not jump.
    EXPECT_LT((controller->animationState()->keyFrames().front().position - midway).norm(), 1e-12);
    EXPECT_LT((midway - Eigen::Vector3d(32, 0, 0)).norm(), 1e-9);
}

TEST_F(ControllerScene, OrthographicWindowFollowsTheViewAndTheGrid)
{
    const struct {
        // The longer side of the view gets 100 units and the other follows the aspect ratio: 1200
        // x 600 gives 100 x 50, and 600 x 1200 the reverse.
        double width, height, windowWidth, windowHeight;
    } cases[] = {{1200, 600, 100, 50}, {600, 1200, 50, 100}, {800, 800, 100, 100}};
    for (const auto& c : cases) {
        controller->setOrthographic(c.width, c.height);
        EXPECT_NEAR(controller->orthoWindowWidth(), c.windowWidth, 1e-9) << c.width << " x " << c.height;
        EXPECT_NEAR(controller->orthoWindowHeight(), c.windowHeight, 1e-9);
        EXPECT_NEAR(camera->getOrthoWindowWidth(), c.windowWidth, 1e-4);
        EXPECT_NEAR(camera->getOrthoWindowHeight(), c.windowHeight, 1e-4);
    }
    EXPECT_EQ(camera->getProjectionType(), Ogre::PT_ORTHOGRAPHIC);
    EXPECT_EQ(camera->getNearClipDistance(), 0.01f);
    EXPECT_EQ(camera->getFarClipDistance(), 500.0f);
    EXPECT_TRUE(controller->isOrthographic());

    // The far clip is ten times the grid size, so 20 gives 200. The setting takes effect at the
    // next projection switch.
    settings.setValue("Rendering", "GridSize", 20.0);
    controller->setPerspective();
    EXPECT_EQ(camera->getProjectionType(), Ogre::PT_PERSPECTIVE);
    EXPECT_EQ(camera->getFarClipDistance(), 200.0f);
    EXPECT_FALSE(controller->isOrthographic());
    // A depth scale larger than the grid (a project's box) takes the far
    // clip with it, through projection switches too; 0 gives the grid's.
    controller->setDepthScale(640.0);
    EXPECT_EQ(camera->getFarClipDistance(), 6400.0f);
    controller->setOrthographic(800, 800);
    EXPECT_EQ(camera->getFarClipDistance(), 6400.0f);
    controller->setPerspective();
    controller->setDepthScale(0.0);
    EXPECT_EQ(camera->getFarClipDistance(), 200.0f);

    // The viewport's aspect ratio, set on the OGRE camera, rules the width.
    camera->setAspectRatio(2.0f);
    // Sets the window's height; the width is the height times the aspect ratio, 30 * 2 = 60.
    controller->setOrthoWindow(30);
    EXPECT_NEAR(controller->orthoWindowWidth(), 60, 1e-9);
    // Given the width, the height is worked out and kept: 30 / 2 = 15.
    controller->setOrthoWindowWidth(30);
    EXPECT_NEAR(controller->orthoWindowHeight(), 15, 1e-9);
    // Nothing the controller does undoes the viewport's aspect ratio.
    controller->animateTo(Eigen::Vector3d(1, 2, 3), Eigen::Quaterniond::Identity(), 1.0f);
    // Changed in mid-flight, so that both a frame step and the stop get a chance to overwrite it.
    camera->setAspectRatio(1.5f);
    frameAfter(0.1f);
    controller->stopMotion();
    EXPECT_EQ(camera->getAspectRatio(), 1.5f);
    // The height of 15 stayed, and the width follows the new ratio: 15 * 1.5 = 22.5.
    EXPECT_NEAR(controller->orthoWindowWidth(), 22.5, 1e-6);
}

TEST_F(ControllerScene, StateRoundTrips)
{
    controller->setCameraStyle(2);
    controller->setCameraPose(Eigen::Vector3d(5e6 + 3, 5e6, 320), CameraInput::yawPitch(45, -10));
    controller->setTarget(Eigen::Vector3d(5e6, 5e6, 300));
    const CameraControllerState saved = controller->captureState();
    EXPECT_EQ(saved.style, 2);

    // Style, pose and target are all changed, so a value that restoring leaves out shows up below.
    controller->setCameraStyle(0);
    controller->setCameraPose(Eigen::Vector3d::Zero(), Eigen::Quaterniond::Identity());
    controller->setTarget(Eigen::Vector3d::Zero());
    controller->restoreState(saved);
    EXPECT_EQ(controller->cameraStyle(), 2);
    // Within rounding: the pivot style passes the pose through its offset.
    expectPose(controller->viewCamera(), saved.cameraPosition, saved.cameraOrientation, 1e-7);
    // The state of the orbit style is saved and restored as well, although pivot was the active
    // one. It is copied and not worked out again, so it must match exactly.
    EXPECT_EQ(controller->orbitStyle()->target(), saved.orbitState.target);
    EXPECT_EQ(controller->orbitStyle()->state().yaw, saved.orbitState.yaw);
}

TEST_F(ControllerScene, ThePivotIsPickedThroughTheSurfaceSeam)
{
    // Records the pixels the picker was asked about. It always answers with the same point, so the
    // target can be known in advance.
    std::vector<Eigen::Vector2d> asked;
    controller->environment().setSurfacePicker([&asked](double x, double y) -> std::optional<Eigen::Vector3d> {
        asked.emplace_back(x, y);
        return Eigen::Vector3d(5e6 + 1, 5e6 + 2, 290);
    });
    controller->createPivotMarker();
    ASSERT_NE(controller->pivotStyle()->marker(), nullptr);
    controller->setCameraStyle(2);
    mousePress(120, 80);
    // One press asks once, and with the pixel that was pressed.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], Eigen::Vector2d(120, 80));
    EXPECT_EQ(controller->pivotStyle()->target(), Eigen::Vector3d(5e6 + 1, 5e6 + 2, 290));
    Ogre::SceneNode* ball = scene->getSceneNode(OgrePivotMarker::kNodeName);
    // The marker is placed relative to the render origin, while the target above stays in world
    // coordinates.
    EXPECT_EQ(ball->getPosition(), Ogre::Vector3(1, 2, -10));

    // Without a picker the pivot stays.
    controller->environment().setSurfacePicker(nullptr);
    // Ends the first drag, so that the next press counts as a new one and would pick again.
    mouseRelease(120, 80);
    mousePress(10, 10);
    EXPECT_EQ(controller->pivotStyle()->target(), Eigen::Vector3d(5e6 + 1, 5e6 + 2, 290));
}

// A tracker that flies from the origin to (10, 0, 0) in two seconds.
class StraightAnimator : public CameraKeyPointAnimator {
public:
    float duration() const override { return 2.0f; }
    // Hands a new animation to the caller, or null when there is nothing to play. The flag is
    // noted first, so a refused request is recorded too.
    std::unique_ptr<CameraAnimation> buildAnimation(bool isRecording) override
    {
        recording.push_back(isRecording);
        if (!enough)
            return nullptr;
        auto animation = std::make_unique<CameraAnimation>(2.0);
        animation->addKeyFrame(0, Eigen::Vector3d::Zero(), Eigen::Quaterniond::Identity());
        animation->addKeyFrame(2, Eigen::Vector3d(10, 0, 0), Eigen::Quaterniond::Identity());
        return animation;
    }
    std::vector<bool> recording;
    // Set to false to act as a tracker with too few key points.
    bool enough = true;
};

TEST_F(ControllerScene, KeyPointAnimationsPlayFromTheTracker)
{
    // No tracker: nothing starts.
    controller->startKeyPointAnimation(false);
    EXPECT_FALSE(controller->isAnimating());
    EXPECT_EQ(started, 0);
    EXPECT_EQ(controller->keyPointAnimationDuration(), 0.0f);

    StraightAnimator animator;
    controller->setKeyPointAnimator(&animator);
    EXPECT_EQ(controller->animationDuration(), 2.0f);
    controller->startKeyPointAnimation(false);
    EXPECT_TRUE(controller->isAnimating());
    // Unlike a flight, a key point animation reports its start.
    EXPECT_EQ(started, 1);
    frameAfter(0.5f);
    // A quarter of the two seconds gives a quarter of the 10 units.
    EXPECT_LT((controller->cameraPosition() - Eigen::Vector3d(2.5, 0, 0)).norm(), 1e-9);
    // The total of 2.5 seconds is past the end, so the animation stops there and reports it once.
    frameAfter(2.0f);
    EXPECT_FALSE(controller->isAnimating());
    EXPECT_EQ(stopped, 1);

    // Recording: stepped by the caller, never by the frame loop.
    controller->startKeyPointRecording(true);
    EXPECT_TRUE(controller->isExternallyStepped());
    frameAfter(1.0f);
    // The camera still stands where the last animation ended; the frame loop has not moved it to
    // the start of the recording.
    EXPECT_LT((controller->cameraPosition() - Eigen::Vector3d(10, 0, 0)).norm(), 1e-9);
    controller->stepAnimation(1.0f);
    EXPECT_LT((controller->cameraPosition() - Eigen::Vector3d(5, 0, 0)).norm(), 1e-9);
    // One request for each start with a tracker, carrying whether it is a recording.
    EXPECT_EQ(animator.recording, (std::vector<bool>{false, true}));

    // Too few key points: animating with nothing to play until stopped.
    animator.enough = false;
    // Replaces the recording that is still running. That counts as no stop, as the total of 2
    // below shows.
    controller->startKeyPointAnimation(false);
    frameAfter(1.0f);
    EXPECT_TRUE(controller->isAnimating());
    EXPECT_LT((controller->cameraPosition() - Eigen::Vector3d(5, 0, 0)).norm(), 1e-9);
    controller->stopMotion();
    EXPECT_FALSE(controller->isAnimating());
    EXPECT_EQ(stopped, 2);
    controller->stopMotion();
    EXPECT_EQ(stopped, 2) << "only a running animation reports its stop";
}

TEST(CameraAnimation, InterpolatesClampsAndLoops)
{
    CameraAnimation animation(4.0);
    const Eigen::Quaterniond turned = CameraInput::yawPitch(90, 0);
    // Added last frame first: the key frames have to be put in order of time for the interpolation
    // to work.
    animation.addKeyFrame(4, Eigen::Vector3d(8, 0, 0), turned);
    animation.addKeyFrame(0, Eigen::Vector3d::Zero(), Eigen::Quaterniond::Identity());
    animation.addTime(1.0);
    // One second of four is a quarter of the way, 8 / 4 = 2.
    EXPECT_LT((animation.position() - Eigen::Vector3d(2, 0, 0)).norm(), 1e-12);
    EXPECT_FALSE(animation.hasEnded());
    // Time 11 is cut to the length of 4, and only there has the animation ended.
    animation.addTime(10.0);
    EXPECT_EQ(animation.timePosition(), 4.0);
    EXPECT_TRUE(animation.hasEnded());
    EXPECT_LT(animation.orientation().angularDistance(turned), 1e-12);

    animation.setLoop(true);
    // With looping on, times wrap into the length: 6 becomes 2 and -1 becomes 3, and the animation
    // does not end.
    animation.setTimePosition(6.0);
    EXPECT_EQ(animation.timePosition(), 2.0);
    EXPECT_FALSE(animation.hasEnded());
    animation.setTimePosition(-1.0);
    EXPECT_EQ(animation.timePosition(), 3.0);
}

TEST(CameraAnimation, TheLongWayBlendMatchesOgresSlerp)
{
    const Eigen::Quaterniond p = CameraInput::yawPitch(10, 20);
    // q and its negative: the same rotation, the short and the long way.
    for (const Eigen::Quaterniond& q : {CameraInput::yawPitch(150, -40),
                                        Eigen::Quaterniond(-CameraInput::yawPitch(150, -40).coeffs()),
                                        Eigen::Quaterniond(-p.coeffs())}) {
        const Ogre::Quaternion op(float(p.w()), float(p.x()), float(p.y()), float(p.z()));
        const Ogre::Quaternion oq(float(q.w()), float(q.x()), float(q.y()), float(q.z()));
        for (double t : {0.0, 0.25, 0.5, 0.9, 1.0}) {
            const Eigen::Quaterniond ours = CameraAnimation::slerpLongWay(t, p, q);
            EXPECT_TRUE(std::isfinite(ours.norm()));
            EXPECT_NEAR(ours.norm(), 1.0, 1e-12);
            // The last argument switches off the choice of the shorter way, so the sign of q
            // decides which way round the blend goes.
            const Ogre::Quaternion theirs = Ogre::Quaternion::Slerp(float(t), op, oq, false);
            // Close to parallel or opposite the two methods need not agree, so only the checks on
            // our own result apply there.
            if (std::isfinite(theirs.w) && std::abs(p.dot(q)) < 0.999) {
                // Coefficients are compared, not angles, so a result with the wrong sign fails.
                // Eigen's order puts w last.
                EXPECT_LT((ours.coeffs() - Eigen::Vector4d(theirs.x, theirs.y, theirs.z, theirs.w)).norm(), 1e-5) << t;
            }
        }
    }
}

} // namespace

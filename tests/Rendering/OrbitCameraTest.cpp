/*
 * Drives an orbit camera controller with simulated mouse, wheel and key input and compares the
 * camera with a pose computed separately from target, yaw, pitch and distance. One fixture
 * activates the controller over an environment that is given no workspace; its check reads the
 * controller's numbers first, then runs a frame and reads the pose the camera received. The other
 * fixture hands the environment a document, fills it with point clouds and looks at the target
 * that syncWithCamera finds. A camera moved directly by a test reaches the controller through
 * syncWithCamera, while a state set on the controller reaches the camera through updateCamera or a
 * frame.
 */
#include <gtest/gtest.h>

#include "CameraInput.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Rendering/OrbitCameraController.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"

namespace {

using namespace CameraInput;

// Near and far as the camera controller sets them (grid size 50).
void setOrbitTestClips(ViewCamera& camera)
{
    // The float literal is widened, not written as the double 0.01, so that the tests' limits,
    // which use double(0.01f) too, start from exactly the same number.
    camera.setNearClipDistance(double(0.01f));
    camera.setFarClipDistance(500.0);
}

Eigen::Vector3d orbitPosition(const Eigen::Vector3d& target, double yaw, double pitch, double distance)
{
    // The camera looks along its own -z, so it sits at the target plus distance along its rotated
    // +z. With target 0, yaw 0, pitch 0 and distance 10 this gives (0, 0, 10).
    return target + distance * (yawPitch(yaw, pitch) * Eigen::Vector3d::UnitZ());
}

class OrbitCamera : public ::testing::Test {
protected:
    // The controller receives the addresses of camera and environment. Both are declared before
    // style, so they are constructed before it and destroyed after it; keep that order.
    OrbitCamera() : style(&camera, &environment)
    {
        setOrbitTestClips(camera);
        style.activate();
    }
    // The expected pose is built from the arguments and not from the controller's getters, so a
    // wrong state cannot confirm itself. The frame between the two halves moves the camera, which
    // matters to a test that places the camera by hand and continues afterwards.
    void expectOrbit(const Eigen::Vector3d& target, double yaw, double pitch, double distance)
    {
        EXPECT_NEAR(style.yaw(), yaw, 1e-9);
        EXPECT_NEAR(style.pitch(), pitch, 1e-9);
        EXPECT_NEAR(style.distance(), distance, 1e-9);
        EXPECT_LT((style.target() - target).norm(), 1e-9);
        frame(style, 0.016f);
        expectPose(camera, orbitPosition(target, yaw, pitch, distance), yawPitch(yaw, pitch));
    }
    Environment environment;
    ViewCamera camera;
    OrbitCameraController style;
};

TEST_F(OrbitCamera, ActivationPlacesTheCameraFromTheInitialState)
{
    expectOrbit(Eigen::Vector3d::Zero(), 0, 15, 50);
}

// From the initial state (target 0, yaw 0, pitch 15, distance 50).
TEST_F(OrbitCamera, InputSequencesGiveTheOrbitPoses)
{
    // The camera's axes at the starting pose. Pan and dolly results are expressed in them, because
    // those drags move the target along the tilted view axes and not along the world axes.
    const Eigen::Quaterniond start = yawPitch(0, 15);
    const Eigen::Vector3d x = start * Eigen::Vector3d::UnitX(), y = start * Eigen::Vector3d::UnitY(),
                          z = start * Eigen::Vector3d::UnitZ();
    // One input and the absolute state expected after it, not a change relative to the case
    // before.
    struct Case {
        const char* name;
        std::function<void(OrbitCameraController&)> input;
        Eigen::Vector3d target;
        double yaw, pitch, distance;
    };
    // Rotation is 0.25 degrees per pixel: 40 px right gives yaw -10, and 1420 px up gives 15 + 355
    // = 370. Zoom steps add up within one event instead of compounding: two notches out give 50 x
    // 1.14 = 57, not 50 x 1.07 x 1.07. Shift multiplies the step by 2.5, so 50 x 0.825 = 41.25,
    // and zoom speed 2 doubles it to 14 %, so 43.
    const Case cases[] = {
        {"drag right: yaw -10 wraps to 350", [](auto& s) { drag(s, {{100, 100}, {120, 100}, {140, 100}}); },
         Eigen::Vector3d::Zero(), 350, 15, 50},
        {"drag up by 1420 px: pitch 370 wraps to 10", [](auto& s) { drag(s, {{0, 1500}, {0, 80}}); },
         Eigen::Vector3d::Zero(), 0, 10, 50},
        {"middle drag", [](auto& s) { drag(s, {{0, 0}, {-8, 4}}, Qt::MiddleButton); }, Eigen::Vector3d::Zero(), 2,
         14, 50},
        {"left and right together do nothing",
         [](auto& s) { drag(s, {{0, 0}, {50, 50}}, Qt::LeftButton | Qt::RightButton); }, Eigen::Vector3d::Zero(), 0,
         15, 50},
        {"one notch in: 7 %", [](auto& s) { wheel(s, 120); }, Eigen::Vector3d::Zero(), 0, 15, 46.5},
        {"half a notch: nothing", [](auto& s) { wheel(s, 60); }, Eigen::Vector3d::Zero(), 0, 15, 50},
        {"two notches out", [](auto& s) { wheel(s, -240); }, Eigen::Vector3d::Zero(), 0, 15, 57},
        {"a notch with Shift: 17.5 %", [](auto& s) { wheel(s, 120, Qt::ShiftModifier); }, Eigen::Vector3d::Zero(), 0,
         15, 41.25},
        {"zoom speed 2", [](auto& s) { s.setZoomSpeed(2.0); wheel(s, 120); }, Eigen::Vector3d::Zero(), 0, 15, 43},
        {"pan with Control: 0.1 per pixel",
         [](auto& s) {
             // A held key counts as movement, so the key has to be released again for the isMoving
             // check after each case. The target moves 1 to the camera's left and 2 up; the factor
             // stays double(0.1f), since 10 x 0.1 in double differs by about 1.5e-8, more than the
             // 1e-9 allowed.
             press(s, Qt::Key_Control);
             drag(s, {{0, 0}, {10, 20}});
             release(s, Qt::Key_Control);
         },
         -x * (10 * double(0.1f)) + y * (20 * double(0.1f)), 0, 15, 50},
        {"dolly with Shift: 0.8 per pixel",
         [](auto& s) {
             // Moves the target 8 units backwards along the view axis and leaves the distance at
             // 50, so this is a shift of the whole orbit and not a zoom.
             press(s, Qt::Key_Shift);
             drag(s, {{0, 0}, {0, 10}});
             release(s, Qt::Key_Shift);
         },
         z * (10 * double(0.8f)), 0, 15, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one controller, so target, yaw, pitch, distance and zoom speed are put
        // back before each. The speed is set separately, as the case with speed 2 would otherwise
        // pass it on to later cases.
        OrbitState initial;
        initial.pitch = 15;
        initial.distance = 50;
        style.setState(initial);
        style.setZoomSpeed(1.0);
        style.updateCamera();
        c.input(style);
        expectOrbit(c.target, c.yaw, c.pitch, c.distance);
        EXPECT_FALSE(style.isMoving());
    }
}

TEST_F(OrbitCamera, ZoomStopsAtTheClipDistances)
{
    // Even if each notch takes 7 % of the remaining distance, 50 falls below 0.012 after about 115
    // notches, so 400 are certain to end on the limit.
    for (int i = 0; i < 400; ++i)
        wheel(style, 120);
    expectOrbit(Eigen::Vector3d::Zero(), 0, 15, 1.2 * double(0.01f));
    // Starts from the lower limit, so it also shows that zooming can leave it. With 17.5 % a
    // notch, 0.012 grows past 500 / 1.2 = 416.67 after about 65 notches.
    for (int i = 0; i < 400; ++i)
        wheel(style, -120, Qt::ShiftModifier);
    expectOrbit(Eigen::Vector3d::Zero(), 0, 15, 500 / 1.2);
}

TEST_F(OrbitCamera, KeysAndButtonsMakeItMoveUntilStopped)
{
    press(style, Qt::Key_Control);
    EXPECT_TRUE(style.isMoving());
    release(style, Qt::Key_Control);
    EXPECT_FALSE(style.isMoving());
    // The button is never released here: stop() alone has to end the movement.
    mousePress(style, 0, 0, Qt::RightButton);
    EXPECT_TRUE(style.isMoving());
    style.stop();
    EXPECT_FALSE(style.isMoving());
}

TEST_F(OrbitCamera, OrthographicWindowFollowsTheDistanceWithinItsBounds)
{
    // The controller's mode and the camera's projection are separate settings, and the test sets
    // both before updating. The window is then as wide as the distance, 50, and its height is the
    // width over the aspect ratio, 50 / 2 = 25.
    style.setInteractionMode(CameraStyleController::OrthographicMode);
    camera.setProjection(ViewCamera::Projection::Orthographic);
    camera.setAspectRatio(2.0);
    style.updateCamera();
    EXPECT_NEAR(camera.orthoWindowWidth(), 50.0, 1e-9);
    EXPECT_NEAR(camera.orthoWindowHeight(), 25.0, 1e-9);

    // Moves the far limit of the distance to 1e6 / 1.2, well above 20000, so that the width of
    // 10000 can come only from the window's own upper bound.
    camera.setFarClipDistance(1e6);
    OrbitState far = style.state();
    far.distance = 20000;
    style.setState(far);
    style.updateCamera();
    EXPECT_NEAR(camera.orthoWindowWidth(), 10000.0, 1e-9);
    // Below the 0.012 at which zooming stops, yet the expected width is 0.001 and not 0.012: a
    // distance given through setState is not raised to the zoom limit before the window is sized.
    far.distance = 0.0005;
    style.setState(far);
    style.updateCamera();
    EXPECT_NEAR(camera.orthoWindowWidth(), 0.001, 1e-12);
}

TEST_F(OrbitCamera, SyncInAnEmptyProjectMeasuresAlongTheViewDirection)
{
    // Looking along -z from (0, 0, 10) at the kept target 0: distance 10.
    camera.setPosition(Eigen::Vector3d(0, 0, 10));
    camera.setOrientation(Eigen::Quaterniond::Identity());
    style.syncWithCamera();
    expectOrbit(Eigen::Vector3d::Zero(), 0, 0, 10);

    // Turned away: negative, raised to 1.2 x near.
    camera.setOrientation(yawPitch(180, 0));
    style.syncWithCamera();
    // The frame run by this check moves the camera to 0.012 from the target, at z = -0.012, so the
    // next step has to place it again.
    expectOrbit(Eigen::Vector3d::Zero(), 180, 0, 1.2 * double(0.01f));

    // A roll is dropped; a negative pitch wraps.
    camera.setPosition(Eigen::Vector3d(0, 0, 10));
    // The extra rotation is applied on the right, about the camera's own z axis. It turns the
    // picture but not the view direction, so yaw and pitch have to come out as 30 and -20 all the
    // same.
    camera.setOrientation(yawPitch(30, -20) * Eigen::Quaterniond(Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitZ())));
    style.syncWithCamera();
    EXPECT_NEAR(style.yaw(), 30, 1e-9);
    // floor(-20 / 360) is -1, so the pitch becomes -20 + 360 = 340.
    EXPECT_NEAR(style.pitch(), double(float(-20.0) - 360.0f * std::floor(float(-20.0) / 360.0f)), 1e-9);
}

// Target estimation from the clouds of a document. The controller is not activated; the tests call
// syncWithCamera or estimateTarget themselves.
class OrbitTargetEstimate : public ::testing::Test {
protected:
    OrbitTargetEstimate() : style(&camera, &environment)
    {
        setOrbitTestClips(camera);
        environment.workspace = &document;
    }
    // Adds one cloud per call. Positions are in the document's own coordinates, before the
    // environment's world transform is applied to them.
    void addCloud(const std::vector<Eigen::Vector3d>& positions)
    {
        VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
        for (const Eigen::Vector3d& p : positions) {
            auto* point = new DozuViD::Point;
            point->setPosition(p.x(), p.y(), p.z());
            cloud->addPoint(point);
        }
        addPointCloud(document, WorkspacePointCloudPtr(new WorkspacePointCloud(cloud, {})));
    }
    Environment environment;
    WorkspaceDocument document;
    ViewCamera camera;
    OrbitCameraController style;
};

TEST_F(OrbitTargetEstimate, TheTargetIsTheMeanOfTheCloudAlongTheLineOfSight)
{
    // In front at 5, 10 and 15; one behind and one beyond 1000 are left out.
    addCloud({{0, 0, -5}, {1, 0, -10}, {-1, 2, -15}, {0, 0, 5}, {3, 0, -2000}});
    camera.setPosition(Eigen::Vector3d(0, 0, 0));
    style.syncWithCamera();
    frame(style, 0.016f);
    // The depths 5, 10 and 15 average to 10. The mean y of those points is 2/3, but the expected y
    // is 0: only the depth is averaged, and the target is placed on the line of sight at that
    // depth. That is also why the camera's pose does not change below.
    EXPECT_LT((style.target() - Eigen::Vector3d(0, 0, -10)).norm(), 1e-9);
    EXPECT_NEAR(style.distance(), 10.0, 1e-9);
    expectPose(camera, Eigen::Vector3d::Zero(), Eigen::Quaterniond::Identity());

    // Through the workspace node's transform.
    environment.world = Eigen::Translation3d(0, 0, -1) * Eigen::Affine3d::Identity();
    // The shift of -1 in z makes the depths 6, 11 and 16, mean 11.
    style.syncWithCamera();
    EXPECT_LT((style.target() - Eigen::Vector3d(0, 0, -11)).norm(), 1e-9);
}

TEST_F(OrbitTargetEstimate, WithNoPointInSightTheTargetIsTheBoxCentre)
{
    // A grid with x from 0 to 4, y from 0 to 7 and z from 10 to 12, all behind a camera that looks
    // along -z from the origin.
    std::vector<Eigen::Vector3d> behind;
    for (int i = 0; i < 40; ++i)
        behind.emplace_back(i % 5, i / 5, 10 + i % 3);
    addCloud(behind);
    environment.world = Eigen::Translation3d(100, 0, 0) * Eigen::Affine3d::Identity();
    style.syncWithCamera();
    const VeskCore::AABB box = boundingBox(document);
    // The size is checked before the corner vectors are used as fixed three-component ones.
    ASSERT_EQ(box.min.size(), 3);
    const Eigen::Vector3d centre = Eigen::Vector3d(box.getCenter()) + Eigen::Vector3d(100, 0, 0);
    EXPECT_LT((style.target() - centre).norm(), 1e-9);
    // Measured straight from the camera to the centre. Along the view direction it would be
    // negative, as the box lies behind.
    EXPECT_NEAR(style.distance(), centre.norm(), 1e-9);

    // No cloud and an empty box: 20 units ahead.
    WorkspaceDocument empty;
    // The world transform still shifts by 100 in x, but the expected point is just (1, 2, 3) + 20
    // x (0, 0, -1): this fallback is not transformed.
    environment.workspace = &empty;
    EXPECT_LT((style.estimateTarget(Eigen::Vector3d(1, 2, 3), Eigen::Vector3d(0, 0, -1)) -
               Eigen::Vector3d(1, 2, -17))
                  .norm(),
              1e-12);
}

} // namespace

/*
 * Drives a free-look camera controller with synthetic keys, drags, wheel turns and timed frames,
 * and compares the camera's pose or orthographic window with values worked out by hand. Held keys
 * take effect in frame(), which updates the velocity and then moves the camera, or zooms it in
 * orthographic mode. Drags and wheel turns act at once, without a frame. Velocity outlasts the
 * keys, so it has to be stopped between independent flights.
 */
#include <gtest/gtest.h>

#include "CameraInput.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Rendering/CameraKeyMapper.h"
#include "Rendering/FreeLookCameraController.h"

namespace {

using namespace CameraInput;

// Members are built in the order declared: keys takes settings, and style is given pointers to
// camera and environment, so it comes last and is destroyed first.
class FreeLookCamera : public ::testing::Test {
protected:
    FreeLookCamera() : settings(false, true), keys(settings), style(&camera, &environment)
    {
        environment.keys = &keys;
        style.setTopSpeed(40);
        style.setAcceleration(3);
    }
    SettingsQt settings;
    CameraKeyMapper keys;
    Environment environment;
    ViewCamera camera;
    FreeLookCameraController style;
};

// Keys held over frames of 1/8 s (acceleration 3, top speed 40: 15 units/s
// gained a frame up to 40; with no key 3/8 of the speed lost a frame).
TEST_F(FreeLookCamera, KeySequencesFlyTheCamera)
{
    // W and D together still give a speed of 15, split into 15h along each of the two axes.
    const double h = 1.0 / std::sqrt(2.0);
    struct Step {
        std::vector<int> down, up; // keys pressed, released before the frame
    };
    // The position and speed are those after the last step. A frame moves by the already updated
    // velocity, so a speed of 15 adds 15 / 8 = 1.875. With the fast key one frame gains 150, ten
    // times as much.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Eigen::Vector3d position;
        double speed;
    };
    const Case cases[] = {
        // 15, 30, 40 (clamped), then 25 after the release.
        {"forward, accelerating to the limit, then decaying",
         {{{Qt::Key_W}, {}}, {{}, {}}, {{}, {}}, {{}, {Qt::Key_W}}},
         Eigen::Vector3d(0, 0, -(1.875 + 3.75 + 5.0 + 3.125)),
         25.0},
        {"forward and back cancel", {{{Qt::Key_W, Qt::Key_S}, {}}, {{}, {}}}, Eigen::Vector3d::Zero(), 0.0},
        {"forward and right: the diagonal is no faster",
         {{{Qt::Key_W, Qt::Key_D}, {}}},
         Eigen::Vector3d(1.875 * h, 0, -1.875 * h),
         15.0},
        {"left, up and down", {{{Qt::Key_A, Qt::Key_Q, Qt::Key_E}, {}}}, Eigen::Vector3d(-1.875, 0, 0), 15.0},
        // 150 with the fast key, back to the limit of 40 once it is released.
        {"fast, then released above the normal limit",
         {{{Qt::Key_8, Qt::Key_W}, {}}, {{}, {Qt::Key_8}}},
         Eigen::Vector3d(0, 0, -(18.75 + 5.0)),
         40.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The velocity and the held keys were already cleared at the end of the previous case.
        camera.setPosition(Eigen::Vector3d::Zero());
        for (const Step& step : c.steps) {
            for (int key : step.down)
                press(style, key);
            for (int key : step.up)
                release(style, key);
            frame(style, 0.125f);
        }
        expectPose(camera, c.position, Eigen::Quaterniond::Identity());
        EXPECT_NEAR(style.velocity().norm(), c.speed, 1e-9);
        // A key left down would carry over into the next case. Releasing it merely lets the
        // velocity decay over later frames, so stop() is needed to zero it.
        for (int key : {Qt::Key_W, Qt::Key_S, Qt::Key_A, Qt::Key_D, Qt::Key_Q, Qt::Key_E, Qt::Key_8})
            release(style, key);
        style.stop();
        EXPECT_FALSE(style.isMoving());
    }
}

TEST_F(FreeLookCamera, ASlowVelocitySnapsToRest)
{
    style.setTopSpeed(0.5);
    style.setAcceleration(1);
    press(style, Qt::Key_W);
    frame(style, 0.25f); // 0.125 units/s
    release(style, Qt::Key_W);
    EXPECT_TRUE(style.isMoving());
    frame(style, 0.25f); // 0.09375 < 0.1: rest
    // The first frame moved 0.125 * 0.25 = 0.03125; the frame that snaps to rest adds nothing.
    expectPose(camera, Eigen::Vector3d(0, 0, -0.03125), Eigen::Quaterniond::Identity());
    EXPECT_FALSE(style.isMoving());
}

TEST_F(FreeLookCamera, DragsTurnAboutTheWorldUpAndTheCameraRight)
{
    const double perPixel = double(0.15f);
    mousePress(style, 100, 100, Qt::LeftButton);
    EXPECT_TRUE(style.isMoving());
    mouseMove(style, 110, 100, Qt::LeftButton);
    mouseMove(style, 110, 120, Qt::LeftButton);
    mouseRelease(style, 110, 120, Qt::LeftButton);
    EXPECT_FALSE(style.isMoving());
    // Ten pixels to the right give a yaw of -1.5 degrees, twenty down a pitch of -3.
    const Eigen::Quaterniond turned = yawPitch(-perPixel * 10, -perPixel * 20);
    expectPose(camera, Eigen::Vector3d::Zero(), turned);

    // A second yaw turns about the world's y, not the camera's tilted up.
    mouseMove(style, 130, 120, Qt::MiddleButton);
    // Multiplying from the left applies the turn in world axes. The 20 pixels count from the
    // release at x = 110, with no new press.
    const Eigen::Quaterniond expected =
        Eigen::Quaterniond(Eigen::AngleAxisd(radians(-perPixel * 20), Eigen::Vector3d::UnitY())) * turned;
    expectPose(camera, Eigen::Vector3d::Zero(), expected);

    // The right button neither turns nor pans, but the position follows.
    mouseMove(style, 300, 300, Qt::RightButton);
    expectPose(camera, Eigen::Vector3d::Zero(), expected);
    // Counted from x = 300 this is 10 pixels, or -1.5 degrees; counted from 130 it would be 180
    // pixels.
    mouseMove(style, 310, 300, Qt::LeftButton);
    expectPose(camera, Eigen::Vector3d::Zero(),
               Eigen::Quaterniond(Eigen::AngleAxisd(radians(-perPixel * 10), Eigen::Vector3d::UnitY())) * expected);
}

TEST_F(FreeLookCamera, OrthographicDragsPanAndTheWheelAndFlightZoom)
{
    style.setInteractionMode(CameraStyleController::OrthographicMode);
    camera.setProjection(ViewCamera::Projection::Orthographic);
    camera.setAspectRatio(2.0);
    camera.setOrthoWindowHeight(50.0); // 100 wide

    mousePress(style, 0, 0, Qt::LeftButton);
    mouseMove(style, 10, 20, Qt::LeftButton);
    // The camera moves 0.1 units a pixel against the drag; screen y runs downwards, hence the plus
    // sign.
    expectPose(camera, Eigen::Vector3d(-10 * double(0.1f), 20 * double(0.1f), 0), Eigen::Quaterniond::Identity());

    // +120: the width shrinks by 1.2, then the height it set by 1.2 more.
    wheel(style, 120);
    // A width of 100 - 1.2 = 98.8 makes the height 49.4; less 1.2 that is 48.2, and the aspect
    // ratio of 2 brings the width to 96.4.
    EXPECT_NEAR(camera.orthoWindowHeight(), 98.8 / 2 - 1.2, 1e-9);
    EXPECT_NEAR(camera.orthoWindowWidth(), 96.4, 1e-9);

    // Sideways keys do nothing; forward zooms by the forward speed.
    const Eigen::Vector3d at = camera.position();
    press(style, Qt::Key_A);
    frame(style, 0.125f);
    EXPECT_NEAR(camera.orthoWindowWidth(), 96.4, 1e-9);
    release(style, Qt::Key_A);
    // Clears the speed gained with A, so that W starts from rest and reaches 15.
    style.stop();
    press(style, Qt::Key_W);
    frame(style, 0.125f); // 15 units/s for 1/8 s
    EXPECT_NEAR(camera.orthoWindowHeight(), (96.4 - 1.875) / 2 - 1.875, 1e-9);
    EXPECT_EQ(camera.position(), at);

    // Clamped to [0.001, 10000].
    camera.setOrthoWindowWidth(0.5);
    // Taking 1.2 off a width of 0.5 would go below zero, so the lower limit applies. The turn
    // below is 100000 steps of 120, far past the upper limit.
    wheel(style, 120);
    EXPECT_NEAR(camera.orthoWindowHeight(), 0.001, 1e-12);
    wheel(style, -12000000);
    EXPECT_NEAR(camera.orthoWindowHeight(), 10000, 1e-9);
}

TEST_F(FreeLookCamera, ThePerspectiveWheelDoesNothing)
{
    // The camera is left in perspective here. The comparison is exact because the wheel must not
    // write the height at all.
    const double height = camera.orthoWindowHeight();
    wheel(style, 120);
    EXPECT_EQ(camera.orthoWindowHeight(), height);
    expectPose(camera, Eigen::Vector3d::Zero(), Eigen::Quaterniond::Identity());
}

} // namespace

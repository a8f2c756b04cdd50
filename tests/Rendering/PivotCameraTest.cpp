/*
 * Checks a camera controller that turns around a pivot picked on the model, with a marker ball
 * shown at the pivot. The environment stands for the model: its surface value is the answer to a
 * pick, and picks records the positions asked for. Each test starts from the same oblique camera
 * pose, sends input, runs a frame and compares the camera with a pose worked out by hand. Picking
 * a pivot must leave the picture still; the camera moves only with the drag or wheel that follows.
 */
#include <gtest/gtest.h>

#include "CameraInput.h"
#include "Rendering/PivotCameraController.h"

namespace {

using namespace CameraInput;

class PivotCamera : public ::testing::Test {
protected:
    PivotCamera() : style(&camera, &environment)
    {
        camera.setNearClipDistance(double(0.01f));
        camera.setFarClipDistance(500.0);
        camera.setPosition(Eigen::Vector3d(3, 4, 10));
        camera.setOrientation(yawPitch(30, -20));
        auto owned = std::make_unique<RecordingMarker>();
        // The raw pointer is taken before ownership moves into the controller. It is valid for as
        // long as the controller keeps this marker.
        marker = owned.get();
        style.setMarker(std::move(owned));
        // Reads the pose set above, so it has to come after it. Otherwise the first frame could
        // not be expected to leave the camera where it is.
        style.syncWithCamera();
        style.activate();
    }
    Environment environment;
    ViewCamera camera;
    PivotCameraController style;
    RecordingMarker* marker = nullptr;
};

TEST_F(PivotCamera, ActivationPivotsAtTheOriginWithoutMovingTheCamera)
{
    // The origin is not on this camera's line of sight, so the pivot is independent of the view
    // direction.
    EXPECT_EQ(style.target(), Eigen::Vector3d::Zero());
    EXPECT_NEAR(style.yaw(), 30, 1e-9);
    EXPECT_NEAR(style.pitch(), 340, 1e-9);
    frame(style, 0.016f);
    expectPose(camera, Eigen::Vector3d(3, 4, 10), yawPitch(30, -20));
    EXPECT_FALSE(marker->visible);
}

TEST_F(PivotCamera, AClickOnTheModelPivotsTheDragAroundIt)
{
    const Eigen::Vector3d pivot(1, 2, 3);
    environment.surface = pivot;
    mousePress(style, 320, 240, Qt::LeftButton);
    ASSERT_EQ(environment.picks.size(), 1u);
    EXPECT_EQ(environment.picks[0], Eigen::Vector2d(320, 240));
    EXPECT_EQ(style.target(), pivot);
    EXPECT_TRUE(marker->visible);
    EXPECT_EQ(marker->position, pivot);
    frame(style, 0.016f);
    expectPose(camera, Eigen::Vector3d(3, 4, 10), yawPitch(30, -20));

    // 40 px right turns the yaw by -10 around the pivot.
    mouseMove(style, 360, 240, Qt::LeftButton);
    EXPECT_TRUE(marker->visible);
    frame(style, 0.016f);
    const Eigen::Quaterniond turned = yawPitch(20, -20);
    // The offset from pivot to camera is expressed in the old camera's axes and turned with the
    // new orientation. The pivot therefore stays at the same place in the picture while the camera
    // swings around it.
    const Eigen::Vector3d expected =
        pivot + turned * (yawPitch(30, -20).conjugate() * (Eigen::Vector3d(3, 4, 10) - pivot));
    expectPose(camera, expected, turned);
    mouseRelease(style, 360, 240, Qt::LeftButton);
    EXPECT_FALSE(marker->visible);

    // A click on nothing keeps the pivot.
    environment.surface.reset();
    mousePress(style, 10, 10, Qt::LeftButton);
    EXPECT_EQ(style.target(), pivot);
    // Only exactly left or middle picks.
    environment.surface = Eigen::Vector3d(9, 9, 9);
    mousePress(style, 10, 10, Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(style.target(), pivot);
    // The click on nothing was asked about and counts as the second pick; the press with two
    // buttons asked for none.
    EXPECT_EQ(environment.picks.size(), 2u);
}

TEST_F(PivotCamera, PanningMovesPivotAndCameraTogetherAndHidesTheBall)
{
    const Eigen::Quaterniond q = yawPitch(30, -20);
    press(style, Qt::Key_Control);
    mousePress(style, 0, 0, Qt::LeftButton);
    mouseMove(style, 10, 0, Qt::LeftButton);
    EXPECT_FALSE(marker->visible);
    frame(style, 0.016f);
    // 10 px at 0.1 per pixel move everything 1 unit to the camera's left. No surface is set, so
    // the press kept the pivot at the origin and its new position equals the shift.
    const Eigen::Vector3d shift = -(q * Eigen::Vector3d::UnitX()) * (10 * double(0.1f));
    EXPECT_LT((style.target() - shift).norm(), 1e-9);
    expectPose(camera, Eigen::Vector3d(3, 4, 10) + shift, q);
}

TEST_F(PivotCamera, TheWheelMovesTheCameraAlongItsViewByAFixedStep)
{
    const Eigen::Quaterniond q = yawPitch(30, -20);
    const Eigen::Vector3d direction = q * -Eigen::Vector3d::UnitZ();
    wheel(style, 120);
    wheel(style, 240);
    frame(style, 0.016f);
    // 0.07 x 50 a notch, the distance unchanged.
    expectPose(camera, Eigen::Vector3d(3, 4, 10) + direction * (3.5 + 7.0), q);
    const double distance = style.distance();
    wheel(style, -120);
    frame(style, 0.016f);
    // One notch back from 10.5 leaves 7.
    expectPose(camera, Eigen::Vector3d(3, 4, 10) + direction * 7.0, q);
    EXPECT_EQ(style.distance(), distance);
}

TEST_F(PivotCamera, TheBallKeepsItsOnScreenSize)
{
    camera.setPosition(Eigen::Vector3d::Zero());
    camera.setOrientation(Eigen::Quaterniond::Identity());
    style.syncWithCamera();
    environment.surface = Eigen::Vector3d(0, 0, -100);
    mousePress(style, 0, 0, Qt::LeftButton);
    // 0.5 % of the viewport width at a depth of 100.
    const double width = 2 * 100 * std::tan(M_PI / 8) * camera.aspectRatio();
    EXPECT_NEAR(marker->scale, 0.005 * width, 1e-4 * width);
    style.setMarkerSize(2.0f);
    environment.surface = Eigen::Vector3d(0, 0, -200);
    mousePress(style, 0, 0, Qt::LeftButton);
    // Twice the marker size at twice the depth makes the scale four times as large.
    EXPECT_NEAR(marker->scale, 2 * 2 * 0.005 * width, 2e-4 * width);
}

TEST_F(PivotCamera, OrthographicWindowKeepsToItsBounds)
{
    style.setInteractionMode(CameraStyleController::OrthographicMode);
    camera.setProjection(ViewCamera::Projection::Orthographic);
    OrbitState state = style.state();
    // The width follows the distance between 10 and 500: 5 is raised to 10 and 600 is cut to 500.
    for (const auto& [distance, width] : {std::pair{5.0, 10.0}, {50.0, 50.0}, {416.0, 416.0}, {600.0, 500.0}}) {
        state.distance = distance;
        style.setState(state);
        style.updateCamera();
        EXPECT_NEAR(camera.orthoWindowWidth(), width, 1e-9) << distance;
    }
}

} // namespace

/*
 * Builds Qt events on the stack and hands them straight to a camera style, so no widget or event
 * loop takes part. A test holds a ViewCamera and an Environment, feeds input through the free
 * functions, lets time pass with frame and checks the result with expectPose. The time a style is
 * told of is the dt given to frame, which makes the expected poses computable by hand. The
 * Environment lends out what the test put into it and owns none of the objects it points to.
 */
#pragma once
// Input for the camera-style tests: Qt events as the render widget hands
// them over, a recording environment and pose checks in doubles.
#include <functional>
#include <optional>
#include <vector>

#include <Eigen/Geometry>
#include <OgreFrameListener.h>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "Rendering/CameraStyleController.h"
#include "Rendering/CameraStyleEnvironment.h"
#include "Rendering/PivotMarker.h"
#include "Rendering/ViewCamera.h"

namespace CameraInput {

// The event dies when this function returns, so a style may read it during the call but must not
// keep the pointer. The modifiers are passed on as given and are not derived from the key.
inline void press(CameraStyleController& style, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    style.keyPressed(&event);
}

inline void release(CameraStyleController& style, int key)
{
    QKeyEvent event(QEvent::KeyRelease, key, Qt::NoModifier);
    style.keyReleased(&event);
}

// Widget and global positions are the same point.
inline void mousePress(CameraStyleController& style, double x, double y, Qt::MouseButtons buttons)
{
    const QPointF p(x, y);
    // A press event carries the one button that caused it and the set now held. From a set, left
    // wins over middle and middle over right: left with right reports left.
    const Qt::MouseButton button = (buttons & Qt::LeftButton) ? Qt::LeftButton
                                   : (buttons & Qt::MiddleButton) ? Qt::MiddleButton
                                                                  : Qt::RightButton;
    QMouseEvent event(QEvent::MouseButtonPress, p, p, p, button, buttons, Qt::NoModifier);
    style.mousePressed(&event);
}

inline void mouseMove(CameraStyleController& style, double x, double y, Qt::MouseButtons buttons)
{
    const QPointF p(x, y);
    // Qt gives moves no causing button, so the held ones are found in buttons alone.
    QMouseEvent event(QEvent::MouseMove, p, p, p, Qt::NoButton, buttons, Qt::NoModifier);
    style.mouseMoved(&event);
}

inline void mouseRelease(CameraStyleController& style, double x, double y, Qt::MouseButton button)
{
    const QPointF p(x, y);
    // The set of held buttons is empty, as after letting go of the last one.
    QMouseEvent event(QEvent::MouseButtonRelease, p, p, p, button, Qt::NoButton, Qt::NoModifier);
    style.mouseReleased(&event);
}

// A press, moves through the points, a release.
inline void drag(CameraStyleController& style, const std::vector<Eigen::Vector2d>& path,
                 Qt::MouseButtons buttons = Qt::LeftButton)
{
    // The path needs at least one point, since front and back of an empty vector are undefined.
    // One point gives a press and a release with no move between them.
    mousePress(style, path.front().x(), path.front().y(), buttons);
    for (std::size_t i = 1; i < path.size(); ++i)
        mouseMove(style, path[i].x(), path[i].y(), buttons);
    mouseRelease(style, path.back().x(), path.back().y(), Qt::LeftButton);
}

inline void wheel(CameraStyleController& style, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The delta goes in as the vertical angle, which Qt counts in eighths of a degree: 120 is 15
    // degrees, one notch of a common wheel. The pixel delta stays empty.
    QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    style.wheelMoved(&event);
}

// Here dt is in seconds. OGRE ends its render loop when a listener returns false, so a style must
// return true on each frame.
inline void frame(CameraStyleController& style, float dt)
{
    Ogre::FrameEvent event;
    event.timeSinceLastEvent = dt;
    event.timeSinceLastFrame = dt;
    EXPECT_TRUE(style.frameRenderingQueued(event));
}

inline double radians(double degrees) { return degrees * M_PI / 180.0; }

// The rotation of yaw then pitch (degrees), no roll.
inline Eigen::Quaterniond yawPitch(double yaw, double pitch)
{
    // The right factor acts first: pitch about x, then yaw about the fixed vertical y. Swapping
    // them would tilt the yaw axis and bring in roll.
    return Eigen::Quaterniond(Eigen::AngleAxisd(radians(yaw), Eigen::Vector3d::UnitY()) *
                              Eigen::AngleAxisd(radians(pitch), Eigen::Vector3d::UnitX()));
}

inline void expectPose(const ViewCamera& camera, const Eigen::Vector3d& position, const Eigen::Quaterniond& orientation,
                       double tolerance = 1e-9)
{
    EXPECT_LT((camera.position() - position).norm(), tolerance)
        << "position " << camera.position().transpose() << " expected " << position.transpose();
    // angularDistance ignores the sign of a quaternion, so q and -q pass as the same orientation.
    // The tolerance serves as a length above and as radians here.
    EXPECT_LT(camera.orientation().angularDistance(orientation), tolerance)
        << "orientation " << camera.orientation().coeffs().transpose() << " expected "
        << orientation.coeffs().transpose();
}

// An environment whose parts the test sets.
class Environment : public CameraStyleEnvironment {
public:
    const VeskCore::Settings* settings() const override { return settingsStore; }
    const CameraKeyMapper* keyMapper() const override { return keys; }
    const WorkspaceDocument* document() const override { return workspace; }
    Eigen::Affine3d worldTransform() const override { return world; }
    // Answers with the preset surface wherever the pick falls, and an empty optional stands for a
    // miss. Each position is recorded, so a test can check where and how often a style picked.
    std::optional<Eigen::Vector3d> pickSurface(double x, double y) const override
    {
        picks.emplace_back(x, y);
        return surface;
    }

    // Borrowed pointers: what they point to must outlive the use of the environment.
    const VeskCore::Settings* settingsStore = nullptr;
    const CameraKeyMapper* keys = nullptr;
    const WorkspaceDocument* workspace = nullptr;
    Eigen::Affine3d world = Eigen::Affine3d::Identity();
    std::optional<Eigen::Vector3d> surface;
    // Mutable because pickSurface is const in the interface and still has to record.
    mutable std::vector<Eigen::Vector2d> picks;
};

// Records what the pivot style does with its marker.
class RecordingMarker : public PivotMarker {
public:
    void setPosition(const Eigen::Vector3d& worldPosition) override { position = worldPosition; }
    void setScale(double value) override { scale = value; }
    void setVisible(bool value) override { visible = value; }

    // The marker starts out visible with scale 0, so a style that hides or scales it leaves a
    // visible trace here.
    Eigen::Vector3d position = Eigen::Vector3d::Constant(-1);
    double scale = 0.0;
    bool visible = true;
};

} // namespace CameraInput

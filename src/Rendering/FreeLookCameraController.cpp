/*
 * Turns key, mouse and wheel events into changes of a ViewCamera. Keys only set flags; the flight
 * happens in advance(), run for each frame through frameRenderingQueued(), which turns the flags
 * into a velocity and the velocity into a step. Mouse drags and the wheel act on the camera at
 * once, without the velocity. The interaction mode decides whether a drag turns or pans, and
 * whether flight moves the camera or resizes the orthographic window.
 */
#include "Rendering/FreeLookCameraController.h"

#include <algorithm>
#include <cmath>

#include <OgreFrameListener.h>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include "Rendering/CameraKeyMapper.h"
#include "Rendering/CameraStyleEnvironment.h"
#include "Rendering/ViewCamera.h"

namespace {

// Single-precision constants of the style, widened.
const double kFreeLookTurnDegreesPerPixel = double(0.15f);
const double kFreeLookPanPerPixel = double(0.1f);
const double kFreeLookFastFactor = 10.0;
const double kFreeLookMinimumSpeedSquared = 0.1 * 0.1;
const double kFreeLookOrthoMinimum = 0.001;
const double kFreeLookOrthoMaximum = 10000.0;

double freeLookDegrees(double value) { return value * M_PI / 180.0; }

// The lower limit keeps the sides of the window above zero however far the user zooms in.
double freeLookOrthoClamp(double value) { return std::clamp(value, kFreeLookOrthoMinimum, kFreeLookOrthoMaximum); }

bool freeLookTurningButtons(Qt::MouseButtons buttons) { return buttons & (Qt::LeftButton | Qt::MiddleButton); }

} // namespace

FreeLookCameraController::FreeLookCameraController(ViewCamera* camera, const CameraStyleEnvironment* environment)
    : CameraStyleController(camera, environment)
{
}

FreeLookCameraController::~FreeLookCameraController() = default;

// Each action is compared on its own, so a key bound to two actions sets both flags. Without a key
// mapper the direction flags stay as they are.
void FreeLookCameraController::setKey(int key, bool down)
{
    const CameraKeyMapper* keys = environment().keyMapper();
    if (keys) {
        const auto apply = [&](int action, bool& flag) {
            if (key == keys->key(action))
                flag = down;
        };
        apply(CameraKeyMapper::MoveForward, mForward);
        apply(CameraKeyMapper::MoveBack, mBack);
        apply(CameraKeyMapper::MoveRight, mRight);
        apply(CameraKeyMapper::MoveLeft, mLeft);
        apply(CameraKeyMapper::MoveUp, mUp);
        apply(CameraKeyMapper::MoveDown, mDown);
        apply(CameraKeyMapper::Fast, mFast);
    }
    mAnyKeyDown = mForward || mBack || mLeft || mRight || mUp || mDown || mFast;
}

void FreeLookCameraController::keyPressed(QKeyEvent* event) { setKey(event->key(), true); }

void FreeLookCameraController::keyReleased(QKeyEvent* event) { setKey(event->key(), false); }

void FreeLookCameraController::mousePressed(QMouseEvent* event)
{
    if (!freeLookTurningButtons(event->buttons()))
        return;
    mLastMousePosition = Eigen::Vector2d(event->screenPos().x(), event->screenPos().y());
    mMouseLook = true;
}

void FreeLookCameraController::mouseReleased(QMouseEvent* /*event*/) { mMouseLook = false; }

void FreeLookCameraController::mouseMoved(QMouseEvent* event)
{
    const Eigen::Vector2d p(event->screenPos().x(), event->screenPos().y());
    const double dx = p.x() - mLastMousePosition.x();
    const double dy = p.y() - mLastMousePosition.y();
    if (freeLookTurningButtons(event->buttons())) {
        if (mInteractionMode == PerspectiveMode) {
            // Pixels become degrees and then radians: 100 pixels to the right yaw by about -15
            // degrees.
            mCamera->yaw(freeLookDegrees(-kFreeLookTurnDegreesPerPixel * dx));
            mCamera->pitch(freeLookDegrees(-kFreeLookTurnDegreesPerPixel * dy));
        } else if (mInteractionMode == OrthographicMode) {
            // The camera moves against the drag, so the scene follows the pointer: 10 pixels to
            // the right move the camera 1 unit left. Screen y grows downwards, hence the opposite
            // sign for up.
            mCamera->move(mCamera->right() * (-kFreeLookPanPerPixel * dx));
            mCamera->move(mCamera->up() * (kFreeLookPanPerPixel * dy));
        }
    }
    // Updated without a held button too, so that a later difference covers just the latest move.
    mLastMousePosition = p;
}

void FreeLookCameraController::wheelMoved(QWheelEvent* event)
{
    const QPoint angle = event->angleDelta();
    mWheelDelta = double(angle.y() != 0 ? angle.y() : angle.x());
    if (mInteractionMode != OrthographicMode)
        return;
    // A wheel delta of 120 takes 1.2 units off both sides, which zooms in.
    mCamera->setOrthoWindowWidth(freeLookOrthoClamp(mCamera->orthoWindowWidth() - 0.01 * mWheelDelta));
    mCamera->setOrthoWindowHeight(freeLookOrthoClamp(mCamera->orthoWindowHeight() - 0.01 * mWheelDelta));
}

bool FreeLookCameraController::frameRenderingQueued(const Ogre::FrameEvent& event)
{
    advance(double(event.timeSinceLastFrame));
    // Ogre's render loop ends when a frame listener returns false.
    return true;
}

void FreeLookCameraController::advance(double dt)
{
    Eigen::Vector3d d = Eigen::Vector3d::Zero();
    if (mForward)
        d += mCamera->direction();
    if (mBack)
        d -= mCamera->direction();
    if (mRight)
        d += mCamera->right();
    if (mLeft)
        d -= mCamera->right();
    if (mUp)
        d += mCamera->up();
    if (mDown)
        d -= mCamera->up();
    // Unit length keeps diagonal flight as fast as straight flight. Opposite keys cancel to zero,
    // and the flight then slows down as if neither were held.
    if (d.norm() > 0.0)
        d.normalize();

    const double limit = mTopSpeed * (mFast ? kFreeLookFastFactor : 1.0);
    // With the default speed and acceleration and a dt of 0.02, a held direction adds 50 * 1 *
    // 0.02 = 1 unit per second in a frame; with none, the velocity loses 2 % of itself.
    if (d.squaredNorm() > 0.0)
        mVelocity += d * mAcceleration * limit * dt;
    else
        mVelocity -= mVelocity * mAcceleration * dt;

    // Releasing the fast key lowers the limit, so a higher velocity is cut at once. Below 0.1 it
    // becomes zero, because a proportional decay only approaches rest and isMoving() would stay
    // true long after.
    if (mVelocity.squaredNorm() > limit * limit)
        mVelocity = mVelocity.normalized() * limit;
    else if (mVelocity.squaredNorm() < kFreeLookMinimumSpeedSquared)
        mVelocity.setZero();

    if (mVelocity == Eigen::Vector3d::Zero())
        return;
    if (mInteractionMode != OrthographicMode) {
        mCamera->move(mVelocity * dt);
        return;
    }
    // Orthographic: the forward component zooms; the camera stays.
    const double f = mCamera->direction().dot(mVelocity);
    // Flying forward makes f positive and shrinks the window; velocity across the view direction
    // has no effect.
    mCamera->setOrthoWindowWidth(freeLookOrthoClamp(mCamera->orthoWindowWidth() - f * dt));
    mCamera->setOrthoWindowHeight(freeLookOrthoClamp(mCamera->orthoWindowHeight() - f * dt));
}

bool FreeLookCameraController::isMoving() const
{
    return mVelocity.squaredNorm() > 0.0 || mMouseLook || mAnyKeyDown;
}

void FreeLookCameraController::stop()
{
    mForward = mBack = mLeft = mRight = mUp = mDown = false;
    mVelocity.setZero();
}

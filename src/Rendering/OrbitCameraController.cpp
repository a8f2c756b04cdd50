/*
 * Turns mouse, key and wheel input into a camera that circles a target point. The input handlers
 * change only the stored target, angles in degrees and distance; updateCamera derives the camera's
 * pose from them at each queued frame, so a pose set on the camera from outside is overwritten
 * unless syncWithCamera reads it back first. Yaw and pitch are measured in the frame that upFrame
 * builds from the scene's up direction. clampParameters runs after drags, zooms and a sync, to
 * hold the distance between the clip planes and the angles within one turn.
 */
#include "Rendering/OrbitCameraController.h"

#include "Rendering/EulerAngles.h"

#include <algorithm>
#include <cmath>

#include <OgreFrameListener.h>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Rendering/CameraStyleEnvironment.h"
#include "Rendering/ViewCamera.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// A drag of 360 pixels turns the view by 90 degrees.
const double kOrbitTurnDegreesPerPixel = 0.25;
// Single-precision constants of the style, widened.
const double kOrbitPanPerPixel = double(0.1f);
const double kOrbitDollyPerPixel = double(0.8f);
const double kOrbitNotchFactor = 0.07;
const double kOrbitShiftNotchFactor = 0.175;
// Keeps the target a fifth beyond the near plane, and the far plane a fifth beyond the target.
const double kOrbitClipMargin = 1.2;
const double kOrbitSightRange = 1000.0;
const double kOrbitFallbackAhead = 20.0;
const double kOrbitOrthoMinimum = 0.001;
const double kOrbitOrthoMaximum = 10000.0;

double orbitRadians(double orbitDegrees) { return orbitDegrees * M_PI / 180.0; }

double orbitDegrees(double orbitRadians) { return orbitRadians * 180.0 / M_PI; }

// Sine and cosine of an angle in degrees, exact at whole quarter turns
// (std::cos(M_PI / 2) is 6e-17, not 0).
void orbitSinCos(double degrees, double& s, double& c)
{
    // The remainder of a negative number is negative in C++, hence the added 4 and 5. For -90
    // degrees quarter is -1: the sine is entry 3, -1, and the cosine entry 0, 0. Infinite and NaN
    // angles skip the table.
    if (std::isfinite(degrees) && std::fmod(degrees, 90.0) == 0.0) {
        const long long quarter = static_cast<long long>(std::llround(degrees / 90.0)) % 4;
        const double sines[4] = {0.0, 1.0, 0.0, -1.0};
        s = sines[(quarter + 4) % 4];
        c = sines[(quarter + 5) % 4];
        return;
    }
    s = std::sin(orbitRadians(degrees));
    c = std::cos(orbitRadians(degrees));
}

// Into [0, 360) in single precision.
double orbitWrapDegrees(double angle)
{
    // Angles already in range keep their double precision. Others go through float: -90 becomes
    // 270 and 725 becomes 5.
    if (angle >= 0.0 && angle < 360.0)
        return angle;
    float a = float(angle);
    a = a - 360.0f * std::floor(a / 360.0f);
    // A tiny negative angle rounds up to the full turn.
    if (!(a >= 0.0f && a < 360.0f))
        a = 0.0f;
    return double(a);
}

} // namespace

OrbitCameraController::OrbitCameraController(ViewCamera* camera, const CameraStyleEnvironment* environment)
    : CameraStyleController(camera, environment), mPanKey(Qt::Key_Control), mZoomKey(Qt::Key_Shift)
{
}

OrbitCameraController::~OrbitCameraController() = default;

OrbitState OrbitCameraController::state() const
{
    OrbitState state;
    state.target = mTarget;
    state.yaw = mYaw;
    state.pitch = mPitch;
    state.distance = mDistance;
    return state;
}

// Stores the values without clamping them and without moving the camera; the next updateCamera
// shows them. A roll left from before is dropped.
void OrbitCameraController::setState(const OrbitState& state)
{
    mTarget = state.target;
    mYaw = state.yaw;
    mPitch = state.pitch;
    mRoll = 0.0;
    mDistance = state.distance;
}

void OrbitCameraController::loadKeyBindings()
{
    const VeskCore::Settings* settings = environment().settings();
    if (!settings)
        return;
    mPanKey = settings->getInt("KeyBinding", "Camera_Pan");
    mZoomKey = settings->getInt("KeyBinding", "Camera_Zoom");
}

void OrbitCameraController::keyPressed(QKeyEvent* event)
{
    // Both flags can be set at once, and mouseMoved then pans, because it asks for the pan key
    // first.
    if (event->key() == mZoomKey)
        mZoomKeyDown = true;
    if (event->key() == mPanKey)
        mPanKeyDown = true;
    mModifierDown = mZoomKeyDown || mPanKeyDown;
}

void OrbitCameraController::keyReleased(QKeyEvent* event)
{
    if (event->key() == mZoomKey)
        mZoomKeyDown = false;
    if (event->key() == mPanKey)
        mPanKeyDown = false;
    mModifierDown = mZoomKeyDown || mPanKeyDown;
}

void OrbitCameraController::mousePressed(QMouseEvent* event)
{
    mLastMousePosition = Eigen::Vector2d(event->screenPos().x(), event->screenPos().y());
    mMouseDown = true;
}

void OrbitCameraController::mouseReleased(QMouseEvent* /*event*/) { mMouseDown = false; }

void OrbitCameraController::mouseMoved(QMouseEvent* event)
{
    const Eigen::Vector2d p(event->screenPos().x(), event->screenPos().y());
    const double dx = p.x() - mLastMousePosition.x();
    const double dy = p.y() - mLastMousePosition.y();
    if (exactlyOneDragButton(event->buttons())) {
        // The axes come from the camera as last placed, so several moves between two frames share
        // the same axes.
        const Eigen::Quaterniond q = mCamera->orientation();
        if (mPanKeyDown) {
            // The target moves against the mouse, so the scene follows the pointer: 10 pixels to
            // the right shift the target by 1 unit to the camera's left. Screen y grows downwards,
            // hence the opposite sign in the next line.
            mTarget -= (q * Eigen::Vector3d::UnitX()) * (kOrbitPanPerPixel * dx);
            mTarget += (q * Eigen::Vector3d::UnitY()) * (kOrbitPanPerPixel * dy);
        } else if (mZoomKeyDown) {
            // The camera looks along its -z axis, so dragging down moves the target backwards and
            // the camera with it. The distance between them stays as it is.
            mTarget += (q * Eigen::Vector3d::UnitZ()) * (kOrbitDollyPerPixel * dy);
        } else {
            mYaw -= kOrbitTurnDegreesPerPixel * dx;
            mPitch -= kOrbitTurnDegreesPerPixel * dy;
        }
        clampParameters();
    }
    // Stored on moves without a drag too, so that a drag does not begin with a jump.
    mLastMousePosition = p;
}

void OrbitCameraController::wheelMoved(QWheelEvent* event)
{
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    // One notch of a usual wheel reports 120, so 240 gives 2 steps; the integer division drops the
    // rest.
    const int steps = delta / 120;
    const double factor = (event->modifiers() & Qt::ShiftModifier) ? kOrbitShiftNotchFactor : kOrbitNotchFactor;
    // The step grows with the distance. At distance 100 and zoom speed 1, one notch goes 7 units
    // closer, or 17.5 with Shift.
    zoom(float(steps * factor * mDistance * mZoomSpeed));
}

void OrbitCameraController::zoom(float amount)
{
    mDistance -= double(amount);
    clampParameters();
}

// Clears just the flags. A drag still works on the next move, since mouseMoved asks the event for
// its buttons.
void OrbitCameraController::stop() { mZoomKeyDown = mPanKeyDown = mModifierDown = mMouseDown = false; }

bool OrbitCameraController::frameRenderingQueued(const Ogre::FrameEvent& /*event*/)
{
    updateCamera();
    // A false here would ask OGRE to end its rendering loop.
    return true;
}

void OrbitCameraController::activate()
{
    updateCamera();
    loadKeyBindings();
}

// Compares the whole set of buttons, so left and middle held together do not count as a drag.
bool OrbitCameraController::exactlyOneDragButton(Qt::MouseButtons buttons)
{
    return buttons == Qt::MouseButtons(Qt::LeftButton) || buttons == Qt::MouseButtons(Qt::MiddleButton);
}

bool OrbitCameraController::isMoving() const { return mModifierDown || mMouseDown; }

void OrbitCameraController::clampParameters()
{
    // With clip planes at 0.1 and 1000 the distance stays between 0.12 and about 833.
    const double nearest = kOrbitClipMargin * mCamera->nearClipDistance();
    const double farthest = mCamera->farClipDistance() / kOrbitClipMargin;
    if (mDistance < nearest)
        mDistance = nearest;
    if (mDistance > farthest)
        mDistance = farthest;
    mYaw = orbitWrapDegrees(mYaw);
    mPitch = orbitWrapDegrees(mPitch);
}

Eigen::Matrix3d OrbitCameraController::upFrame() const
{
    // Turns y onto the scene's up u about the axis v = y x u (z up: +90
    // degrees about x), so that a level view keeps the scene upright:
    // R = I + [v] + [v]^2 / (1 + y . u), which has no rounding where u is an
    // axis. Straight down it turns half about x.
    const Eigen::Vector3d u = environment().upDirection();
    const double c = u.y();
    // Near c = -1 the formula below would divide by almost 0. Written as a negation, the test also
    // sends a NaN here.
    if (!(1.0 + c > 1e-12))
        return Eigen::Vector3d(1.0, -1.0, -1.0).asDiagonal();
    Eigen::Matrix3d k;
    // This is the cross-product matrix of v = (u.z, 0, -u.x) and takes u as a unit vector. For u =
    // (0, 0, 1) the sum below sends y to z and z to -y.
    k << 0.0, u.x(), 0.0, -u.x(), 0.0, -u.z(), 0.0, u.z(), 0.0;
    return Eigen::Matrix3d::Identity() + k + k * k / (1.0 + c);
}

// Keeps the direction of view and removes the tilt: the z column of Ry Rx Rz does not depend on
// the roll.
Eigen::Quaterniond OrbitCameraController::levelled(const Eigen::Quaterniond& orientation) const
{
    const Eigen::Matrix3d frame = upFrame();
    double yaw, pitch, roll;
    EulerAngles::toYXZ(frame.transpose() * orientation.normalized().toRotationMatrix(), yaw, pitch, roll);
    return Eigen::Quaterniond(frame * EulerAngles::fromYXZ(yaw, pitch, 0.0)).normalized();
}

double OrbitCameraController::rollOf(const Eigen::Quaterniond& orientation) const
{
    double yaw, pitch, roll;
    EulerAngles::toYXZ(upFrame().transpose() * orientation.normalized().toRotationMatrix(), yaw, pitch, roll);
    return roll * 180.0 / M_PI;
}

Eigen::Quaterniond OrbitCameraController::rotation() const
{
    double sy, cy, sx, cx, sz, cz;
    orbitSinCos(mYaw, sy, cy);
    orbitSinCos(mPitch, sx, cx);
    orbitSinCos(mRoll, sz, cz);
    Eigen::Matrix3d ry, rx, rz;
    ry << cy, 0.0, sy, 0.0, 1.0, 0.0, -sy, 0.0, cy;
    rx << 1.0, 0.0, 0.0, 0.0, cx, -sx, 0.0, sx, cx;
    rz << cz, -sz, 0.0, sz, cz, 0.0, 0.0, 0.0, 1.0;
    // Read from the right: roll, pitch about x, yaw about the up axis, then the turn into the
    // scene. With z up and all angles 0 the camera looks along +y; at pitch 270, which is -90, it
    // looks straight down.
    return Eigen::Quaterniond(upFrame() * ry * rx * rz).normalized();
}

void OrbitCameraController::setAnglesFrom(const Eigen::Quaterniond& orientation)
{
    // F R = orientation with R = Ry(yaw) Rx(pitch) Rz(roll) in the up
    // frame F: R(1,2) = -sin(pitch).
    const Eigen::Matrix3d m = upFrame().transpose() * orientation.normalized().toRotationMatrix();
    // The clamp keeps a value rounded past 1 from giving NaN. The result lies within -90 to 90
    // degrees, so a view tipped past the vertical is expressed by another yaw.
    const double pitch = std::asin(std::clamp(-m(1, 2), -1.0, 1.0));
    double yaw;
    // Between the poles cos(pitch) is positive, and m(0, 2) and m(2, 2) are the sine and cosine of
    // the yaw times it, so it cancels.
    if (pitch < M_PI_2 && pitch > -M_PI_2)
        yaw = std::atan2(m(0, 2), m(2, 2));
    else if (pitch >= M_PI_2)
        yaw = std::atan2(-m(0, 1), m(0, 0));
    else
        yaw = -std::atan2(-m(0, 1), m(0, 0));
    mYaw = orbitDegrees(yaw);
    mPitch = orbitDegrees(pitch);
    mRoll = 0.0;
}

// In an orthographic view moving the camera does not change the size of things, so the distance
// sets the window's width instead. The negated test also skips a NaN distance.
void OrbitCameraController::followDistanceInOrtho(double minimum, double maximum)
{
    if (mInteractionMode != OrthographicMode || !(mDistance > 0.0))
        return;
    // The height follows from the aspect ratio.
    mCamera->setOrthoWindowWidth(std::clamp(mDistance, minimum, maximum));
}

// Reads the stored state and changes none of it, so repeated calls give the same pose. The camera
// sits behind the target along its own +z axis.
void OrbitCameraController::updateCamera()
{
    const Eigen::Quaterniond q = rotation();
    mCamera->setPosition(mTarget + mDistance * (q * Eigen::Vector3d::UnitZ()));
    mCamera->setOrientation(q);
    followDistanceInOrtho(kOrbitOrthoMinimum, kOrbitOrthoMaximum);
}

void OrbitCameraController::syncWithCamera()
{
    mZoomKeyDown = mPanKeyDown = false;
    const Eigen::Vector3d p = mCamera->position();
    const Eigen::Quaterniond q = mCamera->orientation().normalized();
    const Eigen::Vector3d d = (-(q * Eigen::Vector3d::UnitZ())).normalized();
    const WorkspaceDocument* document = environment().document();
    if (!document || isEmpty(*document)) {
        // Without data the target stays, and the distance is how far ahead of the camera it lies.
        // A target behind the camera gives a negative value, which clampParameters raises to the
        // nearest distance.
        mDistance = (mTarget - p).dot(d);
    } else {
        mTarget = estimateTarget(p, d);
        mDistance = (mTarget - p).norm();
    }
    setAnglesFrom(q);
    clampParameters();
}

// Looks for a point to circle: first from the points of the first cloud in front of the camera,
// then the centre of the document's box, and last a point 20 units ahead.
Eigen::Vector3d OrbitCameraController::estimateTarget(const Eigen::Vector3d& p, const Eigen::Vector3d& d) const
{
    const WorkspaceDocument* document = environment().document();
    if (!document)
        return p + kOrbitFallbackAhead * d;
    const Eigen::Affine3d world = environment().worldTransform();
    const QVector<WorkspacePointCloudPtr> clouds = document->pointClouds();
    if (!clouds.isEmpty() && clouds.front() && clouds.front()->getPointCloud()) {
        Eigen::Vector3d sum = Eigen::Vector3d::Zero();
        std::size_t count = 0;
        for (const DozuViD::Point* point : clouds.front()->getPointCloud()->getPoints()) {
            if (!point || point->getPosition().size() < 3)
                continue;
            const Eigen::MatrixXd& x = point->getPosition();
            const Eigen::Vector3d y = world * Eigen::Vector3d(x(0), x(1), x(2));
            // The depth of the point along the line of sight. Points behind the camera or 1000
            // units and more away are left out.
            const double t = (y - p).dot(d);
            if (t > 0.0 && t < kOrbitSightRange) {
                // Adds the foot of the point on the line of sight, not the point itself, so the
                // mean also lies on that line and the view direction still meets the target.
                // Depths of 10 and 30 give a target 20 ahead.
                sum += p + t * d;
                ++count;
            }
        }
        if (count > 0)
            return sum / double(count);
    }
    const VeskCore::AABB box = boundingBox(*document);
    if (box.min.size() < 3 || box.max.size() < 3)
        return p + kOrbitFallbackAhead * d;
    const Eigen::Vector3d minimum(box.min(0), box.min(1), box.min(2));
    const Eigen::Vector3d maximum(box.max(0), box.max(1), box.max(2));
    // The centre is taken in project coordinates and then moved into the world. Unlike the mean
    // above, it can lie off the line of sight.
    return world * Eigen::Vector3d(minimum + (maximum - minimum) / 2.0);
}

#include "Rendering/OrbitCameraController.h"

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

const double kOrbitTurnDegreesPerPixel = 0.25;
// Single-precision constants of the style, widened.
const double kOrbitPanPerPixel = double(0.1f);
const double kOrbitDollyPerPixel = double(0.8f);
const double kOrbitNotchFactor = 0.07;
const double kOrbitShiftNotchFactor = 0.175;
const double kOrbitClipMargin = 1.2;
const double kOrbitSightRange = 1000.0;
const double kOrbitFallbackAhead = 20.0;
const double kOrbitOrthoMinimum = 0.001;
const double kOrbitOrthoMaximum = 10000.0;

double orbitRadians(double orbitDegrees) { return orbitDegrees * M_PI / 180.0; }

double orbitDegrees(double orbitRadians) { return orbitRadians * 180.0 / M_PI; }

// Into [0, 360) in single precision.
double orbitWrapDegrees(double angle)
{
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
        const Eigen::Quaterniond q = mCamera->orientation();
        if (mPanKeyDown) {
            mTarget -= (q * Eigen::Vector3d::UnitX()) * (kOrbitPanPerPixel * dx);
            mTarget += (q * Eigen::Vector3d::UnitY()) * (kOrbitPanPerPixel * dy);
        } else if (mZoomKeyDown) {
            mTarget += (q * Eigen::Vector3d::UnitZ()) * (kOrbitDollyPerPixel * dy);
        } else {
            mYaw -= kOrbitTurnDegreesPerPixel * dx;
            mPitch -= kOrbitTurnDegreesPerPixel * dy;
        }
        clampParameters();
    }
    mLastMousePosition = p;
}

void OrbitCameraController::wheelMoved(QWheelEvent* event)
{
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    const int steps = delta / 120;
    const double factor = (event->modifiers() & Qt::ShiftModifier) ? kOrbitShiftNotchFactor : kOrbitNotchFactor;
    zoom(float(steps * factor * mDistance * mZoomSpeed));
}

void OrbitCameraController::zoom(float amount)
{
    mDistance -= double(amount);
    clampParameters();
}

void OrbitCameraController::stop() { mZoomKeyDown = mPanKeyDown = mModifierDown = mMouseDown = false; }

bool OrbitCameraController::frameRenderingQueued(const Ogre::FrameEvent& /*event*/)
{
    updateCamera();
    return true;
}

void OrbitCameraController::activate()
{
    updateCamera();
    loadKeyBindings();
}

bool OrbitCameraController::exactlyOneDragButton(Qt::MouseButtons buttons)
{
    return buttons == Qt::MouseButtons(Qt::LeftButton) || buttons == Qt::MouseButtons(Qt::MiddleButton);
}

bool OrbitCameraController::isMoving() const { return mModifierDown || mMouseDown; }

void OrbitCameraController::clampParameters()
{
    const double nearest = kOrbitClipMargin * mCamera->nearClipDistance();
    const double farthest = mCamera->farClipDistance() / kOrbitClipMargin;
    if (mDistance < nearest)
        mDistance = nearest;
    if (mDistance > farthest)
        mDistance = farthest;
    mYaw = orbitWrapDegrees(mYaw);
    mPitch = orbitWrapDegrees(mPitch);
}

Eigen::Quaterniond OrbitCameraController::rotation() const
{
    return Eigen::Quaterniond(Eigen::AngleAxisd(orbitRadians(mYaw), Eigen::Vector3d::UnitY()) *
                              Eigen::AngleAxisd(orbitRadians(mPitch), Eigen::Vector3d::UnitX()) *
                              Eigen::AngleAxisd(orbitRadians(mRoll), Eigen::Vector3d::UnitZ()))
        .normalized();
}

void OrbitCameraController::setAnglesFrom(const Eigen::Quaterniond& orientation)
{
    // R = Ry(yaw) Rx(pitch) Rz(roll): R(1,2) = -sin(pitch).
    const Eigen::Matrix3d m = orientation.normalized().toRotationMatrix();
    const double pitch = std::asin(std::clamp(-m(1, 2), -1.0, 1.0));
    double yaw;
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

void OrbitCameraController::followDistanceInOrtho(double minimum, double maximum)
{
    if (mInteractionMode != OrthographicMode || !(mDistance > 0.0))
        return;
    // The height follows from the aspect ratio.
    mCamera->setOrthoWindowWidth(std::clamp(mDistance, minimum, maximum));
}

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
        mDistance = (mTarget - p).dot(d);
    } else {
        mTarget = estimateTarget(p, d);
        mDistance = (mTarget - p).norm();
    }
    setAnglesFrom(q);
    clampParameters();
}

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
            const double t = (y - p).dot(d);
            if (t > 0.0 && t < kOrbitSightRange) {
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
    return world * Eigen::Vector3d(minimum + (maximum - minimum) / 2.0);
}

/*
 * Keeps the camera as a pivot plus an offset in the camera's own axes, on top of the orbit style's
 * angles and mouse handling. Whatever moves the pivot or the camera directly must call
 * computeOffset, because updateCamera rebuilds the position from pivot, rotation and offset alone.
 * The marker is optional and follows after the base class has handled a move, release or wheel
 * turn.
 */
#include "Rendering/PivotCameraController.h"

#include <algorithm>

#include <QMouseEvent>

#include "Rendering/CameraStyleEnvironment.h"
#include "Rendering/PivotMarker.h"
#include "Rendering/ViewCamera.h"

namespace {

const double kPivotMarkerUnit = double(0.005f);
const double kPivotOrthoMinimum = 10.0;
const double kPivotOrthoMaximum = 500.0;

} // namespace

PivotCameraController::PivotCameraController(ViewCamera* camera, const CameraStyleEnvironment* environment)
    : OrbitCameraController(camera, environment)
{
}

PivotCameraController::~PivotCameraController() = default;

void PivotCameraController::setMarker(std::unique_ptr<PivotMarker> marker)
{
    mMarker = std::move(marker);
    if (!mMarker)
        return;
    mMarker->setPosition(mTarget);
    mMarker->setVisible(false);
}

void PivotCameraController::computeOffset()
{
    // The conjugate undoes the rotation that updateCamera applies. With no rotation, a camera at
    // (0, 0, 50) and a pivot at (5, 0, 10) give (-5, 0, 40), and adding the pivot gives the
    // camera's position back.
    mOffset = mCamera->orientation().conjugate() * (mCamera->position() - mTarget);
}

void PivotCameraController::placeMarker()
{
    mMarker->setScale(markerScale());
    mMarker->setPosition(mTarget);
}

void PivotCameraController::mousePressed(QMouseEvent* event)
{
    // A second button pressed during a drag picks no new pivot. If the pick misses, the marker
    // shows at the old one.
    if (exactlyOneDragButton(event->buttons())) {
        pickPivot(event->localPos().x(), event->localPos().y());
        if (mMarker) {
            placeMarker();
            mMarker->setVisible(true);
        }
    }
    OrbitCameraController::mousePressed(event);
}

void PivotCameraController::mouseMoved(QMouseEvent* event)
{
    OrbitCameraController::mouseMoved(event);
    if (mMarker) {
        placeMarker();
        mMarker->setVisible(!mZoomKeyDown && !mPanKeyDown);
    }
}

void PivotCameraController::mouseReleased(QMouseEvent* event)
{
    OrbitCameraController::mouseReleased(event);
    if (mMarker) {
        placeMarker();
        mMarker->setVisible(false);
    }
}

void PivotCameraController::wheelMoved(QWheelEvent* event)
{
    OrbitCameraController::wheelMoved(event);
    if (mMarker)
        mMarker->setScale(markerScale());
}

void PivotCameraController::zoom(float amount)
{
    // The pivot stays where it is; without the new offset the next updateCamera would put the
    // camera back.
    mCamera->move(mCamera->direction() * double(amount));
    computeOffset();
}

void PivotCameraController::updateCamera()
{
    const Eigen::Quaterniond q = rotation();
    mCamera->setPosition(mTarget + q * mOffset);
    mCamera->setOrientation(q);
    followDistanceInOrtho(kPivotOrthoMinimum, kPivotOrthoMaximum);
}

void PivotCameraController::syncWithCamera()
{
    mZoomKeyDown = mPanKeyDown = false;
    // Must come before computeOffset, which measures from the pivot.
    mTarget = Eigen::Vector3d::Zero();
    computeOffset();
    setAnglesFrom(mCamera->orientation());
    clampParameters();
}

bool PivotCameraController::pickPivot(double x, double y)
{
    const std::optional<Eigen::Vector3d> hit = environment().pickSurface(x, y);
    if (!hit)
        return false;
    mTarget = *hit;
    computeOffset();
    return true;
}

double PivotCameraController::markerScale() const
{
    const Eigen::Vector2d at = mCamera->viewportPoint(mTarget);
    const ViewCamera::Ray centre = mCamera->cameraToViewportRay(at.x(), at.y());
    // Both rays are followed to the pivot's distance, and the gap between their points is the
    // scale. At size 1 and a pivot in mid-view they pass through x = 0.5 and 0.505.
    const ViewCamera::Ray side = mCamera->cameraToViewportRay(at.x() + double(mMarkerSize) * kPivotMarkerUnit, at.y());
    const double a = double(float((mCamera->position() - mTarget).norm()));
    return double(float((centre.point(a) - side.point(a)).norm()));
}

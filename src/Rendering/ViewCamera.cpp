/*
 * Keeps a camera pose as a position and a unit quaternion and converts between viewport fractions
 * and world space. Every turn goes through rotate, and the two viewport conversions share the same
 * projection values, so a change to one must be matched in the other.
 */
#include "Rendering/ViewCamera.h"

#include <cmath>

ViewCamera::ViewCamera() : mFovY(M_PI / 4.0), mAspect(double(1.33333333333333f)) {}

void ViewCamera::setOrientation(const Eigen::Quaterniond& orientation) { mOrientation = orientation.normalized(); }

Eigen::Vector3d ViewCamera::direction() const { return mOrientation * -Eigen::Vector3d::UnitZ(); }

Eigen::Vector3d ViewCamera::right() const { return mOrientation * Eigen::Vector3d::UnitX(); }

Eigen::Vector3d ViewCamera::up() const { return mOrientation * Eigen::Vector3d::UnitY(); }

void ViewCamera::rotate(const Eigen::Vector3d& axis, double angle)
{
    const Eigen::Quaterniond turn(Eigen::AngleAxisd(angle, axis));
    // Multiplying on the left makes the axis a world axis. Renormalising stops rounding from
    // building up over many turns; viewportPoint relies on unit length when it uses the conjugate
    // as the inverse.
    mOrientation = (turn.normalized() * mOrientation).normalized();
}

void ViewCamera::yaw(double angle) { rotate(mYawFixed ? mYawAxis : up(), angle); }

void ViewCamera::pitch(double angle) { rotate(right(), angle); }

void ViewCamera::setFixedYawAxis(bool fixed, const Eigen::Vector3d& axis)
{
    mYawFixed = fixed;
    mYawAxis = axis;
}

void ViewCamera::setAspectRatio(double aspect) { mAspect = aspect; }

ViewCamera::Ray ViewCamera::cameraToViewportRay(double x, double y) const
{
    // Maps fractions to -1..1 with y flipped: (0.75, 0.25) gives nx 0.5 and ny 0.5. With the
    // default frustum the camera-space origin is then about (27.6, 20.7, -100).
    const double nx = 2.0 * x - 1.0;
    const double ny = 1.0 - 2.0 * y;
    Eigen::Vector3d origin, direction;
    if (mProjection == Projection::Perspective) {
        const double halfHeight = mNear * std::tan(mFovY / 2.0);
        origin = Eigen::Vector3d(nx * halfHeight * mAspect, ny * halfHeight, -mNear);
        direction = origin.normalized();
    } else {
        origin = Eigen::Vector3d(nx * orthoWindowWidth() / 2.0, ny * mOrthoHeight / 2.0, -mNear);
        direction = -Eigen::Vector3d::UnitZ();
    }
    return {mPosition + mOrientation * origin, mOrientation * direction};
}

Eigen::Vector2d ViewCamera::viewportPoint(const Eigen::Vector3d& position) const
{
    const Eigen::Vector3d local = mOrientation.conjugate() * (position - mPosition);
    double nx, ny;
    if (mProjection == Projection::Perspective) {
        const double t = std::tan(mFovY / 2.0);
        // The camera looks along -z, so a point in front of it has positive depth, which the
        // divisions below expect.
        const double depth = -local.z();
        nx = local.x() / (depth * t * mAspect);
        ny = local.y() / (depth * t);
    } else {
        nx = local.x() / (orthoWindowWidth() / 2.0);
        ny = local.y() / (mOrthoHeight / 2.0);
    }
    return Eigen::Vector2d(0.5 * nx + 0.5, 0.5 - 0.5 * ny);
}

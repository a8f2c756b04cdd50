/*
 * Derives the world's up direction from the settings and the workspace transform, and passes
 * surface picks on to the installed function.
 */
#include "Rendering/CameraControllerEnvironment.h"

#include "Workspace/UpAxis.h"

CameraControllerEnvironment::CameraControllerEnvironment() = default;

CameraControllerEnvironment::~CameraControllerEnvironment() = default;

Eigen::Vector3d CameraControllerEnvironment::upDirection() const
{
    // Only the linear part applies, so moving the workspace does not tilt the axis.
    const Eigen::Vector3d up = mWorldTransform.linear() * upAxis(mSettings);
    return up.norm() > 0.0 ? Eigen::Vector3d(up.normalized()) : Eigen::Vector3d::UnitY();
}

std::optional<Eigen::Vector3d> CameraControllerEnvironment::pickSurface(double x, double y) const
{
    if (!mPicker)
        return std::nullopt;
    return mPicker(x, y);
}

#include "Rendering/CameraControllerEnvironment.h"

CameraControllerEnvironment::CameraControllerEnvironment() = default;

CameraControllerEnvironment::~CameraControllerEnvironment() = default;

std::optional<Eigen::Vector3d> CameraControllerEnvironment::pickSurface(double x, double y) const
{
    if (!mPicker)
        return std::nullopt;
    return mPicker(x, y);
}

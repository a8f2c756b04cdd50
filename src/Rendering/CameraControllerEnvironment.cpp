#include "Rendering/CameraControllerEnvironment.h"

#include <QString>

#include "VeskCore/Settings/Settings.h"

CameraControllerEnvironment::CameraControllerEnvironment() = default;

CameraControllerEnvironment::~CameraControllerEnvironment() = default;

Eigen::Vector3d CameraControllerEnvironment::upDirection() const
{
    const bool yUp = mSettings && QString::fromStdString(mSettings->getString("Application", "UpAxis"))
                                          .compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
    const Eigen::Vector3d up = mWorldTransform.linear() * (yUp ? Eigen::Vector3d::UnitY() : Eigen::Vector3d::UnitZ());
    return up.norm() > 0.0 ? Eigen::Vector3d(up.normalized()) : Eigen::Vector3d::UnitY();
}

std::optional<Eigen::Vector3d> CameraControllerEnvironment::pickSurface(double x, double y) const
{
    if (!mPicker)
        return std::nullopt;
    return mPicker(x, y);
}

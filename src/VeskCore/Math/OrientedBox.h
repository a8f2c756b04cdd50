#pragma once
// A box turned in space: it spans -size to +size along its own axes,
// centred on `center` and turned by `rotation` (unit axis x, y, z and an
// angle in radians).
#include <Eigen/Core>

namespace VeskCore {

struct OrientedBox {
    Eigen::Vector3d size = Eigen::Vector3d::Ones();
    Eigen::Vector3d center = Eigen::Vector3d::Zero();
    Eigen::Vector4d rotation = Eigen::Vector4d(1, 0, 0, 0);

    void setCenter(double x, double y, double z) { center << x, y, z; }
    void setRotation(double ax, double ay, double az, double angle) { rotation << ax, ay, az, angle; }
    void setSize(double x, double y, double z) { size << x, y, z; }
};

} // namespace VeskCore

/*
 * Turns three angles and a centre into a camera's pose: rotationFromAngles multiplies the axis
 * rotations, transposes the product and negates two rows, and applyPose stores a rotation with its
 * matching translation.
 */
#include "Interface/ProjectSetup/CameraPoseConvention.h"

#include <cmath>

#include "DozuViD/Camera.h"
#include "VeskCore/Math/MathUtils.h"

namespace CameraPoseConvention {

Eigen::Matrix3d axisRotation(int axis, double radians)
{
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    Eigen::Matrix3d r;
    switch (axis) {
    case 0:
        r << 1, 0, 0, 0, c, -s, 0, s, c;
        break;
    case 1:
        r << c, 0, s, 0, 1, 0, -s, 0, c;
        break;
    case 2:
        r << c, -s, 0, s, c, 0, 0, 0, 1;
        break;
    default:
        r.setIdentity();
    }
    return r;
}

Eigen::Matrix3d composedRotation(const Eigen::Vector3d& degrees, int axis1, int axis2, int axis3)
{
    using VeskCore::Math::degreesToRadians;
    return axisRotation(axis1, degreesToRadians(degrees(0))) * axisRotation(axis2, degreesToRadians(degrees(1))) *
           axisRotation(axis3, degreesToRadians(degrees(2)));
}

// With axes 0, 1, 2 and angles (0, 0, 90) the transposed product has the rows (0, 1, 0), (-1, 0,
// 0), (0, 0, 1); the flip makes them (0, 1, 0), (1, 0, 0), (0, 0, -1).
Eigen::Matrix3d rotationFromAngles(const Eigen::Vector3d& degrees, int axis1, int axis2, int axis3)
{
    return flipYZ(composedRotation(degrees, axis1, axis2, axis3).transpose());
}

Eigen::Matrix3d flipYZ(const Eigen::Matrix3d& m)
{
    Eigen::Matrix3d r = m;
    r.row(1) = -r.row(1);
    r.row(2) = -r.row(2);
    return r;
}

void applyPose(DozuViD::Camera& camera, const Eigen::Matrix3d& rotation, const Eigen::Vector3d& centre)
{
    camera.setRotation(Eigen::MatrixXd(rotation));
    // The rotation has to be set first, as it is read back here. With R = diag(1, -1, -1) and
    // centre (1, 2, 3) the translation is (-1, 2, 3).
    const Eigen::MatrixXd& kept = camera.getRotation();
    camera.setTranslation(Eigen::VectorXd(-(kept * Eigen::VectorXd(centre))));
}

} // namespace CameraPoseConvention

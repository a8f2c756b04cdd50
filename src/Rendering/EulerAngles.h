#pragma once
// Rotation matrices from three angles (radians) and back, in doubles, with
// OGRE's conventions: XYZ is Rx(x) Ry(y) Rz(z), YXZ is Ry(y) Rx(x) Rz(z).
// Where the middle angle is +-90 degrees the decomposition is not unique:
// the last angle is then 0 and the result false.
#include <Eigen/Core>

class EulerAngles {
public:
    // Angles in the order x, y, z.
    static Eigen::Matrix3d fromXYZ(const Eigen::Vector3d& angles);
    static bool toXYZ(const Eigen::Matrix3d& rotation, Eigen::Vector3d& angles);
    // Angles in the order yaw (y), pitch (x), roll (z).
    static Eigen::Matrix3d fromYXZ(double yaw, double pitch, double roll);
    static bool toYXZ(const Eigen::Matrix3d& rotation, double& yaw, double& pitch, double& roll);
};

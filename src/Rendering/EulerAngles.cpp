#include "Rendering/EulerAngles.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Geometry>

namespace {

double eulerAsin(double value) { return std::asin(std::clamp(value, -1.0, 1.0)); }

} // namespace

Eigen::Matrix3d EulerAngles::fromXYZ(const Eigen::Vector3d& angles)
{
    return (Eigen::AngleAxisd(angles.x(), Eigen::Vector3d::UnitX()) *
            Eigen::AngleAxisd(angles.y(), Eigen::Vector3d::UnitY()) *
            Eigen::AngleAxisd(angles.z(), Eigen::Vector3d::UnitZ()))
        .toRotationMatrix();
}

bool EulerAngles::toXYZ(const Eigen::Matrix3d& m, Eigen::Vector3d& angles)
{
    // m = [ cy cz          -cy sz           sy
    //       cz sx sy + cx sz  cx cz - sx sy sz -cy sx
    //      -cx cz sy + sx sz  cz sx + cx sy sz  cx cy ]
    const double y = eulerAsin(m(0, 2));
    if (y < M_PI / 2 && y > -M_PI / 2) {
        angles = Eigen::Vector3d(std::atan2(-m(1, 2), m(2, 2)), y, std::atan2(-m(0, 1), m(0, 0)));
        return true;
    }
    const double xz = std::atan2(m(1, 0), m(1, 1));
    angles = Eigen::Vector3d(y > 0 ? xz : -xz, y, 0.0);
    return false;
}

Eigen::Matrix3d EulerAngles::fromYXZ(double yaw, double pitch, double roll)
{
    return (Eigen::AngleAxisd(yaw, Eigen::Vector3d::UnitY()) * Eigen::AngleAxisd(pitch, Eigen::Vector3d::UnitX()) *
            Eigen::AngleAxisd(roll, Eigen::Vector3d::UnitZ()))
        .toRotationMatrix();
}

bool EulerAngles::toYXZ(const Eigen::Matrix3d& m, double& yaw, double& pitch, double& roll)
{
    // m = [ cy cz + sx sy sz  cz sx sy - cy sz  cx sy
    //       cx sz             cx cz            -sx
    //      -cz sy + cy sx sz  cy cz sx + sy sz  cx cy ]
    pitch = eulerAsin(-m(1, 2));
    if (pitch < M_PI / 2 && pitch > -M_PI / 2) {
        yaw = std::atan2(m(0, 2), m(2, 2));
        roll = std::atan2(m(1, 0), m(1, 1));
        return true;
    }
    // Straight up the yaw less the roll is seen, straight down their sum.
    const double yz = std::atan2(-m(0, 1), m(0, 0));
    yaw = pitch > 0 ? -yz : yz;
    roll = 0.0;
    return false;
}

#include "VeskCore/Math/PoseParameters.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>

namespace VeskCore {
namespace Math {

Eigen::Vector3d rotationVector(const Eigen::Matrix3d& R)
{
    const Eigen::Quaterniond q(R);
    const Eigen::Vector3d v = q.vec();
    if (v.squaredNorm() < 1e-24)
        return Eigen::Vector3d::Zero();
    const double angle = 2.0 * std::acos(std::max(-1.0, std::min(1.0, q.w())));
    return v.normalized() * angle;
}

Eigen::Matrix3d rotationFromVector(const Eigen::Vector3d& v)
{
    const double theta = v.norm();
    if (!(std::abs(theta) > 2.220446049250313e-16))
        return Eigen::Matrix3d::Identity();
    return Eigen::AngleAxisd(theta, v / theta).toRotationMatrix();
}

} // namespace Math
} // namespace VeskCore

#include "VeskCore/Math/PoseParameters.h"

#include <limits>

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

void squaredPixelErrors(const Eigen::MatrixXd& P, const Eigen::MatrixXd& data, Eigen::VectorXd& errors)
{
    const Eigen::Index n = data.cols();
    if (errors.size() != n)
        errors.resize(n);
    if (data.rows() < 4 || P.rows() != 3 || P.cols() != 4) {
        errors.setConstant(std::numeric_limits<double>::quiet_NaN());
        return;
    }
    const Eigen::Index obs = data.rows() - 2;
    for (Eigen::Index i = 0; i < n; ++i) {
        const Eigen::Vector3d y = P.leftCols<3>() * data.block<3, 1>(0, i) + P.col(3);
        const double du = data(obs, i) - y(0) / y(2);
        const double dv = data(obs + 1, i) - y(1) / y(2);
        errors(i) = du * du + dv * dv;
    }
}

} // namespace Math
} // namespace VeskCore

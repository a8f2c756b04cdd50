#include "VeskCore/Math/PoseParameters.h"

#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/Math/LevenbergMarquardt.h"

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

namespace {
struct PoseProblem {
    const Eigen::MatrixXd& K;
    const Eigen::MatrixXd& data;
};

Eigen::MatrixXd poseOf(const Eigen::MatrixXd& K, const double* x)
{
    Eigen::MatrixXd Rt(3, 4);
    Rt << rotationFromVector(Eigen::Vector3d(x[0], x[1], x[2])), Eigen::Vector3d(x[3], x[4], x[5]);
    return K * Rt;
}

int poseResiduals(void* userData, int m, int, const double* x, double* fvec, double*, int)
{
    const PoseProblem* problem = static_cast<const PoseProblem*>(userData);
    Eigen::VectorXd errors;
    squaredPixelErrors(poseOf(problem->K, x), problem->data, errors);
    for (int i = 0; i < m; ++i)
        fvec[i] = std::sqrt(errors(i));
    return 0;
}
} // namespace

void refinePose(const Eigen::MatrixXd& K, Eigen::MatrixXd& P, const Eigen::MatrixXd& data)
{
    Eigen::MatrixXd k, R;
    Eigen::VectorXd t;
    CvUtils::decomposeProjectionMatrix(P, k, R, t);
    if (R.rows() != 3 || !R.allFinite() || !t.allFinite())
        return;
    const Eigen::Vector3d w = rotationVector(R);
    double x[6] = {w(0), w(1), w(2), t(0), t(1), t(2)};
    PoseProblem problem{K, data};
    LevenbergMarquardt lm;
    lm.minimize(&poseResiduals, &problem, static_cast<int>(data.cols()), 6, x,
                LevenbergMarquardt::defaultTolerance());
    P = poseOf(K, x);
}

} // namespace Math
} // namespace VeskCore

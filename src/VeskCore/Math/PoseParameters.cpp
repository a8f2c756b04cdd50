/*
 * Converts rotations to and from rotation vectors, measures the pixel errors of a 3x4 camera and
 * refines a camera's pose while its intrinsics stay fixed. refinePose splits P into a pose, hands
 * it with the data columns to minimizeSmall as a ReprojectionProblem, and rebuilds P from the
 * state that comes back. The step vector ties linearize and plus together: entries 0 to 2 turn the
 * camera and 3 to 5 shift it, so both must keep that order.
 */
#include "VeskCore/Math/PoseParameters.h"

#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/Math/internal/SmallLevenbergMarquardt.h"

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
    // The vector part has length sin(angle / 2), so this close to zero it gives no usable axis to
    // normalise.
    if (v.squaredNorm() < 1e-24)
        return Eigen::Vector3d::Zero();
    // Rounding can push w just past 1, where acos would return NaN. A quarter turn about z has w =
    // 0.7071, so the angle is 2 * acos(0.7071) = 1.5708 and the result (0, 0, 1.5708).
    const double angle = 2.0 * std::acos(std::max(-1.0, std::min(1.0, q.w())));
    return v.normalized() * angle;
}

Eigen::Matrix3d rotationFromVector(const Eigen::Vector3d& v)
{
    const double theta = v.norm();
    // Written as a negated comparison so that a NaN length also ends in the identity; the division
    // by theta below then never sees zero.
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
    // The observation sits in the last two rows: with five rows obs is 3, so u is row 3 and v row
    // 4.
    const Eigen::Index obs = data.rows() - 2;
    for (Eigen::Index i = 0; i < n; ++i) {
        const Eigen::Vector3d y = P.leftCols<3>() * data.block<3, 1>(0, i) + P.col(3);
        const double du = data(obs, i) - y(0) / y(2);
        const double dv = data(obs + 1, i) - y(1) / y(2);
        errors(i) = du * du + dv * dv;
    }
}

namespace {

// The refinement's cost: the squared pixel distances of every column, with
// the two coordinate differences as residuals (their squares add up to the
// same distances) and their exact Jacobian. The rotation moves by a
// rotation vector on the left, R <- Rot(w) R, so the Jacobian is taken at
// w = 0.
struct ReprojectionProblem {
    using Vector = Eigen::Matrix<double, 6, 1>;
    using Matrix = Eigen::Matrix<double, 6, 6>;
    struct State {
        Eigen::Matrix3d R;
        Eigen::Vector3d t;
    };
    Eigen::Matrix3d K;
    Eigen::Matrix<double, 3, Eigen::Dynamic> X;
    Eigen::Matrix<double, 2, Eigen::Dynamic> uv;

    double cost(const State& s) const
    {
        const Eigen::Matrix3d KR = K * s.R;
        const Eigen::Vector3d Kt = K * s.t;
        double sum = 0.0;
        for (Eigen::Index i = 0; i < X.cols(); ++i) {
            const Eigen::Vector3d y = KR * X.col(i) + Kt;
            const double du = uv(0, i) - y(0) / y(2);
            const double dv = uv(1, i) - y(1) / y(2);
            sum += du * du + dv * dv;
        }
        return sum;
    }
    double linearize(const State& s, Matrix& A, Vector& g) const
    {
        A.setZero();
        g.setZero();
        double sum = 0.0;
        for (Eigen::Index i = 0; i < X.cols(); ++i) {
            const Eigen::Vector3d rx = s.R * X.col(i);
            const Eigen::Vector3d y = K * (rx + s.t);
            // For y = (200, 100, 2), iz is 0.5 and (u, v) = (100, 50); the first row of dy is then
            // (0.5, 0, -50).
            const double iz = 1.0 / y(2);
            const double u = y(0) * iz, v = y(1) * iz;
            const double ru = u - uv(0, i), rv = v - uv(1, i);
            sum += ru * ru + rv * rv;
            // d(u, v)/dy, times K: d(u, v) / d(camera point).
            Eigen::Matrix<double, 2, 3> dy;
            dy << iz, 0.0, -u * iz, 0.0, iz, -v * iz;
            const Eigen::Matrix<double, 2, 3> dc = dy * K;
            // The camera point moves by -[R X]x w + dt.
            Eigen::Matrix3d cross;
            cross << 0.0, -rx(2), rx(1), rx(2), 0.0, -rx(0), -rx(1), rx(0), 0.0;
            Eigen::Matrix<double, 2, 6> J;
            J.leftCols<3>() = -dc * cross;
            J.rightCols<3>() = dc;
            // Accumulates the normal equations, A = J^T J and g = J^T r, with r as projection
            // minus observation; the sign of r must match that of J.
            A.noalias() += J.transpose() * J;
            g.noalias() += J.transpose() * Eigen::Vector2d(ru, rv);
        }
        return sum;
    }
    State plus(const State& s, const Vector& step) const
    {
        // The rotation step multiplies from the left, as the Jacobian assumes; on the right it
        // would turn about other axes.
        return State{rotationFromVector(step.head<3>()) * s.R, s.t + step.tail<3>()};
    }
    // Frobenius norm of [R | t]: the squared entries of a rotation matrix add up to 3.
    double norm(const State& s) const { return std::sqrt(3.0 + s.t.squaredNorm()); }
};

} // namespace

void refinePose(const Eigen::MatrixXd& K, Eigen::MatrixXd& P, const Eigen::MatrixXd& data)
{
    Eigen::MatrixXd k, R;
    Eigen::VectorXd t;
    CvUtils::decomposeProjectionMatrix(P, k, R, t);
    // All checks come before the first write to P, which is how a rejected input leaves it
    // untouched.
    if (R.rows() != 3 || !R.allFinite() || !t.allFinite() || K.rows() != 3 || K.cols() != 3 || data.rows() < 4)
        return;
    // The start as the rotation-vector parameters give it.
    ReprojectionProblem::State start{rotationFromVector(rotationVector(R)), Eigen::Vector3d(t)};
    ReprojectionProblem problem;
    // The caller's K is used; the k found by the decomposition is dropped, so the new P carries
    // exactly these intrinsics.
    problem.K = K;
    problem.X = data.topRows(3);
    problem.uv = data.bottomRows(2);
    const ReprojectionProblem::State end = minimizeSmall<6>(problem, start);
    Eigen::MatrixXd Rt(3, 4);
    Rt << end.R, end.t;
    P = K * Rt;
}

} // namespace Math
} // namespace VeskCore

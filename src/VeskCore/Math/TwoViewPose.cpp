/*
 * Turns an essential matrix or a plane homography into candidate camera motions and measures how
 * well point pairs agree with each of them. The two generators return several mathematically valid
 * poses without ranking them; support then triangulates the pairs under one candidate, so that
 * callers can compare columns, costs and ray angles. Camera 0 sits at the origin throughout, and
 * pixels are stripped of their intrinsics before a pose is applied. The functions share no state
 * and may be called in any order.
 */
#include "VeskCore/Math/TwoViewPose.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Geometry>

#include "VeskCore/Math/DenseDecompositions.h"
#include "VeskCore/Math/Essential.h"

namespace VeskCore {
namespace TwoViewPose {

std::vector<Candidate> fromEssential(const Eigen::Matrix3d& E)
{
    Eigen::Matrix3d R[4];
    Eigen::Vector3d t[4];
    Essential::decompose(E, R, t);
    std::vector<Candidate> out;
    for (int k = 0; k < 4; ++k)
        out.push_back({R[k], t[k]});
    return out;
}

std::vector<Candidate> fromHomography(const Eigen::Matrix3d& H, const Eigen::Matrix3d& K0, const Eigen::Matrix3d& K1)
{
    std::vector<Candidate> out;
    // Removing the intrinsics leaves a map between viewing rays. Non-finite entries, for example
    // from a singular K1, end in an empty result.
    Eigen::Matrix3d Hn = K1.inverse() * H * K0;
    if (!Hn.allFinite())
        return out;
    // Scaled so that the middle singular value is 1: Hn = R + T N^T.
    const Eigen::JacobiSVD<Eigen::Matrix3d> values(Hn);
    const double middle = values.singularValues()(1);
    if (!(middle > 0.0))
        return out;
    Hn /= middle;
    const Eigen::JacobiSVD<Eigen::Matrix3d> svd(Hn.transpose() * Hn, Eigen::ComputeFullV);
    const Eigen::Vector3d s2 = svd.singularValues();
    const double s1 = s2(0), s3 = s2(2);
    if (!(s1 - s3 > 1e-9))
        return out; // a pure rotation: no translation to recover
    Eigen::Matrix3d V = svd.matrixV();
    if (V.determinant() < 0.0)
        V = -V;
    const Eigen::Vector3d v1 = V.col(0), v2 = V.col(1), v3 = V.col(2);
    const double a = std::sqrt(std::max(0.0, 1.0 - s3)), b = std::sqrt(std::max(0.0, s1 - 1.0));
    const double c = std::sqrt(s1 - s3);
    // Hn keeps the length of these two unit vectors. With s1 = 1.5 and s3 = 0.5, a^2 = b^2 = 0.5
    // and c = 1, so the squared length of Hn * u is 0.5 * 1.5 + 0.5 * 0.5 = 1.
    const Eigen::Vector3d u[2] = {(a * v1 + b * v3) / c, (a * v1 - b * v3) / c};
    for (double sign : {1.0, -1.0}) {
        const Eigen::Matrix3d G = sign * Hn;
        for (const Eigen::Vector3d& uk : u) {
            Eigen::Matrix3d U, W;
            U << v2, uk, v2.cross(uk);
            W << G * v2, G * uk, (G * v2).cross(G * uk);
            // U and W are orthonormal frames before and after the motion. G acts as a pure
            // rotation on the plane of v2 and uk, so carrying one frame onto the other gives R.
            const Eigen::Matrix3d R = W * U.transpose();
            const Eigen::Vector3d N = v2.cross(uk);
            // N has unit length, so applying G - R = T N^T to it leaves T.
            const Eigen::Vector3d T = (G - R) * N;
            const double norm = T.norm();
            if (!(norm > 1e-9) || !R.allFinite())
                continue;
            // The plane's normal and its negative give opposite translations.
            out.push_back({R, T / norm});
            out.push_back({R, -T / norm});
        }
    }
    return out;
}

Support support(const Candidate& pose, const Eigen::Matrix3d& K0, const Eigen::Matrix3d& K1,
                const Eigen::MatrixXd& data, double thresholdPixels, double minimumAngleDegrees)
{
    Support s;
    const Eigen::Matrix3d K0inv = K0.inverse(), K1inv = K1.inverse();
    const double threshold2 = thresholdPixels * thresholdPixels;
    const double cosMinimum = std::cos(minimumAngleDegrees * M_PI / 180.0);
    const Eigen::Vector3d centre1 = -pose.R.transpose() * pose.t;
    std::vector<double> angles;
    for (Eigen::Index j = 0; j < data.cols(); ++j) {
        const Eigen::Vector2d x0 = data.block<2, 1>(0, j), x1 = data.block<2, 1>(2, j);
        // Each pair is charged the full cap first, so every early exit below already has its cost.
        // With a threshold of 2 pixels, squared errors of 1 and 2.25 change the charge from 4 to
        // 2.25.
        s.cost += threshold2;
        if (!x0.allFinite() || !x1.allFinite())
            continue;
        const Eigen::Vector3d p = K0inv * x0.homogeneous(), q = K1inv * x1.homogeneous();
        const Eigen::Vector2d pn = p.hnormalized(), qn = q.hnormalized();
        // Linear triangulation with P0 = [I | 0] and P1 = [R | t].
        Eigen::Matrix4d A;
        A.row(0) << -1.0, 0.0, pn(0), 0.0;
        A.row(1) << 0.0, -1.0, pn(1), 0.0;
        A.row(2) << qn(0) * pose.R.row(2) - pose.R.row(0), qn(0) * pose.t(2) - pose.t(0);
        A.row(3) << qn(1) * pose.R.row(2) - pose.R.row(1), qn(1) * pose.t(2) - pose.t(1);
        const Eigen::JacobiSVD<Eigen::Matrix4d> svd(A, Eigen::ComputeFullV);
        // Singular values come in descending order, so the last column is the least-squares null
        // vector of A. Its arbitrary sign and scale vanish in the division by Xh(3); a value near
        // zero there means a point almost at infinity.
        const Eigen::Vector4d Xh = svd.matrixV().col(3);
        if (std::fabs(Xh(3)) < 1e-12)
            continue;
        const Eigen::Vector3d X = Xh.head<3>() / Xh(3);
        const Eigen::Vector3d Y = pose.R * X + pose.t;
        if (!(X(2) > 0.0) || !(Y(2) > 0.0))
            continue;
        const Eigen::Vector2d r0 = (K0 * X).hnormalized() - x0, r1 = (K1 * Y).hnormalized() - x1;
        if (!(r0.squaredNorm() < threshold2) || !(r1.squaredNorm() < threshold2))
            continue;
        const double cosAngle = X.normalized().dot((X - centre1).normalized());
        // A smaller cosine means a wider angle, so pairs at or below the minimum angle are
        // dropped.
        if (!(cosAngle < cosMinimum))
            continue;
        s.cost += std::max(r0.squaredNorm(), r1.squaredNorm()) - threshold2;
        s.columns.push_back(static_cast<int>(j));
        angles.push_back(std::acos(std::min(1.0, cosAngle)) * 180.0 / M_PI);
    }
    if (!angles.empty()) {
        const std::size_t half = angles.size() / 2;
        // Only the middle element needs its sorted place. For an even count this is the upper
        // median: of four angles, the third smallest.
        std::nth_element(angles.begin(), angles.begin() + static_cast<std::ptrdiff_t>(half), angles.end());
        s.medianAngleDegrees = angles[half];
    }
    return s;
}

double rotationAngleDegrees(const Eigen::Matrix3d& A, const Eigen::Matrix3d& B)
{
    // The trace of a rotation is 1 + 2 cos(angle), so a quarter turn gives trace 1, c = 0 and 90
    // degrees. The clamp below keeps rounding from pushing acos out of its domain.
    const double c = ((A.transpose() * B).trace() - 1.0) / 2.0;
    return std::acos(std::max(-1.0, std::min(1.0, c))) * 180.0 / M_PI;
}

} // namespace TwoViewPose
} // namespace VeskCore

// Rotation, scaling, translation and general transforms of the dense
// cloud's points and normals. The cameras are shared with the scene and are
// moved by whoever moves the scene, never here: moving them with a cloud
// moved them twice.
#include "VeskBramor/StereoPointCloud.h"

#include <Eigen/LU>

#include <cmath>

namespace VeskBramor {

namespace {

// Rodrigues' formula: cos * I + sin * [a]x + (1 - cos) * a * a^T. The axis must have unit length,
// as it is not normalised here. The axis (0, 0, 1) with a quarter turn takes (1, 0, 0) to (0, 1,
// 0).
Eigen::Matrix3d axisAngle(double ax, double ay, double az, double angle)
{
    const Eigen::Vector3d a(ax, ay, az);
    Eigen::Matrix3d cross;
    cross << 0, -az, ay, az, 0, -ax, -ay, ax, 0;
    return std::cos(angle) * Eigen::Matrix3d::Identity() + std::sin(angle) * cross +
           (1.0 - std::cos(angle)) * a * a.transpose();
}

// Applies p -> A * p + t in place. Each iteration reads and writes only its own column, so the
// threads need no locking.
template <class M>
void mapColumns(M& points, const Eigen::Matrix3d& A, const Eigen::Vector3d& t)
{
    const Eigen::Index n = points.cols();
#pragma omp parallel for schedule(static)
    for (Eigen::Index i = 0; i < n; ++i)
        points.col(i) = A * points.col(i) + t;
}

} // namespace

void StereoPointCloud::rotate(double ax, double ay, double az, double angle)
{
    const Eigen::Matrix3d R = axisAngle(ax, ay, az, angle);
    const Eigen::Matrix3f Rf = R.cast<float>();
    mapColumns(mPositions, R, Eigen::Vector3d::Zero());
    mDensificationPositions.transform(R, Eigen::Vector3d::Zero());
    for (Eigen::Index i = 0; i < mNormals.cols(); ++i)
        mNormals.col(i) = Rf * mNormals.col(i);
}

// Moves c to the origin, rotates there and moves back. With c = (1, 0, 0) and a quarter turn about
// z, (2, 0, 0) goes to (1, 0, 0), (0, 1, 0) and finally (1, 1, 0). Normals turn inside rotate()
// and are not affected by the shifts.
void StereoPointCloud::rotateAroundPoint(double cx, double cy, double cz, double ax, double ay, double az,
                                         double angle)
{
    const Eigen::Vector3d c(cx, cy, cz);
    mPositions.colwise() -= c;
    mDensificationPositions.transform(Eigen::Matrix3d::Identity(), -c);
    rotate(ax, ay, az, angle);
    mPositions.colwise() += c;
    mDensificationPositions.transform(Eigen::Matrix3d::Identity(), c);
}

void StereoPointCloud::scale(double sx, double sy, double sz)
{
    // Must come before the positions change: a spacing worked out afterwards would already include
    // the scaling and then be multiplied again below.
    resolvePendingSpacing();
    const Eigen::Matrix3d S = Eigen::Vector3d(sx, sy, sz).asDiagonal();
    mapColumns(mPositions, S, Eigen::Vector3d::Zero());
    mDensificationPositions.transform(S, Eigen::Vector3d::Zero());
    // The mean factor is exact for uniform scaling and an estimate otherwise: (1, 1, 4) doubles
    // the spacing.
    mAverageSpacing *= (sx + sy + sz) / 3.0;
}

void StereoPointCloud::translate(double dx, double dy, double dz)
{
    const Eigen::Vector3d d(dx, dy, dz);
    mapColumns(mPositions, Eigen::Matrix3d::Identity(), d);
    mDensificationPositions.transform(Eigen::Matrix3d::Identity(), d);
}

void StereoPointCloud::transform(const Eigen::Matrix4d& T)
{
    resolvePendingSpacing();
    const Eigen::Matrix3d A = T.topLeftCorner<3, 3>();
    const Eigen::Vector3d t = T.block<3, 1>(0, 3);
    mapColumns(mPositions, A, t);
    mDensificationPositions.transform(A, t);
    // Normals need the inverse transpose to stay perpendicular to the surface, so A must be
    // invertible. With A = diag(2, 1, 1), the normal (1, 1, 0) becomes (0.5, 1, 0) and the tangent
    // (1, -1, 0) becomes (2, -1, 0); their product is still 0.
    const Eigen::Matrix3f Nf = A.cast<float>().partialPivLu().inverse().transpose();
    const Eigen::Index n = mNormals.cols();
#pragma omp parallel for schedule(static)
    for (Eigen::Index i = 0; i < n; ++i)
        mNormals.col(i) = Nf * mNormals.col(i);
}

} // namespace VeskBramor

/*
 * Rates an ear by the angles between its normal and the two faces beside it; the normals of those
 * faces must be up to date when computeQuality runs.
 */
#include "VeskCore/Math/MeshHoleFillerExMinimumWeightPolicy.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Geometry>

namespace VeskCore {

namespace {

double angleBetween(const Eigen::Vector3d& u, const Eigen::Vector3d& v)
{
    const double lengths = u.norm() * v.norm();
    // -1 lies below every real angle, which runs from 0 to pi, so such an ear is taken last.
    if (lengths == 0.0)
        return -1.0;
    // Rounding can push the quotient just past 1, where acos would give NaN and upset the heap
    // order.
    return std::acos(std::max(-1.0, std::min(1.0, u.dot(v) / lengths)));
}

Eigen::Vector3d toVector(const Mesh::Point& p)
{
    return Eigen::Vector3d(p[0], p[1], p[2]);
}

} // namespace

void MeshHoleFillerExMinimumWeightPolicy::computeQuality()
{
    const Eigen::Vector3d p = toVector(mMesh.point(mP)), q = toVector(mMesh.point(mQ)), r = toVector(mMesh.point(mR));
    Eigen::Vector3d n = (r - q).cross(p - q);
    const double length = n.norm();
    // A degenerate ear gets a zero normal, so its value is -1: last.
    n = length > 0.0 ? Eigen::Vector3d(n / length) : Eigen::Vector3d::Zero();
    const Eigen::Vector3d nPQ = toVector(mMesh.normal(mE0.face()));
    const Eigen::Vector3d nQR = toVector(mMesh.normal(mE1.face()));
    mValue = std::max(angleBetween(n, nQR), angleBetween(n, nPQ));
    for (int k = 0; k < 3; ++k)
        mNormal[k] = n[k];
}

} // namespace VeskCore

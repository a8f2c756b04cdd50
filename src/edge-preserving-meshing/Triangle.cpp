/*
 * Compares triangles as sets of vertex indices and measures them from positions the caller passes
 * in. The indices serve directly as column numbers, so the measures need a triangle without -1 and
 * a matrix that has a column for each index. Nothing is cached between calls.
 */
#include "edge-preserving-meshing/Triangle.h"

#include "edge-preserving-meshing/MeshingConstants.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>

namespace VeskQuillon {

namespace {

// The third compare is needed because the second can move a small value to the middle: 7, 5, 2
// becomes 5, 7, 2, then 5, 2, 7, then 2, 5, 7.
void sorted3(const Triangle& t, std::int32_t out[3])
{
    out[0] = t[0];
    out[1] = t[1];
    out[2] = t[2];
    if (out[0] > out[1])
        std::swap(out[0], out[1]);
    if (out[1] > out[2])
        std::swap(out[1], out[2]);
    if (out[0] > out[1])
        std::swap(out[0], out[1]);
}

} // namespace

bool Triangle::operator==(const Triangle& other) const
{
    std::int32_t a[3], b[3];
    sorted3(*this, a);
    sorted3(other, b);
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

double Triangle::computeMaxLengthSide(const Eigen::Matrix3Xd& p) const
{
    // Squared lengths rank the sides as lengths do, so one square root at the end is enough.
    const double ab = (p.col(mV[0]) - p.col(mV[1])).squaredNorm();
    const double ac = (p.col(mV[0]) - p.col(mV[2])).squaredNorm();
    const double bc = (p.col(mV[1]) - p.col(mV[2])).squaredNorm();
    return std::sqrt(std::max({ab, ac, bc}));
}

double Triangle::computeMinLengthSide(const Eigen::Matrix3Xd& p) const
{
    const double ab = (p.col(mV[0]) - p.col(mV[1])).squaredNorm();
    const double ac = (p.col(mV[0]) - p.col(mV[2])).squaredNorm();
    const double bc = (p.col(mV[1]) - p.col(mV[2])).squaredNorm();
    return std::sqrt(std::min({ab, ac, bc}));
}

double Triangle::computePerimeter(const Eigen::Matrix3Xd& p) const
{
    return (p.col(mV[0]) - p.col(mV[1])).norm() + (p.col(mV[0]) - p.col(mV[2])).norm() +
           (p.col(mV[1]) - p.col(mV[2])).norm();
}

Eigen::Vector3d Triangle::computeNormal(const Eigen::Matrix3Xd& p) const
{
    const Eigen::Vector3d n = (p.col(mV[1]) - p.col(mV[0])).cross(p.col(mV[2]) - p.col(mV[0]));
    const double length = n.norm();
    // The length is twice the area, so collinear or nearly coincident corners end here instead of
    // being divided by a value near zero.
    if (length < kTiny)
        return Eigen::Vector3d::Zero();
    return n / length;
}

double Triangle::computeArea(const Eigen::Matrix3Xd& p) const
{
    return 0.5 * (p.col(mV[1]) - p.col(mV[0])).cross(p.col(mV[2]) - p.col(mV[0])).norm();
}

Eigen::Vector3d Triangle::computeCenter(const Eigen::Matrix3Xd& p) const
{
    return (p.col(mV[0]) + p.col(mV[1]) + p.col(mV[2])) / 3.0;
}

} // namespace VeskQuillon

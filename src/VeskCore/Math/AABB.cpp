/*
 * Grows, measures and clips an axis-aligned box held as two 3-element corners. compute replaces
 * both corners, while addPoint and merge can only widen the current ones, so a default box still
 * covers the unit cube afterwards. The line tests share clip, which narrows one parameter interval
 * axis by axis, and differ only in the number of axes they pass.
 */
#include "VeskCore/Math/AABB.h"

#include "VeskCore/Assert.h"

#include <cmath>
#include <limits>

namespace VeskCore {

namespace {
constexpr double kEps = 2.220446049250313e-16;
} // namespace

AABB::AABB() : min(Eigen::MatrixXd::Zero(3, 1)), max(Eigen::MatrixXd::Ones(3, 1)) {}

AABB::AABB(const Eigen::VectorXd& minimum, const Eigen::VectorXd& maximum) : min(minimum), max(maximum) {}

void AABB::compute(const Eigen::MatrixXd& p)
{
    VESK_CHECK(p.rows() == 3 && p.cols() > 2, , "Wrong input");
    // Starting inverted lets the first coordinate on an axis set both corners. A NaN fails both
    // comparisons and moves neither.
    min = Eigen::MatrixXd::Constant(3, 1, std::numeric_limits<double>::max());
    max = Eigen::MatrixXd::Constant(3, 1, std::numeric_limits<double>::lowest());
    for (int i = 0; i < 3; ++i)
        for (Eigen::Index j = 0; j < p.cols(); ++j) {
            if (p(i, j) < min(i))
                min(i) = p(i, j);
            if (p(i, j) > max(i))
                max(i) = p(i, j);
        }
}

void AABB::addPoint(const Eigen::Vector3d& p)
{
    for (int i = 0; i < 3; ++i) {
        if (p(i) < min(i))
            min(i) = p(i);
        if (p(i) > max(i))
            max(i) = p(i);
    }
}

void AABB::merge(const AABB& other)
{
    for (int i = 0; i < 3; ++i) {
        if (other.min(i) < min(i))
            min(i) = other.min(i);
        if (other.max(i) > max(i))
            max(i) = other.max(i);
    }
}

void AABB::enlarge(double dx, double dy, double dz)
{
    const Eigen::Vector3d delta(dx, dy, dz);
    min -= delta;
    max += delta;
}

void AABB::enlargeRelative(double f)
{
    double a = f;
    if (!(a <= 1.0))
        a = 1.0; // above 1 or NaN
    if (a < 0.0)
        a = 0.0;
    // Taken before either corner moves, with half the growth for each side: an edge from 0 to 4
    // with f = 0.5 gives h = 1 and becomes -1 to 5.
    const Eigen::MatrixXd h = (max - min) * a * 0.5;
    min -= h;
    max += h;
}

Eigen::Vector3d AABB::getCenter() const { return (min + max) * 0.5; }

double AABB::getDiagonal() const
{
    if (min.size() == 0 || max.size() == 0)
        return 0.0;
    return (max - min).norm();
}

bool AABB::contains(const Eigen::Vector3d& p) const
{
    // The negated test also rejects a NaN coordinate.
    for (int i = 0; i < 3; ++i)
        if (!(min(i) < p(i) && p(i) < max(i)))
            return false;
    return true;
}

bool AABB::clip(int axes, const Eigen::MatrixXd& o, const Eigen::MatrixXd& d, double& tMin, double& tMax) const
{
    tMin = std::numeric_limits<double>::lowest();
    tMax = std::numeric_limits<double>::max();
    for (int i = 0; i < axes; ++i) {
        // A line parallel to this slab never crosses its faces, so it either misses the box or
        // leaves the interval as it is; an origin on a face still counts as inside.
        if (std::abs(d(i)) < kEps) {
            if (o(i) < min(i) || o(i) > max(i))
                return false;
            continue;
        }
        const double inv = 1.0 / d(i);
        double t1 = (min(i) - o(i)) * inv;
        double t2 = (max(i) - o(i)) * inv;
        // A negative direction meets the max face first. With the slab 0 to 1, o = 2 and d = -1,
        // t1 = 2 and t2 = 1 are swapped to enter at 1 and leave at 2.
        if (t1 > t2)
            std::swap(t1, t2);
        tMin = std::max(tMin, t1);
        tMax = std::min(tMax, t2);
        if (tMin > tMax)
            return false;
    }
    return true;
}

bool AABB::intersectLine(const Eigen::MatrixXd& o, const Eigen::MatrixXd& d, double& tMin, double& tMax) const
{
    return clip(3, o, d, tMin, tMax);
}

bool AABB::intersectLineXY(const Eigen::MatrixXd& o, const Eigen::MatrixXd& d, double& tMin, double& tMax) const
{
    return clip(2, o, d, tMin, tMax);
}

} // namespace VeskCore

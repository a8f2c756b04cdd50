/*
 * Lays out the planes of a section stack and derives the box, angles and spacing that describe it.
 * stackPreviewPlanes gives the unrotated layout and stackWorldPlanes the same layout turned by a
 * matrix. stackRotation and stackAngles convert between angles and matrix, and applyStackPlacement
 * uses the latter, with the preview centroid, to write a moved and turned box back into the stack.
 * No state is kept between calls.
 */
#include "InterfaceCore/Sections/SectionStack.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Geometry>

namespace {

constexpr double kDegrees = 3.14159265358979323846 / 180.0;

Eigen::Vector3d stackUnit(const Eigen::Vector3d& v)
{
    // A zero vector comes back as zero instead of NaN, which stackRotationThroughPoints relies on
    // to detect degenerate input.
    const double n = v.norm();
    return n > 0 ? Eigen::Vector3d(v / n) : v;
}

} // namespace

std::vector<SectionPlane> stackPreviewPlanes(const SectionStack& stack)
{
    std::vector<SectionPlane> planes;
    for (int i = 0; i < stack.count; ++i) {
        SectionPlane plane;
        plane.centre = Eigen::Vector3d((stack.x0 + stack.x1) / 2, (stack.y0 + stack.y1) / 2, stack.z0 + i * stack.step);
        plane.width = stack.x1 - stack.x0;
        plane.height = stack.y1 - stack.y0;
        plane.depth = stack.depth;
        planes.push_back(plane);
    }
    return planes;
}

Eigen::Vector3d stackCentroid(const std::vector<SectionPlane>& planes)
{
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    for (const SectionPlane& plane : planes)
        sum += plane.centre;
    return planes.empty() ? sum : Eigen::Vector3d(sum / double(planes.size()));
}

std::vector<SectionPlane> stackWorldPlanes(const SectionStack& stack, const Eigen::Matrix3d& rotation,
                                           const Eigen::Vector3d& pivot)
{
    const Eigen::Vector3d n = rotation.col(2), x = rotation.col(0), y = rotation.col(1);
    // Only the first centre is rotated about the pivot. The rotated z axis is n, so stepping along
    // n from here gives the same centres as rotating each preview centre.
    const Eigen::Vector3d c0 =
        pivot + rotation * (Eigen::Vector3d((stack.x0 + stack.x1) / 2, (stack.y0 + stack.y1) / 2, stack.z0) - pivot);
    std::vector<SectionPlane> planes;
    for (int i = 0; i < stack.count; ++i) {
        SectionPlane plane;
        plane.centre = c0 + i * stack.step * n;
        plane.normal = n;
        plane.uAxis = x;
        plane.vAxis = y;
        plane.width = stack.x1 - stack.x0;
        plane.height = stack.y1 - stack.y0;
        plane.depth = stack.depth;
        planes.push_back(plane);
    }
    return planes;
}

Eigen::Matrix3d stackRotation(double alphaDegrees, double betaDegrees, double gammaDegrees)
{
    return (Eigen::AngleAxisd(alphaDegrees * kDegrees, Eigen::Vector3d::UnitX()) *
            Eigen::AngleAxisd(betaDegrees * kDegrees, Eigen::Vector3d::UnitY()) *
            Eigen::AngleAxisd(gammaDegrees * kDegrees, Eigen::Vector3d::UnitZ()))
        .toRotationMatrix();
}

Eigen::Vector3d stackAngles(const Eigen::Matrix3d& m)
{
    const double halfPi = 3.14159265358979323846 / 2;
    // Rounding can leave the sine of beta slightly beyond 1, where asin would return NaN.
    const double beta = std::asin(std::clamp(m(0, 2), -1.0, 1.0));
    double alpha = 0, gamma = 0;
    if (beta < halfPi && beta > -halfPi) {
        alpha = std::atan2(-m(1, 2), m(2, 2));
        gamma = std::atan2(-m(0, 1), m(0, 0));
    } else if (beta <= -halfPi) {
        // At beta = -90 degrees the matrix fixes only alpha - gamma, so gamma stays 0 and alpha
        // takes the whole difference.
        alpha = -std::atan2(m(1, 0), m(1, 1));
    } else {
        // At +90 degrees only alpha + gamma is fixed: alpha 20 and gamma 30 come back as 50 and 0,
        // the same rotation.
        alpha = std::atan2(m(1, 0), m(1, 1));
    }
    return Eigen::Vector3d(alpha, beta, gamma) / kDegrees;
}

int stackCountForStep(double z0, double z1, double step)
{
    // A span of 1 with step 0.3 gives floor(3.33) + 1 = 4 planes, at 0, 0.3, 0.6 and 0.9 from the
    // start.
    return step > 0 ? int(std::floor(std::abs(z1 - z0) / step)) + 1 : 1;
}

double stackStepForCount(double z0, double z1, int count)
{
    // The lower limits keep the step positive for a flat box and treat a count below 1 as 1. A
    // span of 1 and count 4 give 0.25, with the last plane at 0.75.
    return std::max(std::abs(z1 - z0), 0.001) / std::max(count, 1);
}

double stackDepthForStep(double z0, double z1, double step)
{
    return step > 0 ? step * 0.25 : std::max(std::abs(z1 - z0), 0.001) * 0.125;
}

Eigen::Matrix3d stackRotationThroughPoints(const Eigen::Vector3d& first, const Eigen::Vector3d& second)
{
    const Eigen::Vector3d d = stackUnit(second - first);
    const Eigen::Vector3d w = stackUnit(d.cross(Eigen::Vector3d::UnitX()));
    const Eigen::Vector3d x = d.cross(w);
    // Equal points make d zero, and a line along x makes w zero; either would leave zero columns
    // instead of a rotation.
    if (d.squaredNorm() == 0 || w.squaredNorm() == 0)
        return Eigen::Matrix3d::Identity();
    Eigen::Matrix3d r;
    r.col(0) = x;
    r.col(1) = d;
    r.col(2) = w;
    return r;
}

Eigen::Matrix3d stackRotationForNormal(const Eigen::Vector3d& v)
{
    Eigen::Vector3d p = v.cross(Eigen::Vector3d::UnitX());
    // A normal along x has no usable cross product with x, so y takes its place. v itself is not
    // normalised, so the result is a rotation only for a unit v. For v = z, p is y and the matrix
    // is the identity.
    if (p.squaredNorm() < 1e-12)
        p = v.cross(Eigen::Vector3d::UnitY());
    p = stackUnit(p);
    Eigen::Matrix3d r;
    r.col(0) = p.cross(v);
    r.col(1) = p;
    r.col(2) = v;
    return r;
}

void applyStackPlacement(SectionStack& stack, const Eigen::Vector3d& position, const Eigen::Matrix3d& orientation,
                         const Eigen::Vector3d& halfExtents)
{
    // Must be measured before recentre changes the limits, because the preview centres depend on
    // them.
    const Eigen::Vector3d delta = position - stackCentroid(stackPreviewPlanes(stack));
    const Eigen::Vector3d angles = stackAngles(orientation);
    stack.alpha = angles.x();
    stack.beta = angles.y();
    stack.gamma = angles.z();
    const auto recentre = [](double& low, double& high, double half, double shift) {
        // Both ends derive from the old middle, so it is taken before low is overwritten: 0..10
        // with half 3 and shift 2 becomes 4..10.
        const double middle = (low + high) / 2;
        low = middle - half + shift;
        high = middle + half + shift;
    };
    recentre(stack.x0, stack.x1, halfExtents.x(), delta.x());
    recentre(stack.y0, stack.y1, halfExtents.y(), delta.y());
    recentre(stack.z0, stack.z1, halfExtents.z(), delta.z());
}

void stackLimitsFromBounds(const Eigen::Vector3d& minimum, const Eigen::Vector3d& maximum, Eigen::Vector3d& low,
                           Eigen::Vector3d& high)
{
    low = minimum;
    high = maximum;
    const double largest = (maximum - minimum).maxCoeff();
    for (int axis = 0; axis < 3; ++axis)
        if (high(axis) - low(axis) < largest / 5) {
            const double middle = (low(axis) + high(axis)) / 2;
            low(axis) = middle - largest / 10;
            high(axis) = middle + largest / 10;
        }
}

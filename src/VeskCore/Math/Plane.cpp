/*
 * Keeps a plane as four coefficients, sets them from a point and normal, three points or a
 * least-squares fit, and measures, projects and flattens points against them. Distances and
 * projections are true lengths only for a unit normal, which the fits and the three-point setup
 * compute and the point-and-normal constructor leaves to its caller. The side-selecting and
 * in-plane methods build on the same signed distance, and PlaneRansac squares it for its errors.
 */
#include "VeskCore/Math/Plane.h"

#include "VeskCore/Math/DenseDecompositions.h"

#include <cmath>

namespace VeskCore {

namespace {
constexpr double kEps = 2.220446049250313e-16;
}

// Until it is set, this plane gives signed distance 0 for every finite point.
Plane::Plane() : mCoefficients(Eigen::MatrixXd::Zero(4, 1)) {}

Plane::Plane(const Eigen::Vector3d& point, const Eigen::Vector3d& normal) : mCoefficients(4, 1)
{
    // Point (0, 0, 2) with normal (0, 0, 1) gives d = -2, so the origin is at signed distance -2.
    mCoefficients << normal.x(), normal.y(), normal.z(), -normal.dot(point);
}

Plane::Plane(const Eigen::MatrixXd& points) : Plane() { setFromPoints(points); }

Eigen::Vector3d Plane::getNormal() const
{
    return Eigen::Vector3d(mCoefficients(0), mCoefficients(1), mCoefficients(2));
}

void Plane::flip() { mCoefficients = -mCoefficients; }

double Plane::signedDistance(const Eigen::Vector3d& p) const
{
    return mCoefficients(0) * p.x() + mCoefficients(1) * p.y() + mCoefficients(2) * p.z() + mCoefficients(3);
}

double Plane::squaredDistance(const Eigen::Vector3d& p) const
{
    const double s = signedDistance(p);
    return s * s;
}

void Plane::signedDistances(const Eigen::MatrixXd& points, Eigen::VectorXd& out) const
{
    out.resize(points.cols());
    for (Eigen::Index i = 0; i < points.cols(); ++i)
        out(i) = mCoefficients(0) * points(0, i) + mCoefficients(1) * points(1, i) +
                 mCoefficients(2) * points(2, i) + mCoefficients(3);
}

Eigen::Vector3d Plane::offsetNormal() const { return getNormal() * mCoefficients(3); }

void Plane::setFromPoints(const Eigen::MatrixXd& points)
{
    const Eigen::Vector3d p0 = points.col(0), p1 = points.col(1), p2 = points.col(2);
    // The order of the points fixes the side the normal faces: swapping p1 and p2 reverses it.
    const Eigen::Vector3d n = (p1 - p0).cross(p2 - p0) / (p1 - p0).cross(p2 - p0).norm();
    mCoefficients.resize(4, 1);
    mCoefficients << n.x(), n.y(), n.z(), -n.dot(p0);
}

bool Plane::isDegenerate(const Eigen::MatrixXd& points)
{
    const Eigen::Vector3d p0 = points.col(0), p1 = points.col(1), p2 = points.col(2);
    // The norm is twice the triangle's area, so the bound also catches coincident points and
    // depends on the scale of the coordinates.
    return (p1 - p0).cross(p2 - p0).norm() < kEps;
}

namespace {
// Unit eigenvector of the smallest eigenvalue of a 3x3 scatter matrix; ties
// go to the later index.
Eigen::Vector3d smallestEigenvector(const Eigen::Matrix3d& s)
{
    Eigen::Vector3cd values;
    Eigen::Matrix3cd vectors;
    Dense::eigen(s, values, vectors);
    // A scatter matrix is symmetric, so its eigenvalues are real and dropping the imaginary parts
    // loses nothing.
    const Eigen::Vector3d l = values.real();
    int k;
    // The strict comparisons settle ties: eigenvalues (2, 1, 1) fail both l(0) < l(1) and l(1) <
    // l(2), giving k = 2.
    if (l(0) < l(1))
        k = l(0) < l(2) ? 0 : 2;
    else
        k = l(1) < l(2) ? 1 : 2;
    const Eigen::Vector3d n = vectors.col(k).real();
    // An eigenvector's sign is arbitrary, so a fitted normal may face either way.
    return n / n.norm();
}
} // namespace

void Plane::fit(const Eigen::MatrixXd& points)
{
    const Eigen::Vector3d m = points.topRows(3).rowwise().mean();
    const Eigen::MatrixXd x = points.topRows(3).colwise() - m;
    const Eigen::Vector3d n = smallestEigenvector(x * x.transpose());
    mCoefficients.resize(4, 1);
    mCoefficients << n.x(), n.y(), n.z(), -n.dot(m);
}

void Plane::fitWeighted(const Eigen::MatrixXd& pw)
{
    const Eigen::RowVectorXd w = pw.row(3);
    // The weights must not sum to zero, as the centroid is divided by their sum.
    const Eigen::Vector3d m = (pw.topRows(3).array().rowwise() * w.array()).rowwise().sum() / w.sum();
    Eigen::MatrixXd x = pw.topRows(3).colwise() - m;
    // Scaling before the product squares the weights in the scatter: a weight of 2 counts twice in
    // the centroid and four times here.
    x.array().rowwise() *= w.array();
    const Eigen::Vector3d n = smallestEigenvector(x * x.transpose());
    mCoefficients.resize(4, 1);
    mCoefficients << n.x(), n.y(), n.z(), -n.dot(m);
}

Eigen::MatrixXd Plane::projectPoints(const Eigen::MatrixXd& points) const
{
    const Eigen::Vector3d n = getNormal();
    Eigen::MatrixXd out(3, points.cols());
    for (Eigen::Index i = 0; i < points.cols(); ++i) {
        const Eigen::Vector3d p = points.col(i).head<3>();
        out.col(i) = p - signedDistance(p) * n;
    }
    return out;
}

Eigen::MatrixXd Plane::projectPointsOnSide(const Eigen::MatrixXd& points, bool side, std::vector<int>& indices) const
{
    const Eigen::Vector3d n = getNormal();
    indices.clear();
    Eigen::MatrixXd out(3, points.cols());
    Eigen::Index k = 0;
    for (Eigen::Index j = 0; j < points.cols(); ++j) {
        const Eigen::Vector3d p = points.col(j).head<3>();
        const double s = signedDistance(p);
        // Points exactly on the plane belong to neither side and are dropped.
        if ((side && s > 0) || (!side && s < 0)) {
            out.col(k++) = p - s * n;
            indices.push_back(static_cast<int>(j));
        }
    }
    // Trims the unused columns while keeping the filled ones; indices[i] is the source column of
    // output column i.
    out.conservativeResize(3, k);
    return out;
}

Eigen::MatrixXd Plane::getBasis() const
{
    const double a = mCoefficients(0), b = mCoefficients(1), c = mCoefficients(2);
    Eigen::Vector3d u;
    // A zero coefficient means that axis already lies in the plane. Otherwise (-b, a, 0) does,
    // since -b a + a b = 0.
    if (std::abs(a) <= kEps)
        u = Eigen::Vector3d(1, 0, 0);
    else if (std::abs(b) <= kEps)
        u = Eigen::Vector3d(0, 1, 0);
    else if (std::abs(c) <= kEps)
        u = Eigen::Vector3d(0, 0, 1);
    else
        u = Eigen::Vector3d(-b, a, 0);
    u.normalize();
    // The order u x n makes u x v point against the normal: n = (0, 0, 1) gives u = (1, 0, 0) and
    // v = (0, -1, 0).
    const Eigen::Vector3d v = u.cross(Eigen::Vector3d(a, b, c)).normalized();
    Eigen::MatrixXd basis(3, 2);
    basis.col(0) = u;
    basis.col(1) = v;
    return basis;
}

namespace {
Eigen::MatrixXd inBasis(const Eigen::MatrixXd& projected, const Eigen::MatrixXd& basis)
{
    // No origin is subtracted, so the world origin's projection has coordinates (0, 0).
    return basis.transpose() * projected;
}
} // namespace

Eigen::MatrixXd Plane::toPlaneCoordinates(const Eigen::MatrixXd& points) const
{
    return inBasis(projectPoints(points), getBasis());
}

Eigen::MatrixXd Plane::toPlaneCoordinatesOnSide(const Eigen::MatrixXd& points, bool side,
                                                std::vector<int>& indices) const
{
    return inBasis(projectPointsOnSide(points, side, indices), getBasis());
}

std::pair<bool, double> Plane::intersectSegment(const Eigen::Vector3d& p0, const Eigen::Vector3d& p1) const
{
    const Eigen::Vector3d n = getNormal();
    const double den = n.dot(p1 - p0);
    // A segment parallel to the plane reports no crossing, even when it lies in it.
    if (std::abs(den) <= kEps)
        return {false, 0.0};
    // For the plane z = 2 and a segment from z = 0 to z = 4, den is 4 and t is 2 / 4 = 0.5.
    const double t = (n.squaredNorm() * -mCoefficients(3) - n.dot(p0)) / den;
    return {t >= 0.0 && t <= 1.0, t};
}

void PlaneRansac::computeErrors(const Eigen::MatrixXd& points, Eigen::VectorXd& errors) const
{
    // This call also sizes errors to one entry per column.
    mPlane.signedDistances(points, errors);
    errors = errors.array().square().matrix();
}

} // namespace VeskCore

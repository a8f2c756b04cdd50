/*
 * Numeric helpers for point sets, small matrices, planes and 2-D and 3-D geometry, written as free
 * functions that share no state. computeNormalization yields the offset and scale that
 * applyNormalization and undoNormalization must both be given. The triangle overlap test is built
 * from the point-in-triangle and segment tests, and several plane functions pass their work to
 * Plane and copy its coefficients out.
 */
#include "VeskCore/Math/MathUtils.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Math/Plane.h"

#include "VeskCore/Math/DenseDecompositions.h"

#include <Eigen/Eigenvalues>

#include <cmath>
#include <cstring>
#include <limits>

namespace VeskCore {
namespace Math {

namespace {
constexpr double kEps = 2.220446049250313e-16;

double effectiveScale(double scale) { return scale == 0.0 ? 1.0 : scale; }

// Truncates towards zero to a 64-bit integer and reads its low 32 bits as
// a float.
float fromBits(float value)
{
    const auto wide = static_cast<std::int64_t>(value);
    const auto low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(wide) & 0xFFFFFFFFu);
    float out;
    std::memcpy(&out, &low, sizeof out);
    return out;
}
} // namespace

// Takes the longest side of the bounding box as scale and sets the offset so that the box sits
// centred in a cube of that side. With x in 0..4 and y in 1..3 the scale is 4, both offsets are 0,
// and y normalises to 0.25..0.75. NaN entries fail both comparisons and are ignored.
void computeNormalization(const Eigen::MatrixXd& points, Eigen::VectorXd& offset, double& scale)
{
    const double big = std::numeric_limits<double>::max();
    double mn[3] = {big, big, big};
    double mx[3] = {-big, -big, -big};
    const Eigen::Index rows = std::min<Eigen::Index>(points.rows(), 3);
    for (Eigen::Index c = 0; c < points.cols(); ++c)
        for (Eigen::Index k = 0; k < rows; ++k) {
            const double v = points(k, c);
            if (v < mn[k])
                mn[k] = v;
            if (v > mx[k])
                mx[k] = v;
        }
    scale = 0.0;
    // An axis without data has an extent of minus infinity here, so it cannot win the maximum.
    for (int k = 0; k < 3; ++k)
        scale = std::max(scale, mx[k] - mn[k]);
    offset.resize(3);
    for (int k = 0; k < 3; ++k)
        offset(k) = (mn[k] + mx[k]) / 2.0 - scale / 2.0;
}

void applyNormalization(const Eigen::VectorXd& offset, double scale, Eigen::MatrixXd& points)
{
    // Coinciding points have scale 0; dividing by 1 instead sends them to the origin. The offset
    // needs an entry for every row of points.
    const double s = effectiveScale(scale);
    for (Eigen::Index c = 0; c < points.cols(); ++c)
        for (Eigen::Index r = 0; r < points.rows(); ++r)
            points(r, c) = (points(r, c) - offset(r)) / s;
}

void undoNormalization(const Eigen::VectorXd& offset, double scale, Eigen::MatrixXd& points)
{
    const double s = effectiveScale(scale);
    for (Eigen::Index c = 0; c < points.cols(); ++c)
        for (Eigen::Index r = 0; r < points.rows(); ++r)
            points(r, c) = s * points(r, c) + offset(r);
}

Eigen::VectorXd cross(const Eigen::VectorXd& a, const Eigen::VectorXd& b)
{
    VESK_ASSERT(a.size() == 3 && b.size() == 3, "Invalid input.");
    Eigen::VectorXd out = Eigen::VectorXd::Zero(3);
    // Tested apart from the assertion, so that a wrong size yields the zero vector.
    if (a.size() != 3 || b.size() != 3)
        return out;
    out << a(1) * b(2) - a(2) * b(1), a(2) * b(0) - a(0) * b(2), a(0) * b(1) - a(1) * b(0);
    return out;
}

double conditionNumber(const Eigen::MatrixXd& m)
{
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(m);
    const Eigen::VectorXd& s = svd.singularValues();
    if (s.size() == 0)
        return std::numeric_limits<double>::quiet_NaN();
    // Eigen sorts singular values in decreasing order, so this is largest over smallest; an
    // all-zero matrix gives NaN.
    return s(0) / s(s.size() - 1);
}

float fasterPow2(float p)
{
    // Multiplying by 2^23 moves the integer part of the sum into the float's exponent field and
    // leaves the fraction as a linear mantissa, so p = 0 gives about 0.971. Without the clip a
    // very negative p would make the sum negative and set the sign bit.
    const float clipped = p < -126.0f ? -126.0f : p;
    return fromBits(8388608.0f * (clipped + 126.94269504f));
}

float fasterExp(float p) { return fasterPow2(1.442695040f * p); }

float fastExp(float p)
{
    const float q = 1.442695040f * p;
    // The cast below truncates towards zero, so a negative q needs 1 added for z to be the
    // fraction above the floor: q = -1.25 gives w = -1 and z = 0.75.
    const float offset = q < 0.0f ? 1.0f : 0.0f;
    const float c = q < -126.0f ? -126.0f : q;
    const auto w = static_cast<int>(c);
    const float z = c - static_cast<float>(w) + offset;
    return fromBits(8388608.0f * (c + 121.2740575f + 27.7280233f / (4.84252568f - z) - 1.49012907f * z));
}

double wrapAngle(double angle)
{
    // An infinite angle would never leave the loops below. Wrapped results lie in 0 to 2 pi with
    // both ends included: -0.5 becomes about 5.783, while exactly 2 pi stays.
    if (!std::isfinite(angle))
        return angle;
    while (angle > twoPi())
        angle -= twoPi();
    while (angle < 0)
        angle += twoPi();
    return angle;
}

namespace {
double edgeSign(double px, double py, double ux, double uy, double vx, double vy)
{
    // Positive when p lies to the left of the direction from u to v, zero when it is on that line.
    return (px - vx) * (uy - vy) - (ux - vx) * (py - vy);
}
} // namespace

bool isPointInTriangle(double t0x, double t0y, double t1x, double t1y, double t2x, double t2y, double qx, double qy)
{
    const bool b1 = edgeSign(qx, qy, t1x, t1y, t2x, t2y) < 0;
    const bool b2 = edgeSign(qx, qy, t0x, t0y, t1x, t1y) < 0;
    const bool b3 = edgeSign(qx, qy, t2x, t2y, t0x, t0y) < 0;
    // Equal signs mean inside for either corner order. Zero counts as not negative, so a point on
    // an edge is inside a counter-clockwise triangle and outside a clockwise one.
    return b1 == b2 && b2 == b3;
}

bool isPointInTriangle(const Eigen::VectorXd& a, const Eigen::VectorXd& b, const Eigen::VectorXd& c, double x,
                       double y)
{
    return isPointInTriangle(a(0), a(1), b(0), b(1), c(0), c(1), x, y);
}

namespace {
bool crossing(double a0x, double a0y, double a1x, double a1y, double b0x, double b0y, double b1x, double b1y,
              double& x, double& y)
{
    const double d = (a0x - a1x) * (b0y - b1y) - (b0x - b1x) * (a0y - a1y);
    // Parallel lines stop here, so collinear segments that overlap count as not crossing. For
    // (0,0)-(2,2) and (0,2)-(2,0), d is -8, ca 0 and cb -4, which gives the point (1, 1).
    if (std::abs(d) < kEps)
        return false;
    const double ca = a0x * a1y - a0y * a1x;
    const double cb = b0x * b1y - b0y * b1x;
    x = ((b0x - b1x) * ca - (a0x - a1x) * cb) / d;
    y = ((b0y - b1y) * ca - (a0y - a1y) * cb) / d;
    auto within = [](double v, double e0, double e1) { return v >= std::min(e0, e1) && v <= std::max(e0, e1); };
    // The point is already on both lines, so box tests suffice to place it within both segments;
    // shared end points count.
    return within(x, a0x, a1x) && within(x, b0x, b1x) && within(y, a0y, a1y) && within(y, b0y, b1y);
}
} // namespace

bool segmentsIntersect(double a0x, double a0y, double a1x, double a1y, double b0x, double b0y, double b1x,
                       double b1y)
{
    double x, y;
    return crossing(a0x, a0y, a1x, a1y, b0x, b0y, b1x, b1y, x, y);
}

bool segmentsIntersect(double a0x, double a0y, double a1x, double a1y, double b0x, double b0y, double b1x,
                       double b1y, Eigen::VectorXd& out)
{
    double x, y;
    if (!crossing(a0x, a0y, a1x, a1y, b0x, b0y, b1x, b1y, x, y))
        return false;
    out.resize(2);
    out << x, y;
    return true;
}

double pointSegmentDistance(const Eigen::Vector2d& p, const Eigen::Vector2d& q, const Eigen::Vector2d& r)
{
    const double len2 = (q - p).squaredNorm();
    if (len2 < kEps)
        return (r - p).norm();
    // Position of the projection along p to q; outside 0..1 the nearer end counts. With p = (0,0),
    // q = (4,0) and r = (6,0), t is 1.5 and the distance is 2.
    const double t = (r - p).dot(q - p) / len2;
    if (t < 0)
        return (r - p).norm();
    if (t > 1)
        return (r - q).norm();
    return (r - (p + t * (q - p))).norm();
}

double pointSegmentDistance(const Eigen::Vector2d& p, const Eigen::Vector2d& q, double rx, double ry)
{
    return pointSegmentDistance(p, q, Eigen::Vector2d(rx, ry));
}

bool trianglesOverlap(const Eigen::Vector2d& p, const Eigen::Vector2d& q, const Eigen::Vector2d& r,
                      const Eigen::Vector2d& s, const Eigen::Vector2d& t, const Eigen::Vector2d& u)
{
    auto in = [](const Eigen::Vector2d& a, const Eigen::Vector2d& b, const Eigen::Vector2d& c,
                 const Eigen::Vector2d& x) { return isPointInTriangle(a.x(), a.y(), b.x(), b.y(), c.x(), c.y(), x.x(), x.y()); };
    if (in(p, q, r, s) || in(p, q, r, t) || in(p, q, r, u) || in(s, t, u, p) || in(s, t, u, q) || in(s, t, u, r))
        return true;
    auto cut = [](const Eigen::Vector2d& a0, const Eigen::Vector2d& a1, const Eigen::Vector2d& b0,
                  const Eigen::Vector2d& b1) { return segmentsIntersect(a0.x(), a0.y(), a1.x(), a1.y(), b0.x(), b0.y(), b1.x(), b1.y()); };
    // Edge r-p needs no test: a triangle that properly crosses only that edge goes in and out
    // through it, which leaves a corner inside for the checks above to find.
    return cut(p, q, s, t) || cut(p, q, t, u) || cut(p, q, u, s) || cut(r, q, s, t) || cut(r, q, t, u) ||
           cut(r, q, u, s);
}

bool rayTriangleIntersection(const Eigen::Vector3d& p0, const Eigen::Vector3d& p1, const Eigen::Vector3d& p2,
                             const Eigen::Vector3d& o, const Eigen::Vector3d& d, double& t)
{
    const Eigen::Vector3d e1 = p1 - p0, e2 = p2 - p0;
    const Eigen::Vector3d h = d.cross(e2);
    const double det = e1.dot(h);
    // Near zero the ray is parallel to the plane or the triangle is degenerate; the absolute value
    // lets both faces be hit.
    if (std::abs(det) <= kEps)
        return false;
    const Eigen::Vector3d s = o - p0;
    const double u = s.dot(h) / det;
    if (u < 0 || u > 1)
        return false;
    const Eigen::Vector3d g = s.cross(e1);
    const double v = d.dot(g) / det;
    if (v < 0 || u + v > 1)
        return false;
    // Measured in lengths of d, and written even when the hit lies behind the origin and the
    // result is false.
    t = e2.dot(g) / det;
    return t > kEps;
}

void removeNanColumns(Eigen::MatrixXd& m)
{
    Eigen::Index k = 0;
    for (Eigen::Index c = 0; c < m.cols(); ++c)
        if (!m.col(c).hasNaN()) {
            // k never passes c, so kept columns move left in order without overwriting one still
            // to be read.
            if (k != c)
                m.col(k) = m.col(c);
            ++k;
        }
    if (k == 0)
        m.resize(0, 0);
    else
        m.conservativeResize(m.rows(), k);
}

void removeNanRows(Eigen::MatrixXd& m)
{
    Eigen::Index k = 0;
    for (Eigen::Index r = 0; r < m.rows(); ++r)
        if (!m.row(r).hasNaN()) {
            if (k != r)
                m.row(k) = m.row(r);
            ++k;
        }
    if (k == 0)
        m.resize(0, 0);
    else
        m.conservativeResize(k, m.cols());
}

void removeNans(Eigen::VectorXd& v)
{
    Eigen::Index k = 0;
    for (Eigen::Index i = 0; i < v.size(); ++i)
        if (!std::isnan(v(i)))
            v(k++) = v(i);
    v.conservativeResize(k);
}

namespace {
float det3(const Eigen::Matrix3f& m)
{
    return m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
           m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
}

Eigen::Matrix3f inverse3(const Eigen::Matrix3f& m)
{
    Eigen::Matrix3f adj;
    adj(0, 0) = m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1);
    adj(0, 1) = m(0, 2) * m(2, 1) - m(0, 1) * m(2, 2);
    adj(0, 2) = m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1);
    adj(1, 0) = m(1, 2) * m(2, 0) - m(1, 0) * m(2, 2);
    adj(1, 1) = m(0, 0) * m(2, 2) - m(0, 2) * m(2, 0);
    adj(1, 2) = m(0, 2) * m(1, 0) - m(0, 0) * m(1, 2);
    adj(2, 0) = m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0);
    adj(2, 1) = m(0, 1) * m(2, 0) - m(0, 0) * m(2, 1);
    adj(2, 2) = m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0);
    // Transposed cofactors over the determinant, which must not be zero.
    return adj / det3(m);
}
} // namespace

float bhattacharyyaDistance(const Eigen::Vector3f& m1, const Eigen::Matrix3f& s1, const Eigen::Vector3f& m2,
                            const Eigen::Matrix3f& s2)
{
    const Eigen::Matrix3f s = (s1 + s2) / 2.0f;
    const Eigen::Vector3f d = m1 - m2;
    const float term = d.dot(inverse3(s) * d) / 8.0f;
    // The first term measures the gap between the means, the second the difference in spread. Two
    // identity covariances with means 2 apart give 4/8 + 0 = 0.5.
    return term + std::log(det3(s) / std::sqrt(det3(s1) * det3(s2))) / 2.0f;
}

float klDivergence(const Eigen::Vector3f& m1, const Eigen::Matrix3f& s1, const Eigen::Vector3f& m2,
                   const Eigen::Matrix3f& s2)
{
    const Eigen::Matrix3f inv2 = inverse3(s2);
    const Eigen::Vector3f d = m2 - m1;
    return ((inv2 * s1).trace() + d.dot(inv2 * d) - 3.0f + std::log(det3(s2) / det3(s1))) / 2.0f;
}

Eigen::Matrix<double, 3, 9> leftMultiplyMatrix(const Eigen::Vector3d& v)
{
    Eigen::Matrix<double, 3, 9> m = Eigen::Matrix<double, 3, 9>::Zero();
    // Row i holds v in columns 3i to 3i + 2, so the product with the stacked rows of a 3x3 matrix
    // M equals M v.
    for (int i = 0; i < 3; ++i)
        m.block<1, 3>(i, 3 * i) = v.transpose();
    return m;
}

bool arePointsCollinear(const Eigen::MatrixXd& points) { return Plane::isDegenerate(points); }

void planeFromPoints(Eigen::Vector4d& plane, const Eigen::MatrixXd& points)
{
    Plane p;
    p.setFromPoints(points);
    plane = p.getCoefficients();
}

double signedPlaneDistance(const Eigen::Vector4d& plane, const Eigen::Vector3d& point)
{
    // A true distance only for a unit normal: plane (0, 0, 2, -2) and z = 3 give 4, although the
    // point is 2 away.
    return plane(0) * point.x() + plane(1) * point.y() + plane(2) * point.z() + plane(3);
}

Eigen::MatrixXd planeFromPointAndNormal(const Eigen::Vector3d& p, const Eigen::Vector3d& n)
{
    return Plane(p, n).getCoefficients();
}

void fitPlane(const Eigen::MatrixXd& points, Eigen::Vector4d& plane)
{
    Plane p;
    p.fit(points);
    plane = p.getCoefficients();
}

Eigen::Vector3d fitPlaneNormal(const Eigen::MatrixXd& points)
{
    const Eigen::Vector3d m = points.topRows(3).rowwise().mean();
    Eigen::Matrix3d scatter = Eigen::Matrix3d::Zero();
    for (Eigen::Index i = 0; i < points.cols(); ++i) {
        const Eigen::Vector3d x = points.col(i).head<3>() - m;
        // The sum is not divided by the point count, since scaling leaves the eigenvectors
        // unchanged. The sign of the resulting normal is arbitrary.
        scatter.noalias() += x * x.transpose();
    }
    // Eigenvalues in increasing order: the first vector is the normal.
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(scatter);
    return solver.eigenvectors().col(0).normalized();
}

namespace {
Plane planeOf(const Eigen::Vector4d& coefficients)
{
    Plane p;
    // The coefficients are written as given, without normalising them here.
    p.getCoefficients() = coefficients;
    return p;
}
} // namespace

Eigen::MatrixXd projectToPlane(const Eigen::Vector4d& plane, const Eigen::MatrixXd& points, bool above,
                               std::vector<int>& indices)
{
    return planeOf(plane).projectPointsOnSide(points, above, indices);
}

Eigen::MatrixXd projectToPlane2D(const Eigen::Vector4d& plane, const Eigen::MatrixXd& points, bool above,
                                 std::vector<int>& indices)
{
    return planeOf(plane).toPlaneCoordinatesOnSide(points, above, indices);
}

} // namespace Math
} // namespace VeskCore

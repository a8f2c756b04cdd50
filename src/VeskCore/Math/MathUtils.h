#pragma once
// Small numeric helpers: unit-cube normalisation of point sets, cross
// product, condition number, circle constants, fast exponentials, 2-D
// triangle and segment tests, NaN filters and a few plane helpers.
#include <Eigen/Core>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace VeskCore {
namespace Math {

// Offset and scale that map the bounding box of a 3 x N point set into the
// unit cube: longest side onto [0, 1], shorter sides centred on 1/2. An
// empty set gives scale 0 and offset (0, 0, 0).
void computeNormalization(const Eigen::MatrixXd& points, Eigen::VectorXd& offset, double& scale);
// x -> (x - offset) / scale per entry. A scale of 0 is taken as 1.
void applyNormalization(const Eigen::VectorXd& offset, double scale, Eigen::MatrixXd& points);
// x -> scale * x + offset per entry. A scale of 0 is taken as 1.
void undoNormalization(const Eigen::VectorXd& offset, double scale, Eigen::MatrixXd& points);
inline void revertNormalization(const Eigen::VectorXd& offset, double scale, Eigen::MatrixXd& points)
{
    undoNormalization(offset, scale, points);
}

// a x b of two 3-vectors; logs "Invalid input." and returns (0, 0, 0) when
// either has another length.
Eigen::VectorXd cross(const Eigen::VectorXd& a, const Eigen::VectorXd& b);

// Largest over smallest singular value (inf for a singular matrix, NaN for
// the zero matrix).
double conditionNumber(const Eigen::MatrixXd& m);

constexpr double pi() { return 3.141592653589793; }
constexpr double halfPi() { return 1.5707963267948966; }
constexpr double twoPi() { return 6.283185307179586; }
constexpr double degreesToRadians(double degrees) { return degrees * pi() / 180.0; }

// Bit-construction approximations of 2^p and e^p in single precision.
float fasterPow2(float p);
float fasterExp(float p);
float fastExp(float p);
// Angle of (x, y) in [0, 2 pi), within 1e-5 of atan2, 0 at the origin;
// inline, for loops over pixels.
inline float fastAtan2(float yf, float xf)
{
    // A rational fit on the octant. The denominator is at least a^2, which
    // float arguments cannot take below double's range: it is zero only at
    // the origin, whose angle is 0.
    const double x = xf, y = yf;
    const double x2 = x * x, y2 = y * y;
    const bool xMajor = x2 >= y2;
    const double a = xMajor ? x2 : y2, b = xMajor ? y2 : x2;
    const double denominator = (b * 0.05831938 + a * 0.76443945) * b + a * a;
    const double r = denominator > 0 ? x * y * (b * 0.43157974 + a) / denominator : 0.0;
    const double xTurn = x < 0 ? pi() : y < 0 ? twoPi() : 0.0;
    const double yTurn = y >= 0 ? halfPi() : 4.71238898038469;
    return static_cast<float>(xMajor ? xTurn + r : yTurn - r);
}

// Brings an angle into [0, 2 pi] by whole turns.
double wrapAngle(double angle);

// Same sign class of the three edge values (all negative, or none negative).
bool isPointInTriangle(const Eigen::VectorXd& a, const Eigen::VectorXd& b, const Eigen::VectorXd& c, double x,
                       double y);
bool isPointInTriangle(double t0x, double t0y, double t1x, double t1y, double t2x, double t2y, double qx, double qy);

bool segmentsIntersect(double a0x, double a0y, double a1x, double a1y, double b0x, double b0y, double b1x,
                       double b1y);
// As above; stores the crossing point (2 entries) when true.
bool segmentsIntersect(double a0x, double a0y, double a1x, double a1y, double b0x, double b0y, double b1x,
                       double b1y, Eigen::VectorXd& crossing);

double pointSegmentDistance(const Eigen::Vector2d& p, const Eigen::Vector2d& q, const Eigen::Vector2d& r);
double pointSegmentDistance(const Eigen::Vector2d& p, const Eigen::Vector2d& q, double rx, double ry);

bool trianglesOverlap(const Eigen::Vector2d& p, const Eigen::Vector2d& q, const Eigen::Vector2d& r,
                      const Eigen::Vector2d& s, const Eigen::Vector2d& t, const Eigen::Vector2d& u);

// Moller-Trumbore; t is the distance along d (in units of |d|).
bool rayTriangleIntersection(const Eigen::Vector3d& p0, const Eigen::Vector3d& p1, const Eigen::Vector3d& p2,
                             const Eigen::Vector3d& o, const Eigen::Vector3d& d, double& t);

// Keep the columns (rows, entries) without NaN, in order.
void removeNanColumns(Eigen::MatrixXd& m);
void removeNanRows(Eigen::MatrixXd& m);
void removeNans(Eigen::VectorXd& v);

float bhattacharyyaDistance(const Eigen::Vector3f& m1, const Eigen::Matrix3f& s1, const Eigen::Vector3f& m2,
                            const Eigen::Matrix3f& s2);
float klDivergence(const Eigen::Vector3f& m1, const Eigen::Matrix3f& s1, const Eigen::Vector3f& m2,
                   const Eigen::Matrix3f& s2);

// 3 x 9 matrix L with L * (R row by row) = R * v.
Eigen::Matrix<double, 3, 9> leftMultiplyMatrix(const Eigen::Vector3d& v);

// Median of [first, last), reordered in place: 0 when empty, the middle
// value for an odd count, the mean of the two middle values for an even one.
template <class RandomIt>
double median(RandomIt first, RandomIt last)
{
    const auto n = std::distance(first, last);
    if (n <= 0)
        return 0.0;
    RandomIt mid = first + n / 2;
    std::nth_element(first, mid, last);
    const double upper = static_cast<double>(*mid);
    if (n % 2 == 1)
        return upper;
    const double lower = static_cast<double>(*std::max_element(first, mid));
    return 0.5 * (lower + upper);
}
inline double median(std::vector<double>& values) { return median(values.begin(), values.end()); }

// Plane helpers on (a, b, c, d) 4-vectors with a x + b y + c z + d = 0.
// True when |(p1 - p0) x (p2 - p0)| < 2^-52 for the first three columns.
bool arePointsCollinear(const Eigen::MatrixXd& points);
// Unit-normal plane through the first three columns (no zero-normal guard).
void planeFromPoints(Eigen::Vector4d& plane, const Eigen::MatrixXd& points);
double signedPlaneDistance(const Eigen::Vector4d& plane, const Eigen::Vector3d& point);
inline double signedDistanceToPlane(const Eigen::Vector4d& plane, const Eigen::Vector3d& point)
{
    return signedPlaneDistance(plane, point);
}
// (n, -(n . p)); n is not normalised.
Eigen::MatrixXd planeFromPointAndNormal(const Eigen::Vector3d& p, const Eigen::Vector3d& n);
// Least-squares plane of the columns (unit normal).
void fitPlane(const Eigen::MatrixXd& points, Eigen::Vector4d& plane);
// The unit normal of the columns' least-squares plane with no fixed sign,
// from a symmetric eigensolver: for callers that orient normals themselves.
Eigen::Vector3d fitPlaneNormal(const Eigen::MatrixXd& points);
// Projections of the points strictly above (or below) the plane, with their
// column indices; the 2-D form gives coordinates in the plane's basis.
Eigen::MatrixXd projectToPlane(const Eigen::Vector4d& plane, const Eigen::MatrixXd& points, bool above,
                               std::vector<int>& indices);
Eigen::MatrixXd projectToPlane2D(const Eigen::Vector4d& plane, const Eigen::MatrixXd& points, bool above,
                                 std::vector<int>& indices);

} // namespace Math

using Math::median;

inline bool pointInTriangle2D(double t0x, double t0y, double t1x, double t1y, double t2x, double t2y, double qx,
                              double qy)
{
    return Math::isPointInTriangle(t0x, t0y, t1x, t1y, t2x, t2y, qx, qy);
}

} // namespace VeskCore

/*
 * Measures tetrahedra from vertex positions and finds the vertex opposite a given triangle. The
 * edge measures share one helper for squared lengths and pass an infinite tetrahedron on to its
 * triangle. No positions are stored: callers pass the matrix whose columns the vertex indices
 * refer to.
 */
#include "edge-preserving-meshing/Tetrahedron.h"

#include "edge-preserving-meshing/MeshingConstants.h"

#include "VeskCore/Assert.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

namespace VeskQuillon {

// Before C++17 a static constexpr array whose address is taken needs this definition outside the
// class.
constexpr std::uint8_t Tetrahedron::kCorners[4][3];

Triangle Tetrahedron::invalidTriangle(int k) const
{
    if (!isInfinite())
        VESK_FAIL("Tetrahedron::getTriangle - Invalid index.");
    return Triangle();
}

std::int32_t Tetrahedron::invalidOpposite()
{
    VESK_FAIL("Tetrahedron::getIdxOppositeToTriangle - Invalid index.");
    return -1;
}

std::int32_t Tetrahedron::getIdxOppositeToTriangle(const Triangle& t) const
{
    for (int k = 0; k < 4; ++k) {
        const std::uint8_t* c = kCorners[k];
        // Row k of kCorners leaves out corner 3 - k: row 1 uses 0, 3, 1 and omits 2. For an
        // infinite tetrahedron a match on row 0 returns -1 without logging.
        if (Triangle(mV[c[0]], mV[c[1]], mV[c[2]]) == t)
            return mV[3 - k];
    }
    VESK_FAIL("Tetrahedron::getIdxOppositeToTriangle - Invalid triangle.");
    return -1;
}

namespace {

// Squared lengths of the six edges ab, ac, bc, ad, bd, cd.
void squaredSides(const Eigen::Matrix3Xd& p, const std::int32_t v[4], double out[6])
{
    const auto a = p.col(v[0]), b = p.col(v[1]), c = p.col(v[2]), d = p.col(v[3]);
    out[0] = (a - b).squaredNorm();
    out[1] = (a - c).squaredNorm();
    out[2] = (b - c).squaredNorm();
    out[3] = (a - d).squaredNorm();
    out[4] = (b - d).squaredNorm();
    out[5] = (c - d).squaredNorm();
}

} // namespace

double Tetrahedron::computeMaxLengthSide(const Eigen::Matrix3Xd& p) const
{
    if (isInfinite())
        return Triangle(mV[0], mV[1], mV[2]).computeMaxLengthSide(p);
    double s[6];
    squaredSides(p, mV, s);
    // Comparing squares gives the same winner and needs a single root.
    return std::sqrt(*std::max_element(s, s + 6));
}

double Tetrahedron::computeMinLengthSide(const Eigen::Matrix3Xd& p) const
{
    if (isInfinite())
        return Triangle(mV[0], mV[1], mV[2]).computeMinLengthSide(p);
    double s[6];
    squaredSides(p, mV, s);
    return std::sqrt(*std::min_element(s, s + 6));
}

double Tetrahedron::computeSumLengthSides(const Eigen::Matrix3Xd& p) const
{
    if (isInfinite())
        return Triangle(mV[0], mV[1], mV[2]).computePerimeter(p);
    double s[6];
    squaredSides(p, mV, s);
    double sum = 0.0;
    for (double x : s)
        sum += std::sqrt(x);
    return sum;
}

double Tetrahedron::computeVolume(const Eigen::Matrix3Xd& p) const
{
    // Must come first: the index -1 names no column.
    if (isInfinite())
        return 0.0;
    const Eigen::Vector3d d = p.col(mV[3]);
    Eigen::Matrix3d m;
    m.col(0) = p.col(mV[0]) - d;
    m.col(1) = p.col(mV[1]) - d;
    m.col(2) = p.col(mV[2]) - d;
    return std::abs(m.determinant()) / 6.0;
}

// Solves for the sphere with 4 x 4 determinants. Corners (0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0,
// 1) give M = -1, Dx = Dy = Dz = -1 and K = 0, so the centre is (0.5, 0.5, 0.5) and the radius
// sqrt(3) / 2.
Eigen::Vector4d Tetrahedron::computeCircumsphere(const Eigen::Matrix3Xd& p) const
{
    Eigen::Matrix4d base, withL;
    for (int i = 0; i < 4; ++i) {
        const Eigen::Vector3d x = p.col(mV[i]);
        base.row(i) << x(0), x(1), x(2), 1.0;
    }
    const Eigen::Vector4d L = base.leftCols<3>().rowwise().squaredNorm();
    const double M = base.determinant();
    // |M| is six times the volume, so this limit is absolute and depends on the units of the
    // positions. Callers can tell the flat case by its radius of 0.
    if (std::abs(M) < kTiny)
        return Eigen::Vector4d::Zero();
    // det[L, y, z, 1], det[L, x, z, 1], det[L, x, y, 1], det[L, x, y, z].
    const auto det = [&](int c1, int c2, int c3) {
        withL.col(0) = L;
        withL.col(1) = base.col(c1);
        withL.col(2) = base.col(c2);
        withL.col(3) = base.col(c3);
        return withL.determinant();
    };
    const double Dx = det(1, 2, 3);
    const double Dy = -det(0, 2, 3);
    const double Dz = det(0, 1, 3);
    const double K = det(0, 1, 2);
    Eigen::Vector4d out;
    out.head<3>() = Eigen::Vector3d(Dx, Dy, Dz) / (2.0 * M);
    const double q = Dx * Dx + Dy * Dy + Dz * Dz - 4.0 * M * K;
    // Rounding can push q below 0; the test keeps a NaN out of the radius.
    out(3) = q > 0.0 ? std::sqrt(q) / std::abs(2.0 * M) : 0.0;
    return out;
}

} // namespace VeskQuillon

#pragma once
// Exact signs of the 3-D orientation and in-sphere determinants of double
// points: a static floating-point filter decides almost every call, and
// when its error bound is not met the determinant is evaluated exactly in
// floating-point expansion arithmetic (non-overlapping sums of doubles).
// Points are three contiguous doubles.
#include <cmath>

namespace VeskQuillon {
namespace ExactPredicates {

// Half an ulp of 1: the relative rounding error of one operation.
constexpr double kEpsilon = 1.1102230246251565e-16;
constexpr double kOrientBound = (7.0 + 56.0 * kEpsilon) * kEpsilon;
constexpr double kInSphereBound = (16.0 + 224.0 * kEpsilon) * kEpsilon;
// kInSphereBound times the bound 24 mx my mz (mx^2 + my^2 + mz^2) of the
// permanent, with room for the rounding of both.
constexpr double kInSphereLooseBound = 24.0 * kInSphereBound * (1.0 + 1e-12);

// Exact evaluations behind the filters below.
int orientExact(const double* a, const double* b, const double* c, const double* d);
int inSphereExact(const double* a, const double* b, const double* c, const double* d, const double* e);
// The in-sphere sign by the tighter filter of the determinant's permanent,
// then exactly.
int inSphereTight(const double* a, const double* b, const double* c, const double* d, const double* e);
// Whether a, b and c lie on one line (exact).
bool collinear(const double* a, const double* b, const double* c);

// The sign of det[a - d; b - d; c - d]: positive when d lies on the side of
// the plane through a, b, c from which a, b, c turn clockwise.
inline int orient(const double* a, const double* b, const double* c, const double* d)
{
    const double adx = a[0] - d[0], ady = a[1] - d[1], adz = a[2] - d[2];
    const double bdx = b[0] - d[0], bdy = b[1] - d[1], bdz = b[2] - d[2];
    const double cdx = c[0] - d[0], cdy = c[1] - d[1], cdz = c[2] - d[2];
    const double bc0 = bdx * cdy, bc1 = cdx * bdy;
    const double ca0 = cdx * ady, ca1 = adx * cdy;
    const double ab0 = adx * bdy, ab1 = bdx * ady;
    const double det = adz * (bc0 - bc1) + bdz * (ca0 - ca1) + cdz * (ab0 - ab1);
    const double permanent = (std::fabs(bc0) + std::fabs(bc1)) * std::fabs(adz) +
                             (std::fabs(ca0) + std::fabs(ca1)) * std::fabs(bdz) +
                             (std::fabs(ab0) + std::fabs(ab1)) * std::fabs(cdz);
    const double bound = kOrientBound * permanent;
    if (det > bound)
        return 1;
    if (-det > bound)
        return -1;
    return orientExact(a, b, c, d);
}

// The lifted determinant of a, b, c, d, e in floating point, expanded
// along the lift's column.
inline double inSphereDeterminant(const double* a, const double* b, const double* c, const double* d,
                                  const double* e)
{
    const double aex = a[0] - e[0], aey = a[1] - e[1], aez = a[2] - e[2];
    const double bex = b[0] - e[0], bey = b[1] - e[1], bez = b[2] - e[2];
    const double cex = c[0] - e[0], cey = c[1] - e[1], cez = c[2] - e[2];
    const double dex = d[0] - e[0], dey = d[1] - e[1], dez = d[2] - e[2];
    const double ab = aex * bey - bex * aey, bc = bex * cey - cex * bey;
    const double cd = cex * dey - dex * cey, da = dex * aey - aex * dey;
    const double ac = aex * cey - cex * aey, bd = bex * dey - dex * bey;
    const double abc = aez * bc - bez * ac + cez * ab;
    const double bcd = bez * cd - cez * bd + dez * bc;
    const double cda = cez * da + dez * ac + aez * cd;
    const double dab = dez * ab + aez * bd + bez * da;
    const double alift = aex * aex + aey * aey + aez * aez;
    const double blift = bex * bex + bey * bey + bez * bez;
    const double clift = cex * cex + cey * cey + cez * cez;
    const double dlift = dex * dex + dey * dey + dez * dez;
    return (dlift * abc - clift * dab) + (blift * cda - alift * bcd);
}

// The sign of the lifted determinant of a, b, c, d, e: positive when e
// lies inside the sphere through a, b, c, d and orient(a, b, c, d) > 0.
inline int inSphere(const double* a, const double* b, const double* c, const double* d, const double* e)
{
    const double det = inSphereDeterminant(a, b, c, d, e);
    // A bound from the largest differences along each axis, at or above
    // inSphereTight's whenever no product underflows or overflows: it
    // decides almost every call for less work.
    const auto larger = [](double x, double y) { return x < y ? y : x; };
    const auto smaller = [](double x, double y) { return y < x ? y : x; };
    double m[3];
    for (int k = 0; k < 3; ++k)
        m[k] = larger(larger(std::fabs(a[k] - e[k]), std::fabs(b[k] - e[k])),
                      larger(std::fabs(c[k] - e[k]), std::fabs(d[k] - e[k])));
    const double lowest = smaller(smaller(m[0], m[1]), m[2]), highest = larger(larger(m[0], m[1]), m[2]);
    if (lowest > 1e-30 && highest < 1e30) {
        const double loose = kInSphereLooseBound * (m[0] * m[1] * m[2]) * (m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
        if (det > loose)
            return 1;
        if (-det > loose)
            return -1;
    }
    return inSphereTight(a, b, c, d, e);
}

} // namespace ExactPredicates
} // namespace VeskQuillon

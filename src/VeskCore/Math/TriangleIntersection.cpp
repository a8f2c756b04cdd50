#include "VeskCore/Math/TriangleIntersection.h"

#include <cmath>
#include <utility>

#include <Eigen/Geometry>

namespace VeskCore {

namespace {

using Vec = Eigen::Vector3f;

constexpr float kEpsilon = 1.17549435e-37f;

// Signed distances (scaled by the normal's length) of a, b, c to the plane
// through p0, p1, p2; tiny values snap to 0.
void planeDistances(const Vec& p0, const Vec& p1, const Vec& p2, const Vec& a, const Vec& b, const Vec& c, Vec& normal,
                    float d[3])
{
    normal = (p1 - p0).cross(p2 - p0);
    const float offset = -normal.dot(p0);
    const Vec* q[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        d[i] = normal.dot(*q[i]) + offset;
        if (std::fabs(d[i]) < kEpsilon)
            d[i] = 0.0f;
    }
}

// Segment ab against segment cd in the plane of axes (i, j), endpoints
// included.
bool segmentsCross(const Vec& a, const Vec& b, const Vec& c, const Vec& d, int i, int j)
{
    const float ax = b[i] - a[i], ay = b[j] - a[j];
    const float bx = c[i] - d[i], by = c[j] - d[j];
    const float cx = a[i] - c[i], cy = a[j] - c[j];
    const float f = ay * bx - ax * by;
    const float e = by * cx - bx * cy;
    if ((f > 0 && e >= 0 && e <= f) || (f < 0 && e <= 0 && e >= f)) {
        const float g = ax * cy - ay * cx;
        if (f > 0)
            return g >= 0 && g <= f;
        return g <= 0 && g >= f;
    }
    return false;
}

// p strictly on the inner side of all three edges of t0 t1 t2 (either
// orientation), in the plane of axes (i, j).
bool pointInTriangle(const Vec& p, const Vec& t0, const Vec& t1, const Vec& t2, int i, int j)
{
    const Vec* t[3] = {&t0, &t1, &t2};
    float side[3];
    for (int k = 0; k < 3; ++k) {
        const Vec& s = *t[k];
        const Vec& e = *t[(k + 1) % 3];
        const float a = e[j] - s[j];
        const float b = -(e[i] - s[i]);
        const float c = -a * s[i] - b * s[j];
        side[k] = a * p[i] + b * p[j] + c;
    }
    return side[0] * side[1] > 0.0f && side[0] * side[2] > 0.0f;
}

bool coplanarIntersect(const Vec& n, const Vec v[3], const Vec u[3])
{
    // Project on the axis plane where the triangles are largest.
    const Vec a = n.cwiseAbs();
    int i, j;
    if (a.x() > a.y()) {
        if (a.x() > a.z()) {
            i = 1;
            j = 2;
        } else {
            i = 0;
            j = 1;
        }
    } else if (a.z() > a.y()) {
        i = 0;
        j = 1;
    } else {
        i = 0;
        j = 2;
    }
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l)
            if (segmentsCross(v[k], v[(k + 1) % 3], u[l], u[(l + 1) % 3], i, j))
                return true;
    return pointInTriangle(v[0], u[0], u[1], u[2], i, j) || pointInTriangle(u[0], v[0], v[1], v[2], i, j);
}

// The line of the two planes cuts a triangle in an interval; without
// divisions it is kept as the terms (a, b, c, x0, x1) of
// [a x0 x1 + b x1, a x0 x1 + c x0] / (x0 x1), chosen around the vertex that
// lies alone on its side. False when the triangle lies in the plane.
struct Interval {
    float a, b, c, x0, x1;
};

bool intervalTerms(const float p[3], const float d[3], Interval& out)
{
    const float d01 = d[0] * d[1], d02 = d[0] * d[2];
    int alone;
    if (d01 > 0.0f)
        alone = 2;
    else if (d02 > 0.0f)
        alone = 1;
    else if (d[1] * d[2] > 0.0f || d[0] != 0.0f)
        alone = 0;
    else if (d[1] != 0.0f)
        alone = 1;
    else if (d[2] != 0.0f)
        alone = 2;
    else
        return false;
    const int first = alone == 0 ? 1 : 0;
    const int second = alone == 2 ? 1 : 2;
    out.a = p[alone];
    out.b = (p[first] - p[alone]) * d[alone];
    out.c = (p[second] - p[alone]) * d[alone];
    out.x0 = d[alone] - d[first];
    out.x1 = d[alone] - d[second];
    return true;
}

} // namespace

bool trianglesIntersect(const Vec& v0, const Vec& v1, const Vec& v2, const Vec& u0, const Vec& u1, const Vec& u2)
{
    Vec n2, n1;
    float dv[3], du[3];
    planeDistances(u0, u1, u2, v0, v1, v2, n2, dv);
    if (dv[0] * dv[1] > 0.0f && dv[0] * dv[2] > 0.0f)
        return false;
    planeDistances(v0, v1, v2, u0, u1, u2, n1, du);
    if (du[0] * du[1] > 0.0f && du[0] * du[2] > 0.0f)
        return false;

    const Vec v[3] = {v0, v1, v2}, u[3] = {u0, u1, u2};
    // Project on the axis closest to the line of the planes.
    const Vec direction = n1.cross(n2).cwiseAbs();
    int axis = 0;
    if (direction.y() > direction[axis])
        axis = 1;
    if (direction.z() > direction[axis])
        axis = 2;
    const float vp[3] = {v0[axis], v1[axis], v2[axis]}, up[3] = {u0[axis], u1[axis], u2[axis]};

    Interval iv, iu;
    if (!intervalTerms(vp, dv, iv) || !intervalTerms(up, du, iu))
        return coplanarIntersect(n1, v, u);

    const float xx = iv.x0 * iv.x1, yy = iu.x0 * iu.x1, xxyy = xx * yy;
    float s[2] = {iv.a * xxyy + iv.b * iv.x1 * yy, iv.a * xxyy + iv.c * iv.x0 * yy};
    float t[2] = {iu.a * xxyy + iu.b * xx * iu.x1, iu.a * xxyy + iu.c * xx * iu.x0};
    if (s[0] > s[1])
        std::swap(s[0], s[1]);
    if (t[0] > t[1])
        std::swap(t[0], t[1]);
    return !(s[1] < t[0] || t[1] < s[0]);
}

} // namespace VeskCore

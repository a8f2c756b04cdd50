/*
 * Computes the points of simple shapes: circle, box, pyramid, sphere and torus. The functions keep
 * no changing state and draw nothing; the caller reads the lists in pairs as separate line
 * segments, in threes as triangles, or, for the circle, as one closed strip. There are no indices,
 * so shared corners are repeated. Box faces have the same numbers in boxFaceNormal() and
 * boxFaceTriangles(), so the two have to change together.
 */
#include "Rendering/GizmoShapes.h"

#include <cmath>

#include <Eigen/Geometry>

namespace {

const float kTwoPi = float(2.0 * M_PI);
const float kPi = float(M_PI);

// A zero vector comes back unchanged instead of turning into NaN.
Eigen::Vector3d normalisedOrZero(const Eigen::Vector3d& v)
{
    const double length = v.norm();
    return length > 0.0 ? Eigen::Vector3d(v / length) : v;
}

// A unit vector perpendicular to d (zero for a zero d).
Eigen::Vector3d perpendicular(const Eigen::Vector3d& d)
{
    // The cross product with X vanishes when d lies along X, and Y then takes its place: d = (1,
    // 0, 0) gives (0, 0, 1).
    Eigen::Vector3d p = d.cross(Eigen::Vector3d::UnitX());
    if (p.squaredNorm() < 1e-12)
        p = d.cross(Eigen::Vector3d::UnitY());
    return normalisedOrZero(p);
}

// The axis d points from base to tip, and p and w lie across it; the three are unit vectors at
// right angles. If base and tip coincide all three are zero, and pyramidTriangles() puts its
// points on that one spot.
struct PyramidFrame {
    Eigen::Vector3d d, p, w;
};

PyramidFrame pyramidFrame(const Eigen::Vector3d& base, const Eigen::Vector3d& tip)
{
    PyramidFrame frame;
    frame.d = normalisedOrZero(tip - base);
    frame.p = normalisedOrZero(perpendicular(frame.d));
    frame.w = normalisedOrZero(frame.d.cross(frame.p));
    return frame;
}

} // namespace

GizmoShapes::Points GizmoShapes::circlePoints(unsigned n, float radius)
{
    Points points;
    if (n == 0)
        return points;
    points.reserve(n + 1);
    for (unsigned i = 0; i < n; ++i) {
        // Starting at 45 degrees makes n = 4 a square with its sides parallel to x and z.
        const float a = kTwoPi * (float(i) / float(n)) + kPi / 4.0f;
        points.emplace_back(double(radius * std::cos(a)), 0.0, double(radius * std::sin(a)));
    }
    // The first point is repeated to close the strip, so n = 4 gives 5 points.
    points.push_back(points.front());
    return points;
}

GizmoShapes::Points GizmoShapes::boxEdgeLines(double margin)
{
    // The box itself reaches from -1 to 1 on each axis; a margin of 0.1 moves the corners out to
    // 1.1. The 12 edges below make 24 points.
    const double h = margin + 1.0;
    const Eigen::Vector3d a(h, h, h), b(-h, h, h), c(-h, -h, h), d(h, -h, h);
    const Eigen::Vector3d e(h, h, -h), f(h, -h, -h), g(-h, -h, -h), k(-h, h, -h);
    return {a, b, b, c, c, d, d, a, a, e, e, f, f, d, f, g, g, c, g, k, k, b, k, e};
}

Eigen::Vector3d GizmoShapes::boxFaceNormal(unsigned face)
{
    // A number above 5 gives the zero vector, so a caller can tell that there is no such face.
    switch (face) {
    case 0: return Eigen::Vector3d(0, 0, 1);
    case 1: return Eigen::Vector3d(0, 0, -1);
    case 2: return Eigen::Vector3d(-1, 0, 0);
    case 3: return Eigen::Vector3d(1, 0, 0);
    case 4: return Eigen::Vector3d(0, 1, 0);
    case 5: return Eigen::Vector3d(0, -1, 0);
    default: return Eigen::Vector3d::Zero();
    }
}

GizmoShapes::Points GizmoShapes::boxFaceTriangles(int faceMask)
{
    using V = Eigen::Vector3d;
    // Row f belongs to bit f of the mask. The corners run counter-clockwise seen from outside, and
    // a new order would turn the faces round.
    static const V faces[6][6] = {
        {V(1, 1, 1), V(-1, 1, 1), V(1, -1, 1), V(-1, -1, 1), V(1, -1, 1), V(-1, 1, 1)},
        {V(1, 1, -1), V(1, -1, -1), V(-1, -1, -1), V(-1, 1, -1), V(1, 1, -1), V(-1, -1, -1)},
        {V(-1, 1, 1), V(-1, 1, -1), V(-1, -1, 1), V(-1, -1, -1), V(-1, -1, 1), V(-1, 1, -1)},
        {V(1, 1, 1), V(1, -1, 1), V(1, 1, -1), V(1, -1, -1), V(1, 1, -1), V(1, -1, 1)},
        {V(1, 1, 1), V(1, 1, -1), V(-1, 1, 1), V(-1, 1, -1), V(-1, 1, 1), V(1, 1, -1)},
        {V(1, -1, 1), V(-1, -1, 1), V(1, -1, -1), V(-1, -1, -1), V(1, -1, -1), V(-1, -1, 1)},
    };
    Points points;
    for (int face = 0; face < 6; ++face) {
        // A mask of 9 has bits 0 and 3 set and gives the +z and +x faces, 12 points; bits above 5
        // are ignored.
        if (faceMask & (1 << face))
            points.insert(points.end(), std::begin(faces[face]), std::end(faces[face]));
    }
    return points;
}

GizmoShapes::Points GizmoShapes::pyramidTriangles(const Eigen::Vector3d& base, const Eigen::Vector3d& tip,
                                                  double size)
{
    const PyramidFrame f = pyramidFrame(base, tip);
    const Eigen::Vector3d r = base - size * f.p - size * f.w;
    const Eigen::Vector3d s = base - size * f.p + size * f.w;
    const Eigen::Vector3d p = base + size * f.p + size * f.w;
    const Eigen::Vector3d q = base + size * f.p - size * f.w;
    // Two triangles for the base and one for each side, 18 points. The base square has edges of 2
    // * size.
    return {r, s, p, p, q, r, tip, r, s, tip, s, p, tip, p, q, tip, q, r};
}

GizmoShapes::Points GizmoShapes::pyramidLines(const Eigen::Vector3d& base, const Eigen::Vector3d& tip, double size,
                                              double margin)
{
    const PyramidFrame f = pyramidFrame(base, tip);
    const Eigen::Vector3d apex = tip + margin * f.d;
    // The margin widens the base and, through apex, lengthens the tip, so the lines stand off from
    // a solid of the same size. The base stays in its plane.
    const double h = size + margin;
    const Eigen::Vector3d r = base - h * f.p - h * f.w;
    const Eigen::Vector3d s = base - h * f.p + h * f.w;
    const Eigen::Vector3d p = base + h * f.p + h * f.w;
    const Eigen::Vector3d q = base + h * f.p - h * f.w;
    return {r, s, s, p, p, q, q, r, apex, r, apex, s, apex, p, apex, q};
}

GizmoShapes::Points GizmoShapes::sphereTriangles(unsigned rings, unsigned segments)
{
    Points points;
    if (rings == 0 || segments == 0)
        return points;
    // The extra row holds the second pole. Points in a pole's row coincide, so one triangle of
    // each cell there has practically no area.
    std::vector<Points> grid(rings + 1, Points(segments));
    for (unsigned i = 0; i <= rings; ++i) {
        const float theta = kPi * (float(i) / float(rings));
        for (unsigned j = 0; j < segments; ++j) {
            const float phi = kTwoPi * (float(j) / float(segments));
            grid[i][j] = Eigen::Vector3d(double(std::sin(phi) * std::sin(theta)), double(std::cos(theta)),
                                         double(std::cos(phi) * std::sin(theta)));
        }
    }
    // Two triangles per cell: 8 rings and 16 segments give 768 points.
    points.reserve(6 * std::size_t(rings) * segments);
    for (unsigned i = 0; i < rings; ++i) {
        for (unsigned j = 0; j < segments; ++j) {
            // The last segment wraps to column 0, so the seam uses identical points and cannot
            // gape.
            const unsigned k = (j + 1) % segments;
            points.insert(points.end(), {grid[i][j], grid[i + 1][j], grid[i][k]});
            points.insert(points.end(), {grid[i][k], grid[i + 1][j], grid[i + 1][k]});
        }
    }
    return points;
}

GizmoShapes::Points GizmoShapes::torusTriangles(int majorSegments, unsigned minorSegments, float innerRadius,
                                                float tubeRadius)
{
    Points points;
    if (majorSegments <= 0 || minorSegments == 0)
        return points;
    Points tube(minorSegments + 1);
    for (unsigned k = 0; k < minorSegments; ++k) {
        const float psi = kTwoPi * (float(k) / float(minorSegments)) + kPi / 4.0f;
        tube[k] = Eigen::Vector3d(0.0, double(tubeRadius * std::cos(psi)), double(tubeRadius * std::sin(psi)));
    }
    // Copying the first point lets k + 1 run past the last segment and closes the tube exactly.
    tube[minorSegments] = tube[0];

    const float step = kTwoPi / float(majorSegments);
    const Eigen::Vector3d shift(0.0, 0.0, double(innerRadius + tubeRadius));
    const auto place = [&](int f, const Eigen::Vector3d& v) {
        const double angle = double(float(f) * step);
        return Eigen::Vector3d(Eigen::AngleAxisd(angle, Eigen::Vector3d::UnitY()) * (v + shift));
    };
    points.reserve(6 * std::size_t(majorSegments) * minorSegments);
    for (int f = 0; f < majorSegments; ++f) {
        for (unsigned k = 0; k < minorSegments; ++k) {
            const Eigen::Vector3d a = place(f, tube[k]), b = place(f, tube[k + 1]);
            // For the last f, place(f + 1) is a full turn, so the end meets the start up to
            // rounding.
            const Eigen::Vector3d e = place(f + 1, tube[k]), g = place(f + 1, tube[k + 1]);
            points.insert(points.end(), {a, b, e, e, b, g});
        }
    }
    return points;
}

#pragma once
// Regions of space spanned by picking rays, three rays per triangle: for a
// perspective view the cone from the eye through a screen triangle (what
// lies behind the eye is outside), for an orthographic view an infinite
// prism. The selection tools mark the items whose positions fall inside
// any of them. Doubles, workspace coordinates.
#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "Rendering/PickingView.h"

class RayTriangles {
public:
    using Index = std::int64_t;

    // Three columns per triangle: each ray's origin and its far point
    // (origin + direction).
    Eigen::Matrix3Xd origins;
    Eigen::Matrix3Xd farPoints;

    // Three consecutive rays per triangle; a trailing incomplete triangle
    // is ignored.
    static RayTriangles fromRays(const std::vector<PickingRay>& rays);
    // The rectangle of four corner rays (in order around it) as the
    // triangles 0, 1, 2 and 3, 2, 0.
    static RayTriangles fromBand(const std::vector<PickingRay>& corners);

    // One byte per position: 1 inside a triangle (its boundary planes
    // included), else 0. A degenerate triangle (two corner rays on one
    // line, or a ray of zero length) is skipped; the others are tested.
    std::vector<std::uint8_t> inside(const double* positions, Index n) const;

    // The same with matrices; n zero bytes unless the three have 3 rows,
    // the origins and far points as many columns, and there are at least
    // three rays.
    static std::vector<std::uint8_t> pointsInside(const Eigen::MatrixXd& positions, const Eigen::MatrixXd& origins,
                                                  const Eigen::MatrixXd& farPoints);
};

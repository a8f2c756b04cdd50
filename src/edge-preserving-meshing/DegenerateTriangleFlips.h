#pragma once
// Removes the zero-area triangles of a closed, oriented, manifold surface
// without moving a vertex: a triangle whose corner lies on its longest
// edge is flipped with its neighbour across that edge, which splits the
// neighbour at that corner; where that edge is taken, a corner of three
// zero-area triangles leaves the surface and they become one. Coplanar or
// collinear input points leave such triangles where the tetrahedra were
// flat.
#include <Eigen/Core>

namespace VeskQuillon {

class DegenerateTriangleFlips {
public:
    struct Result {
        int degenerate = 0; // zero-area triangles found at the start
        int flips = 0;
        int removedVertices = 0; // each took two triangles with it
        int remaining = 0; // zero-area triangles no flip could remove
    };

    // A triangle is of zero area when its height over its longest edge is
    // at most relativeHeight times that edge.
    static constexpr double kRelativeHeight = 1e-6;

    // vertices: 3 x V; triangles: 3 x T indices into them, changed in place
    // (two fewer for each vertex removed, which no triangle then uses).
    static Result apply(const Eigen::MatrixXd& vertices, Eigen::MatrixXi& triangles,
                        double relativeHeight = kRelativeHeight);
};

} // namespace VeskQuillon

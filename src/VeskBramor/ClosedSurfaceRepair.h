#pragma once
// A triangle surface made to enclose a volume without any other input (no
// cameras, no visibility): the triangles of each patch joined by edges of
// exactly two triangles are turned to run along those edges in opposite
// directions, every hole left (the edges still run more often one way than
// the other) is closed by a fan from the centre of its loop, and each
// connected part is turned outwards. The volume is the sum of the parts'
// enclosed volumes; the vertices keep their order, the fans' centres come
// after them.
#include <cstdint>
#include <string>

#include <Eigen/Core>

namespace VeskBramor {

struct ClosedSurfaceRepair {
    using Vertices = Eigen::Matrix<double, 3, Eigen::Dynamic>;
    using Indices = Eigen::Matrix<std::uint32_t, Eigen::Dynamic, 1>;

    Vertices vertices;
    Indices triangles;
    double volume = 0.0;
    // Triangles turned over, holes closed, and triangles left out for a
    // repeated or missing vertex.
    std::int64_t turned = 0;
    std::int64_t holes = 0;
    std::int64_t dropped = 0;

    // triangles: three indices per triangle, into vertices.
    static ClosedSurfaceRepair of(const Vertices& vertices, const Indices& triangles);

    // Empty when nothing was changed, else one sentence for the user.
    std::string changes() const;
};

} // namespace VeskBramor

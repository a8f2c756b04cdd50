#pragma once
// What a triangle surface is as a solid: its components (triangles joined
// through shared edges), whether every edge joins exactly two triangles
// running along it in opposite directions, and how many pairs of
// triangles that share no vertex meet (touching counts). One closed
// component meeting nowhere encloses one solid.
#include <cstdint>
#include <string>

#include <Eigen/Core>

namespace VeskBramor {

struct ClosedSurfaceCheck {
    using Vertices = Eigen::Matrix<double, 3, Eigen::Dynamic>;
    using Indices = Eigen::Matrix<std::uint32_t, Eigen::Dynamic, 1>;

    std::int64_t triangles = 0;
    std::int64_t components = 0;
    bool closed = false;
    // Edges of one triangle only, of more than two, and of two that run
    // along it the same way.
    std::int64_t boundaryEdges = 0;
    std::int64_t nonManifoldEdges = 0;
    std::int64_t misorientedEdges = 0;
    std::int64_t intersectingPairs = 0;

    // triangles: three indices per triangle, into vertices.
    static ClosedSurfaceCheck of(const Vertices& vertices, const Indices& triangles);

    bool isSolid() const { return triangles > 0 && components == 1 && closed && intersectingPairs == 0; }
    // Empty for a solid, else one sentence for the user saying what is not.
    std::string defects() const;
    // "1 hole", "2 holes": a count with its noun in the number it takes.
    static std::string counted(std::int64_t n, const char* one, const char* many);
};

} // namespace VeskBramor

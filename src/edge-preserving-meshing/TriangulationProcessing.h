#pragma once
// Consistent orientation of a tetrahedralization.
#include <Eigen/Core>

namespace VeskQuillon {

class Triangulation;

class TriangulationProcessing {
public:
    // Rewrites the vertex order of every tetrahedron so that face
    // neighbours list their shared triangle in opposite directions, starting
    // from the largest tetrahedron of each face-connected component (which
    // keeps its order), then gives the faces the local triangles of the new
    // orders (rebuilds them when a tetrahedron was not reached), as
    // updateConnectivity with closeBoundary would. Returns the number of
    // seeds; 0 (logged, nothing changed) when there is no tetrahedron of
    // positive volume. Tetrahedra no seed reaches become default entries.
    static int orientTetrahedra(Triangulation& triangulation, const Eigen::Matrix3Xd& positions, bool closeBoundary);
};

} // namespace VeskQuillon

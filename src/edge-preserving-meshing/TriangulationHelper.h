#pragma once
// Lookup tables derived from a connected tetrahedralization, built on
// request by init with a set of flags:
//   1 tetrahedra-to-faces: the faces of each tetrahedron, ascending;
//   2 vertices-to-faces: per vertex, the face opposite it in every finite
//     tetrahedron that contains it (together they bound its star);
//   4 triangles: 3 x F, the vertex triple of each face as its side-0
//     tetrahedron lists it;
//   8 normals: 3 x F, the unit normal of that triangle, pointing out of the
//     side-0 tetrahedron;
//  16 local faces: 4 x T, the face of each local triangle of each
//     tetrahedron (-1 for the triangles an infinite one does not have).
// The tables do not follow later changes of the triangulation.
#include "edge-preserving-meshing/IndexLists.h"

#include <Eigen/Core>

#include <cstdint>

namespace VeskQuillon {

class Triangulation;

class TriangulationHelper {
public:
    enum Information { TetrahedraToFaces = 1, VerticesToFaces = 2, Triangles = 4, Normals = 8, LocalFaces = 16, All = 31 };
    using TriangleMatrix = Eigen::Matrix<std::int32_t, 3, Eigen::Dynamic>;
    using LocalFaceMatrix = Eigen::Matrix<std::int32_t, 4, Eigen::Dynamic>;

    TriangulationHelper() = default;

    // False (logged) when the triangulation has no tetrahedron or no face.
    bool init(const Triangulation& triangulation, const Eigen::Matrix3Xd& positions, int flags);
    void clear();
    bool hasInformation(int flags) const { return (mFlags & flags) == flags; }

    // The empty table, logged, when it was not requested.
    const IndexLists& getTetrahedraToFaces() const;
    const IndexLists& getVerticesToFaces() const;
    const TriangleMatrix& getTriangles() const;
    const Eigen::Matrix3Xd& getNormals() const;
    const LocalFaceMatrix& getLocalFaces() const;

private:
    int mFlags = 0;
    IndexLists mTetrahedraToFaces;
    IndexLists mVerticesToFaces;
    TriangleMatrix mTriangles;
    Eigen::Matrix3Xd mNormals;
    LocalFaceMatrix mLocalFaces;
};

} // namespace VeskQuillon

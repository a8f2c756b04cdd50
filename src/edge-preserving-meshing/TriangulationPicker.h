#pragma once
// Follows the line of sight from a camera centre through one vertex of the
// tetrahedralization and lists every face it crosses, from where it enters
// (or from the camera's own cell) to a given distance behind the vertex,
// walking from cell to neighbouring cell. It relies on the face normals
// pointing out of each face's side-0 tetrahedron. One picker per thread;
// everything it reads must stay unchanged while it is used.
#include "edge-preserving-meshing/Crossing.h"
#include "edge-preserving-meshing/IndexLists.h"
#include "edge-preserving-meshing/MarkSet.h"

#include <Eigen/Core>

#include <cstdint>
#include <vector>

namespace VeskQuillon {

class Triangulation;

class TriangulationPicker {
public:
    using TriangleMatrix = Eigen::Matrix<std::int32_t, 3, Eigen::Dynamic>;

    TriangulationPicker(const Eigen::Matrix3Xd& positions, const Eigen::Matrix3Xd& cameraCentres,
                        const TriangleMatrix& triangles, const Eigen::Matrix3Xd& normals,
                        const IndexLists& tetrahedraToFaces, const IndexLists& verticesToFaces,
                        const Triangulation& triangulation);

    // Traces the line from camera centre `camera` through `vertex` up to
    // `extent` (in units of t) beyond the vertex. Returns the number of faces
    // through which the line leaves the vertex's star (1 or 2 when traced, 0
    // when nothing was traced, more for a degenerate star, which is not
    // traced), or -1 (logged) for invalid input or an empty triangulation.
    int intersectRay(int camera, int vertex, double extent);
    // The crossings of the last ray, in non-decreasing t.
    const std::vector<Crossing>& getResult() const { return mResult; }

private:
    double intersectFace(int face) const;
    void pushFace(int face, double t);
    int findNextFace(int face);
    void updateResult();

    const double mEpsilon;
    const Eigen::Matrix3Xd& mPositions;
    const Eigen::Matrix3Xd& mCameras;
    const TriangleMatrix& mTriangles;
    const Eigen::Matrix3Xd& mNormals;
    const IndexLists& mTetrahedraToFaces;
    const IndexLists& mVerticesToFaces;
    const Triangulation& mTriangulation;

    std::vector<Crossing> mPartial;
    std::vector<Crossing> mResult;
    bool mValid = false;
    // The cells and faces the current ray has visited.
    MarkSet mTetrahedronMarks;
    MarkSet mFaceMarks;
    std::vector<std::int32_t> mCandidates;
    int mCamera = -1;
    int mVertex = -1;
    Eigen::Vector3d mO = Eigen::Vector3d::Zero();
    Eigen::Vector3d mP = Eigen::Vector3d::Zero();
    double mExtent = 0.0;
};

} // namespace VeskQuillon

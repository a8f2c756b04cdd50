#pragma once
// Follows the line of sight from a camera centre through one vertex of the
// tetrahedralization and lists every face it crosses, from where it enters
// (or from the camera's own cell) to a given distance behind the vertex,
// walking from cell to neighbouring cell. Each step projects the cell's
// corners on a plane across the line and takes the exit face from the
// signs of its edges about the line, each edge's sign computed once for
// both faces it bounds: in floating point where the rounding cannot flip
// it, else exactly, and where the line meets an edge exactly, as for the
// line moved by an infinitely small amount. The walk so always finds one
// way on. It relies on the face normals pointing out of each face's side-0
// tetrahedron. One picker per thread; everything it reads must stay
// unchanged while it is used.
#include "edge-preserving-meshing/Crossing.h"
#include "edge-preserving-meshing/IndexLists.h"
#include "edge-preserving-meshing/MarkSet.h"

#include <Eigen/Core>

#include <cstdint>
#include <vector>

namespace VeskQuillon {

class Triangulation;
class TriangulationHelper;

class TriangulationPicker {
public:
    using TriangleMatrix = Eigen::Matrix<std::int32_t, 3, Eigen::Dynamic>;
    using LocalFaceMatrix = Eigen::Matrix<std::int32_t, 4, Eigen::Dynamic>;

    // The tables must hold all of TriangulationHelper's information.
    TriangulationPicker(const Eigen::Matrix3Xd& positions, const Eigen::Matrix3Xd& cameraCentres,
                        const TriangulationHelper& tables, const Triangulation& triangulation);

    // Traces the line from camera centre `camera` through `vertex` up to
    // `extent` (in units of t) beyond the vertex. Returns the number of faces
    // through which the line leaves the vertex's star (1 or 2 when traced, 0
    // when nothing was traced, more for a degenerate star, which is not
    // traced), or -1 (logged) for invalid input or an empty triangulation.
    int intersectRay(int camera, int vertex, double extent);
    // Starts loading what the trace of a line through `vertex` reads first
    // (its star's faces), so that it arrives while other lines are traced.
    void prefetch(int vertex) const;
    // The crossings of the last ray, in non-decreasing t.
    const std::vector<Crossing>& getResult() const { return mResult; }

private:
    // A corner projected on the plane across the line (the line passes
    // through the origin), with |x| + |y|, which bounds its rounding.
    struct Projected {
        double x, y, size;
        int vertex;
    };
    Projected project(int vertex) const;
    // Twice the signed area of the origin and the two corners.
    static double area(const Projected& a, const Projected& b);
    // +1 or -1: the side of the line the edge a -> b passes, exactly (a
    // fast test, exact arithmetic where it cannot decide), with a symbolic
    // shift of the line where it meets the edge.
    static int edgeSign(const Projected& a, const Projected& b);
    static int exactEdgeSign(const Projected& a, const Projected& b);
    // Whether the line crosses the triangle of the three corners, with the
    // crossing's t.
    bool crossTriangle(const Projected* corners, double& t) const;
    // The t of the crossing of a triangle whose edges have the signs
    // (opposite corner k in k).
    double crossingT(const Projected* corners, const int* signs) const;
    // Walks on from tetrahedron `from` through face `face` to the end of
    // the line or past the extent.
    void walk(int face, std::int32_t from);
    // The face through which the line leaves tetrahedron `tet`, entered
    // through its local triangle `entry`, with its t; -1 when none does.
    // The corners and edge signs it shares with the cell of the step
    // before are taken from that step.
    int exitFace(std::int32_t tet, int entry, double& t);
    void updateResult();

    const double mEpsilon;
    const Eigen::Matrix3Xd& mPositions;
    const Eigen::Matrix3Xd& mCameras;
    const TriangleMatrix& mTriangles;
    const Eigen::Matrix3Xd& mNormals;
    const IndexLists& mVerticesToFaces;
    const LocalFaceMatrix& mLocalFaces;
    const Triangulation& mTriangulation;

    // The projected corners and the edge signs of the last step's cell.
    struct Step {
        Projected q[4];
        int signs[4][4];
        bool valid = false;
    };
    Step mLast;

    std::vector<Crossing> mPartial;
    std::vector<Crossing> mResult;
    bool mValid = false;
    // The cells the current ray's walks have entered.
    MarkSet mTetrahedronMarks;
    int mCamera = -1;
    int mVertex = -1;
    Eigen::Vector3d mO = Eigen::Vector3d::Zero();
    Eigen::Vector3d mP = Eigen::Vector3d::Zero();
    // The plane across the line: two unit vectors orthogonal to it.
    Eigen::Vector3d mU = Eigen::Vector3d::Zero();
    Eigen::Vector3d mV = Eigen::Vector3d::Zero();
    // 1 / |P - O|^2.
    double mInverseLength2 = 0.0;
    double mExtent = 0.0;
};

} // namespace VeskQuillon

#include "edge-preserving-meshing/TriangulationPicker.h"

#include "edge-preserving-meshing/MeshingConstants.h"
#include "edge-preserving-meshing/Triangulation.h"

#include "VeskCore/Assert.h"

#include <algorithm>
#include <cmath>

namespace VeskQuillon {

TriangulationPicker::TriangulationPicker(const Eigen::Matrix3Xd& positions, const Eigen::Matrix3Xd& cameraCentres,
                                         const TriangleMatrix& triangles, const Eigen::Matrix3Xd& normals,
                                         const IndexLists& tetrahedraToFaces, const IndexLists& verticesToFaces,
                                         const Triangulation& triangulation)
    : mEpsilon(kTiny), mPositions(positions), mCameras(cameraCentres), mTriangles(triangles), mNormals(normals),
      mTetrahedraToFaces(tetrahedraToFaces), mVerticesToFaces(verticesToFaces), mTriangulation(triangulation)
{
    mValid = triangulation.getTetrahedraCount() > 0 && triangulation.getFacesCount() > 0;
}

double TriangulationPicker::intersectFace(int f) const
{
    const auto tri = mTriangles.col(f);
    if (tri(0) == mVertex || tri(1) == mVertex || tri(2) == mVertex)
        return -1.0;
    const Eigen::Vector3d V0 = mPositions.col(tri(0));
    const Eigen::Vector3d n = mNormals.col(f);
    const double R = n.dot(mO - mP);
    if (mEpsilon > std::abs(R))
        return -1.0;
    const Eigen::Vector3d e1 = mPositions.col(tri(1)) - V0;
    const Eigen::Vector3d e2 = mPositions.col(tri(2)) - V0;
    const double S = e1.dot(e1), U = e2.dot(e2), V = e1.dot(e2);
    const double W = S * U - V * V;
    if (mEpsilon > std::abs(W))
        return -1.0;
    const double d = n.dot(V0);
    const double s = (d * n(0) - mO(0)) * n(0) / R + (d * n(1) - mO(1)) * n(1) / R + (d * n(2) - mO(2)) * n(2) / R;
    const Eigen::Vector3d X = mO + s * (mO - mP);
    const Eigen::Vector3d w = X - V0;
    const double a = w.dot(e1), b = w.dot(e2), r = 1.0 / W;
    const double beta2 = (S * b - a * V) * r;
    const double beta1 = (a * U - b * V) * r;
    if (beta2 < 0.0 || beta1 < 0.0 || beta1 + beta2 > 1.0)
        return -1.0;
    return -s;
}

int TriangulationPicker::intersectRay(int camera, int vertex, double extent)
{
    mPartial.clear();
    mResult.clear();
    VESK_CHECK(mValid, -1, "TriangulationPicker::intersectRay - Invalid triangulation.");
    VESK_CHECK(camera >= 0 && camera < mCameras.cols() && vertex >= 0 && vertex < mPositions.cols() && extent >= 0.0 &&
                   std::size_t(vertex) < mVerticesToFaces.size(),
               -1, "TriangulationPicker::intersectRay - Invalid input.");
    mCamera = camera;
    mVertex = vertex;
    mO = mCameras.col(camera);
    mP = mPositions.col(vertex);
    mExtent = extent;

    // The star of the vertex and the faces through which the line leaves it.
    const IndexLists::List star = mVerticesToFaces[std::size_t(vertex)];
    int starts[2] = {-1, -1};
    int count = 0;
    for (std::int32_t f : star) {
        const Face& face = mTriangulation.getFace(f);
        for (int s = 0; s < face.getSideInfoCount(); ++s) {
            const std::int32_t t = face.getTetrahedronIdx(s);
            const Tetrahedron& tet = mTriangulation.getTetrahedron(t);
            if (!mTetrahedronMarks.contains(t) &&
                (tet[0] == vertex || tet[1] == vertex || tet[2] == vertex || tet[3] == vertex))
                mTetrahedronMarks.insert(t);
        }
        mFaceMarks.insert(f);
    }
    double startT[2] = {-1.0, -1.0};
    for (std::int32_t f : star) {
        const double t = intersectFace(f);
        if (t >= 0.0) {
            if (count < 2) {
                starts[count] = f;
                startT[count] = t;
            }
            ++count;
        }
    }
    // Two starting faces that share an edge: the line runs through it.
    if (count == 2) {
        int shared = 0;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                shared += mTriangles(a, starts[0]) == mTriangles(b, starts[1]);
        if (shared >= 2)
            count = 0;
    }
    if (count == 1 || count == 2) {
        for (int k = 0; k < count; ++k) {
            const int f = starts[k];
            const double t = startT[k];
            pushFace(f, t);
            if (t <= 1.0 + mExtent)
                for (int g = findNextFace(f); g != -1;)
                    g = findNextFace(g);
            updateResult();
        }
    }
    mTetrahedronMarks.clear();
    mFaceMarks.clear();
    return count;
}

int TriangulationPicker::findNextFace(int a)
{
    VESK_CHECK(!mPartial.empty(), -1, "TriangulationPicker::findNextFace - Invalid index.");
    mCandidates.clear();
    const Face& face = mTriangulation.getFace(a);
    for (int s = 0; s < face.getSideInfoCount(); ++s) {
        const std::int32_t t = face.getTetrahedronIdx(s);
        if (!mTetrahedronMarks.insert(t))
            continue;
        for (std::int32_t g : mTetrahedraToFaces[std::size_t(t)])
            if (mFaceMarks.insert(g))
                mCandidates.push_back(g);
    }
    for (std::int32_t g : mCandidates) {
        const double t = intersectFace(g);
        if (t > 0.0) {
            pushFace(g, t);
            return t > 1.0 + mExtent ? -1 : g;
        }
    }
    return -1;
}

void TriangulationPicker::pushFace(int f, double t)
{
    const Face& face = mTriangulation.getFace(f);
    for (int s = 0; s < face.getSideInfoCount(); ++s)
        if (mTetrahedronMarks.contains(face.getTetrahedronIdx(s))) {
            mPartial.push_back(Crossing{f, s, t, 1.0});
            return;
        }
    VESK_FAIL("TriangulationPicker::pushFace - Invalid face.");
}

void TriangulationPicker::updateResult()
{
    VESK_CHECK(!mPartial.empty(), , "TriangulationPicker::updateResult - Invalid partial result.");
    Eigen::Vector3d direction = mNormals.col(mPartial.front().face);
    if (mPartial.front().side == 1)
        direction = -direction;
    const auto nonDecreasing = [this] {
        for (std::size_t k = 1; k < mPartial.size(); ++k)
            mPartial[k].t = std::max(mPartial[k].t, mPartial[k - 1].t);
    };
    if (direction.dot(mO - mP) > 0.0) {
        // The walk went towards the camera.
        for (Crossing& c : mPartial)
            c.side = 1 - c.side;
        std::reverse(mPartial.begin(), mPartial.end());
        nonDecreasing();
        for (Crossing& c : mPartial)
            c.t = std::min(c.t, 1.0 - mEpsilon);
        mResult.insert(mResult.begin(), mPartial.begin(), mPartial.end());
    } else {
        nonDecreasing();
        for (Crossing& c : mPartial)
            c.t = std::max(c.t, 1.0 + mEpsilon);
        mResult.insert(mResult.end(), mPartial.begin(), mPartial.end());
    }
    mPartial.clear();
}

} // namespace VeskQuillon

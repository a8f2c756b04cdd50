/*
 * Walks a mesh by replacing one element of the vertex, face and edge triple at a time.
 * nextBoundary chains the flips, turning about the vertex until it meets a boundary edge. Each
 * flip ends in check, which logs a broken position but does not undo it.
 */
#include "VeskCore/Math/OpenMeshPos.h"

#include "VeskCore/Logger.h"

namespace VeskCore {

OpenMeshPos::OpenMeshPos(Mesh::VertexHandle vertex, Mesh::FaceHandle face, Mesh::EdgeHandle edge, Mesh* mesh)
    : mVertex(vertex), mFace(face), mEdge(edge), mMesh(mesh)
{
    check();
}

bool OpenMeshPos::isValid() const
{
    // These tests come first because the lookups below dereference the mesh and index it by the
    // edge.
    if (!mMesh || !mVertex.is_valid() || !mFace.is_valid() || !mEdge.is_valid())
        return false;
    const Mesh::HalfedgeHandle h0 = mMesh->halfedge_handle(mEdge, 0), h1 = mMesh->halfedge_handle(mEdge, 1);
    const bool endsEdge = mMesh->to_vertex_handle(h0) == mVertex || mMesh->to_vertex_handle(h1) == mVertex;
    const bool bordersEdge = mMesh->face_handle(h0) == mFace || mMesh->face_handle(h1) == mFace;
    return endsEdge && bordersEdge;
}

void OpenMeshPos::check() const
{
    if (!isValid())
        logLine("OpenMeshPos: Check failed!");
}

Mesh::VertexHandle OpenMeshPos::otherVertex() const
{
    const Mesh::HalfedgeHandle h = mMesh->halfedge_handle(mEdge, 0);
    const Mesh::VertexHandle to = mMesh->to_vertex_handle(h);
    return to == mVertex ? mMesh->from_vertex_handle(h) : to;
}

void OpenMeshPos::flipVertex()
{
    mVertex = otherVertex();
    check();
}

void OpenMeshPos::flipEdge()
{
    if (mFace.is_valid()) {
        for (auto h : mMesh->fh_range(mFace)) {
            const Mesh::EdgeHandle e = mMesh->edge_handle(h);
            // Two edges of a triangle meet at the vertex, so excluding the current one leaves a
            // single match.
            if (e != mEdge && (mMesh->to_vertex_handle(h) == mVertex || mMesh->from_vertex_handle(h) == mVertex)) {
                mEdge = e;
                break;
            }
        }
    }
    check();
}

void OpenMeshPos::flipFace()
{
    const Mesh::HalfedgeHandle h0 = mMesh->halfedge_handle(mEdge, 0), h1 = mMesh->halfedge_handle(mEdge, 1);
    const Mesh::FaceHandle f0 = mMesh->face_handle(h0), f1 = mMesh->face_handle(h1);
    // On a boundary edge one side has no face; the validity test below then keeps the current one.
    const Mesh::FaceHandle other = f0 == mFace ? f1 : f0;
    if (other.is_valid())
        mFace = other;
    check();
}

bool OpenMeshPos::isBoundary() const
{
    return mMesh->is_boundary(mEdge);
}

void OpenMeshPos::nextBoundary()
{
    // Around a vertex that no boundary edge touches the walk would not end;
    // it gives up after going round once.
    std::size_t steps = 0;
    // A valence of 6 gives a limit of 14; the fifteenth step returns without flipping the vertex.
    const std::size_t limit = 2 * mMesh->valence(mVertex) + 2;
    // The move precedes the test, since a walk starting on a boundary edge would otherwise stop at
    // once.
    do {
        flipEdge();
        flipFace();
        if (++steps > limit) {
            logLine("OpenMeshPos: Check failed!");
            return;
        }
    } while (!isBoundary());
    flipVertex();
}

} // namespace VeskCore

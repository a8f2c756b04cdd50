#pragma once
// A position on a triangle mesh for walking boundary loops: a vertex, a face
// and an edge, the vertex being an end of the edge and the face lying on one
// side of it. Internal to the hole filler (includes the mesh).
#include "VeskCore/DataTypes/Mesh.h"

namespace VeskCore {

class OpenMeshPos {
public:
    OpenMeshPos() = default;
    OpenMeshPos(Mesh::VertexHandle vertex, Mesh::FaceHandle face, Mesh::EdgeHandle edge, Mesh* mesh);

    // The handles are valid, the vertex ends the edge and the face borders
    // it.
    bool isValid() const;

    // The vertex becomes the other end of the edge.
    void flipVertex();
    Mesh::VertexHandle otherVertex() const;
    // The face's other edge at the vertex.
    void flipEdge();
    // The face on the other side of the edge (unchanged on a boundary edge).
    void flipFace();
    bool isBoundary() const;
    // Around the vertex to the next boundary edge, then to its far end:
    // from a boundary edge, the next edge of the same boundary loop.
    void nextBoundary();

    Mesh::VertexHandle vertex() const { return mVertex; }
    Mesh::FaceHandle face() const { return mFace; }
    Mesh::EdgeHandle edge() const { return mEdge; }

    bool operator==(const OpenMeshPos& o) const
    {
        return mVertex == o.mVertex && mFace == o.mFace && mEdge == o.mEdge && mMesh == o.mMesh;
    }
    bool operator!=(const OpenMeshPos& o) const { return !(*this == o); }

private:
    // Logs "OpenMeshPos: Check failed!" when the position is not valid.
    void check() const;

    Mesh::VertexHandle mVertex;
    Mesh::FaceHandle mFace;
    Mesh::EdgeHandle mEdge;
    Mesh* mMesh = nullptr;
};

} // namespace VeskCore

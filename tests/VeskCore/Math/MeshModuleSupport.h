#pragma once
// Between the test shapes and the core mesh.
#include "VeskCore/DataTypes/Mesh.h"
#include "support/MeshShapes.h"

namespace VeskTest {

inline VeskCore::Mesh meshOf(const Shape& s)
{
    return VeskCore::Mesh(s.vertices, s.triangles);
}

// The mesh's vertices and faces as they are now (deleted elements collected).
inline Shape shapeOf(VeskCore::Mesh& mesh)
{
    mesh.garbage_collection(true, true, true);
    return Shape{VeskCore::meshVertices(mesh), VeskCore::meshTriangles(mesh)};
}

} // namespace VeskTest

#pragma once
// The hole filler's state and steps, shared by the filler and its ears.
// Internal (includes the mesh).
#include <vector>

#include "VeskCore/Math/MeshHoleFillerEx.h"
#include "VeskCore/Math/OpenMeshPos.h"

namespace VeskCore {

struct MeshHoleFillerEx::Impl {
    struct HoleInfo {
        OpenMeshPos start;
        int size;
    };
    struct Record {
        Mesh::VertexHandle p, q, r;
        Mesh::FaceHandle face;
    };

    explicit Impl(Mesh& m);

    void updateNormals() { mesh.update_normals(); }
    void removeComplexBoundaryVertices();
    void listHoles();
    Eigen::Matrix<std::uint32_t, Eigen::Dynamic, 1> boundary(int index) const;
    IndexMatrix fill(int index, bool avoidSelfIntersections);
    // Adds P, Q, R in whichever orientation fits the faces already there;
    // false when neither does or OpenMesh refuses the face.
    bool addFace(Mesh::VertexHandle p, Mesh::VertexHandle q, Mesh::VertexHandle r);
    Mesh::FaceHandle lastFace() const { return filled ? records[filled - 1].face : Mesh::FaceHandle(); }

    Mesh& mesh;
    std::vector<HoleInfo> holes;
    // The loop being filled: one record per triangle made so far.
    std::vector<Record> records;
    std::size_t filled = 0;
    bool triangleLoop = false;
};

} // namespace VeskCore

#pragma once
// The program's triangle mesh: OpenMesh's triangle mesh on an array kernel,
// with status attributes on vertices, edges and faces. The mesh modules
// (hole filling, fitting, densifier, decimator, remesher, smoothing filters,
// z-buffer) work on it in place and exchange per-element data through
// OpenMesh properties under fixed names. See DataTypes/README.md.
//
// This header is the only one that brings in OpenMesh; the module headers
// forward-declare the mesh. The mesh kernel is instantiated once, in
// Mesh.cpp.
#include <cstdint>
#include <type_traits>

#include <Eigen/Core>
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>

namespace VeskCore {

struct Traits : public OpenMesh::DefaultTraits {
    typedef OpenMesh::Vec3f Point;
    typedef OpenMesh::Vec3f Normal;
    VertexAttributes(OpenMesh::Attributes::Status);
    EdgeAttributes(OpenMesh::Attributes::Status);
    FaceAttributes(OpenMesh::Attributes::Status);
    HalfedgeAttributes(OpenMesh::Attributes::PrevHalfedge);
};

using MeshGenerator = OpenMesh::TriMesh_ArrayKernel_GeneratorT<Traits>;

} // namespace VeskCore

// Property types the kernel and the modules use, also instantiated once.
extern template class OpenMesh::PropertyT<OpenMesh::Vec3f>;
extern template class OpenMesh::PropertyT<OpenMesh::Vec2f>;
extern template class OpenMesh::PropertyT<OpenMesh::Vec3uc>;
extern template class OpenMesh::PropertyT<float>;
extern template class OpenMesh::PropertyT<int>;
extern template class OpenMesh::PropertyT<unsigned int>;
extern template class OpenMesh::AttribKernelT<VeskCore::MeshGenerator::MeshItems, OpenMesh::TriConnectivity>;
extern template class OpenMesh::PolyMeshT<VeskCore::MeshGenerator::AttribKernel>;
extern template class OpenMesh::TriMeshT<VeskCore::MeshGenerator::AttribKernel>;

namespace VeskCore {

class Mesh : public OpenMesh::TriMesh_ArrayKernelT<Traits> {
public:
    using IndexMatrix = Eigen::Matrix<std::uint32_t, Eigen::Dynamic, Eigen::Dynamic>;

    // An empty mesh with the standard properties.
    Mesh();

    // Vertex i is column i of `vertices` (3 x N; any other row count gives
    // an empty mesh). `triangles` is 3 x T, one triangle per column, or one
    // column of 3T entries (3T rows, T > 1), triangle j at 3j, 3j+1, 3j+2;
    // any other shape gives a point-only mesh. Triangles OpenMesh refuses
    // (complex vertex or edge), triangles with a corner index not below N
    // and triangles with a repeated corner are left out, so face k is not
    // always input triangle k: read the triangles back from the mesh.
    Mesh(const Eigen::MatrixXf& vertices, const IndexMatrix& triangles);

    // The same for any integer index matrix (negative indices are out of
    // range).
    template <class Derived,
              class = std::enable_if_t<std::is_integral<typename Derived::Scalar>::value &&
                                       !std::is_same<Derived, IndexMatrix>::value>>
    Mesh(const Eigen::MatrixXf& vertices, const Eigen::MatrixBase<Derived>& triangles)
        : Mesh(vertices, toIndices(triangles))
    {
    }

    Mesh(const Mesh&) = default;
    Mesh& operator=(const Mesh&) = default;
    ~Mesh() override;

private:
    template <class Derived>
    static IndexMatrix toIndices(const Eigen::MatrixBase<Derived>& triangles)
    {
        IndexMatrix out(triangles.rows(), triangles.cols());
        for (Eigen::Index c = 0; c < triangles.cols(); ++c)
            for (Eigen::Index r = 0; r < triangles.rows(); ++r) {
                const auto v = triangles(r, c);
                // Negative values wrap to large ones; everything outside
                // 0 .. 2^32 - 2 maps past any vertex count.
                const bool inRange = static_cast<unsigned long long>(v) < 0xFFFFFFFFull;
                out(r, c) = inRange ? static_cast<std::uint32_t>(v) : 0xFFFFFFFFu;
            }
        return out;
    }
};

// Requests face and vertex normals where the mesh lacks them; says which
// were requested here (a caller that wants to release them again).
struct RequestedNormals {
    bool faces;
    bool vertices;
};
RequestedNormals requestMissingNormals(Mesh& mesh);

// The mesh read back into matrices, as every caller reads it: vertex i is
// column i; triangles face by face in index order, the corners being the
// to-vertices of the face's stored halfedge, the next one and the one after.
// Deleted elements must have been collected.
Eigen::MatrixXf meshVertices(const Mesh& mesh);
// 3 x F, one triangle per column.
Mesh::IndexMatrix meshTriangles(const Mesh& mesh);

} // namespace VeskCore

// OpenMesh's property containers trip a false positive of g++ 12 when
// they are instantiated.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "VeskCore/DataTypes/Mesh.h"

#include <vector>

// The one instantiation of the mesh kernel and its common property types.
template class OpenMesh::PropertyT<OpenMesh::Vec3f>;
// The list matches the extern template declarations in Mesh.h one for one. A type declared there
// but missing here can leave its members undefined at link time.
template class OpenMesh::PropertyT<OpenMesh::Vec2f>;
template class OpenMesh::PropertyT<OpenMesh::Vec3uc>;
template class OpenMesh::PropertyT<float>;
template class OpenMesh::PropertyT<int>;
template class OpenMesh::PropertyT<unsigned int>;
template class OpenMesh::AttribKernelT<VeskCore::MeshGenerator::MeshItems, OpenMesh::TriConnectivity>;
template class OpenMesh::PolyMeshT<VeskCore::MeshGenerator::AttribKernel>;
template class OpenMesh::TriMeshT<VeskCore::MeshGenerator::AttribKernel>;

namespace VeskCore {

Mesh::Mesh() = default;

Mesh::~Mesh() = default;

Mesh::Mesh(const Eigen::MatrixXf& vertices, const IndexMatrix& triangles)
{
    if (vertices.rows() != 3)
        return;
    const std::uint32_t n = static_cast<std::uint32_t>(vertices.cols());
    std::vector<VertexHandle> handles;
    handles.reserve(n);
    // Room for vertices, edges and faces. A closed triangle mesh has about three edges and two
    // faces per vertex, so 1000 vertices reserve 3000 and 2000; a mesh that needs more still
    // grows.
    reserve(n, 3 * static_cast<std::size_t>(n), 2 * static_cast<std::size_t>(n));
    for (std::uint32_t i = 0; i < n; ++i)
        handles.push_back(add_vertex(Point(vertices(0, i), vertices(1, i), vertices(2, i))));

    const auto addTriangle = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        // Out-of-range corners would address no vertex, repeated corners
        // would corrupt the connectivity: neither is a triangle.
        if (a >= n || b >= n || c >= n || a == b || b == c || a == c)
            return;
        // The returned handle is not needed: a refused face takes no index, and the next accepted
        // one follows without a gap.
        add_face(handles[a], handles[b], handles[c]);
    };
    const Eigen::Index rows = triangles.rows();
    // Tested first, so a 3 x 1 matrix is taken as one triangle in one column; the flat layout
    // would read it the same way.
    if (rows == 3) {
        const std::uint32_t t = static_cast<std::uint32_t>(triangles.cols());
        for (std::uint32_t j = 0; j < t; ++j)
            addTriangle(triangles(0, j), triangles(1, j), triangles(2, j));
    } else if (rows > 0 && rows % 3 == 0 && triangles.cols() > 0) {
        const std::uint32_t t = static_cast<std::uint32_t>(rows / 3);
        for (std::uint32_t j = 0; j < t; ++j)
            addTriangle(triangles(3 * j, 0), triangles(3 * j + 1, 0), triangles(3 * j + 2, 0));
    }
}

RequestedNormals requestMissingNormals(Mesh& mesh)
{
    // Both answers are taken before the requests, which would make them true. OpenMesh counts
    // requests, so a caller should release just those flagged here. A request provides storage and
    // does not compute the normals.
    const RequestedNormals requested{!mesh.has_face_normals(), !mesh.has_vertex_normals()};
    if (requested.faces)
        mesh.request_face_normals();
    if (requested.vertices)
        mesh.request_vertex_normals();
    return requested;
}

Eigen::MatrixXf meshVertices(const Mesh& mesh)
{
    Eigen::MatrixXf out(3, static_cast<Eigen::Index>(mesh.n_vertices()));
    // n_vertices also counts vertices merely marked as deleted; one not yet collected would appear
    // as an ordinary column, since its status is not looked at.
    for (std::size_t i = 0; i < mesh.n_vertices(); ++i) {
        const Mesh::Point& p = mesh.point(Mesh::VertexHandle(static_cast<int>(i)));
        out.col(static_cast<Eigen::Index>(i)) << p[0], p[1], p[2];
    }
    return out;
}

Mesh::IndexMatrix meshTriangles(const Mesh& mesh)
{
    Mesh::IndexMatrix out(3, static_cast<Eigen::Index>(mesh.n_faces()));
    for (std::size_t f = 0; f < mesh.n_faces(); ++f) {
        Mesh::HalfedgeHandle h = mesh.halfedge_handle(Mesh::FaceHandle(static_cast<int>(f)));
        // Three steps go once round a triangle in its winding order, so the orientation is kept.
        // Which corner lands in row 0 depends on the halfedge stored for the face.
        for (int k = 0; k < 3; ++k) {
            out(k, static_cast<Eigen::Index>(f)) = static_cast<std::uint32_t>(mesh.to_vertex_handle(h).idx());
            h = mesh.next_halfedge_handle(h);
        }
    }
    return out;
}

} // namespace VeskCore

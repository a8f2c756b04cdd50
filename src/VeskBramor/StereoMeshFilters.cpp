// The dense mesh on a working mesh of the mesh core: normalised float
// coordinates there and back, smoothing and isotropic remeshing with the
// attributes carried over.
#include "VeskBramor/StereoMesh.h"

#include "VeskCore/DataTypes/Mesh.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Math/MeshBilateralFilter.h"
#include "VeskCore/Math/MeshIsotropicRemesher.h"
#include "VeskCore/Math/MeshLaplacianFilter.h"
#include "VeskCore/Math/MeshParts.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace VeskBramor {

namespace {

// The working mesh's float coordinates (v - centre) * scale: about the
// mean, at unit root-mean-square radius.
Eigen::MatrixXf workingPositions(const StereoMesh::Matrix3Xd& vertices, Eigen::Vector3d& centre, double& scale)
{
    const Eigen::Index n = vertices.cols();
    centre = n > 0 ? Eigen::Vector3d(vertices.rowwise().sum() / static_cast<double>(n)) : Eigen::Vector3d::Zero();
    double sum = 0;
    for (Eigen::Index i = 0; i < n; ++i)
        sum += (vertices.col(i) - centre).squaredNorm();
    // An empty mesh, or one whose vertices all coincide, gets scale 1, because the way back
    // divides by it. Vertices at x = 0 and x = 10 give centre 5, a mean square of 25 and scale
    // 0.2, so they become -1 and 1.
    scale = n > 0 && sum > 0 ? 1.0 / std::sqrt(sum / static_cast<double>(n)) : 1.0;
    // The centre is subtracted in double before the cast. Large coordinates cast to float first
    // would lose the fine detail.
    return ((vertices.colwise() - centre) * scale).cast<float>();
}

} // namespace

// Hands out centre and scale along with the mesh. The same pair has to be given to
// fromWorkingMesh(), or the vertices end up elsewhere.
void StereoMesh::toWorkingMesh(VeskCore::Mesh& mesh, Eigen::Vector3d& centre, double& scale) const
{
    const Eigen::MatrixXf positions = workingPositions(mVertices, centre, scale);
    const Eigen::Index f = mTriangles.size() / 3;
    VeskCore::Mesh::IndexMatrix faces(3, f);
    for (Eigen::Index k = 0; k < f; ++k)
        for (int j = 0; j < 3; ++j)
            faces(j, k) = mTriangles(3 * k + j);
    mesh = VeskCore::Mesh(positions, faces);
}

// Applies the inverse, v = p / scale + centre, and replaces vertices and triangles only. Normals,
// colours and groups still belong to the old vertices until transferAttributes() has run.
void StereoMesh::fromWorkingMesh(const VeskCore::Mesh& mesh, double scale, const Eigen::Vector3d& centre)
{
    const Eigen::MatrixXf p = VeskCore::meshVertices(mesh);
    mVertices = (p.cast<double>() / scale).colwise() + centre;
    const VeskCore::Mesh::IndexMatrix faces = VeskCore::meshTriangles(mesh);
    // The matrix is stored column by column, so its raw data already lists the three corners of
    // each triangle in turn.
    mTriangles = Eigen::Map<const IndexVector>(faces.data(), faces.size());
}

namespace {

// The working mesh holds the triangles as they were, each maybe starting at
// another corner.
bool holdsTriangles(const VeskCore::Mesh& mesh, Eigen::Index vertexCount, const StereoMesh::IndexVector& triangles)
{
    if (static_cast<Eigen::Index>(mesh.n_vertices()) != vertexCount)
        return false;
    const VeskCore::Mesh::IndexMatrix faces = VeskCore::meshTriangles(mesh);
    if (faces.size() != triangles.size())
        return false;
    for (Eigen::Index k = 0; k < faces.cols(); ++k) {
        const std::uint32_t* a = triangles.data() + 3 * k;
        const std::uint32_t* b = faces.data() + 3 * k;
        // r is the position in a of b's first corner, and the others must follow in the same
        // cyclic order. For a = (4, 7, 9), b = (7, 9, 4) gives r = 1 and matches, while (4, 9, 7)
        // is the reversed face and fails.
        const int r = b[0] == a[0] ? 0 : b[0] == a[1] ? 1 : b[0] == a[2] ? 2 : -1;
        if (r < 0 || b[1] != a[(r + 1) % 3] || b[2] != a[(r + 2) % 3])
            return false;
    }
    return true;
}

} // namespace

// Runs change on a working copy of the mesh and brings the result back in one of two ways,
// depending on whether the triangles survived. Callers need not know whether their operation
// changes the connectivity.
void StereoMesh::changeWorkingMesh(const std::function<void(VeskCore::Mesh&)>& change)
{
    VeskCore::Mesh mesh;
    Eigen::Vector3d c;
    double s = 1.0;
    toWorkingMesh(mesh, c, s);
    change(mesh);
    // With the same triangles, vertex i is still vertex i, so attributes stay valid by index and
    // mTriangles keeps its corner order. This avoids the nearest-vertex search.
    if (holdsTriangles(mesh, mVertices.cols(), mTriangles)) {
        mVertices = (VeskCore::meshVertices(mesh).cast<double>() / s).colwise() + c;
        keepAttributesInPlace();
        return;
    }
    // The copy has to be made before fromWorkingMesh() overwrites the vertices, since
    // transferAttributes() searches the old positions.
    const VeskCore::Pointer0<StereoMesh> before(new StereoMesh(*this));
    fromWorkingMesh(mesh, s, c);
    transferAttributes(before);
}

// The order matters: visibility is refreshed first, and normals and colours follow from the
// updated state. Without visibility, colours are skipped even when asked for, and normals are
// computed only if normalsWithoutVisibility is set.
void StereoMesh::recomputeAttributes(bool visibility, bool colours, bool normalsWithoutVisibility)
{
    const bool update = visibility && hasVisibility();
    if (update) {
        VeskCore::logLine("Computing Visibility");
        updateVisibility(1000000);
    }
    if (update || normalsWithoutVisibility) {
        VeskCore::logLine("Computing normals");
        computeNormals();
    }
    if (colours && hasVisibility()) {
        VeskCore::logLine("Computing colors");
        computeColors();
    }
}

void StereoMesh::filterBilateral(std::int32_t iterations, std::int32_t normalIterations,
                                 std::int32_t vertexIterations, std::int32_t normalMode, float sigma, bool recompute)
{
    changeWorkingMesh([&](VeskCore::Mesh& mesh) {
        MeshBilateralFilter(mesh).apply(iterations, normalIterations, vertexIterations, normalMode, sigma);
    });
    // The vertices have moved, so normals are recomputed in any case. The recompute flag decides
    // only about visibility and colours.
    recomputeAttributes(recompute, recompute, true);
}

void StereoMesh::filterLaplacian(std::int32_t iterations, bool recompute)
{
    Eigen::Vector3d c;
    double s = 1.0;
    Eigen::MatrixXf positions = workingPositions(mVertices, c, s);
    // Tries the filter directly on the triangle array first. mVertices is written only on success,
    // so the fallback through the working mesh starts from unchanged vertices.
    if (MeshLaplacianFilter::applyToTriangles(positions, mTriangles.data(),
                                              static_cast<std::size_t>(mTriangles.size() / 3), iterations, 180.0f)) {
        mVertices = (positions.cast<double>() / s).colwise() + c;
        keepAttributesInPlace();
    } else {
        changeWorkingMesh([&](VeskCore::Mesh& mesh) { MeshLaplacianFilter(mesh).apply(iterations, 180.0f); });
    }
    recomputeAttributes(recompute, recompute, true);
}

void StereoMesh::remesh(double factor, std::int32_t iterations, bool recomputeVisibility, bool recomputeColorsFlag)
{
    // Keeps the factor within 0.01 to 100, so 0 becomes 0.01 and 500 becomes 100.
    factor = std::min(100.0, std::max(0.01, factor));
    changeWorkingMesh([&](VeskCore::Mesh& mesh) {
        OpenMesh::FPropHandleT<float> size;
        if (!mesh.get_property_handle(size, "reprojection_size"))
            mesh.add_property(size, "reprojection_size");
        // Each face's area in units of the mean face area of its connected
        // part, towards a target of `factor`: a part keeps its own
        // resolution. One mean over parts of very different resolution (a
        // coarse ground under finely meshed objects) would make the target
        // larger than the small parts themselves and collapse them.
        const std::vector<int> part = VeskCore::meshParts(mesh);
        // Sums are indexed by part label. Each part has at least one vertex, so the vertex count
        // leaves room for all of them.
        std::vector<double> total(mesh.n_vertices(), 0.0);
        std::vector<std::size_t> count(mesh.n_vertices(), 0);
        std::vector<float> areas(mesh.n_faces(), 0.0f);
        for (const auto f : mesh.faces()) {
            const auto h = mesh.halfedge_handle(f);
            // Both edge vectors start at the vertex h points to: the next halfedge leaves it, and
            // the opposite of h runs back from it. Half their cross product's length is the face
            // area.
            const auto e1 = mesh.calc_edge_vector(mesh.next_halfedge_handle(h));
            const auto e2 = mesh.calc_edge_vector(mesh.opposite_halfedge_handle(h));
            const float area = 0.5f * OpenMesh::cross(e1, e2).norm();
            areas[static_cast<std::size_t>(f.idx())] = area;
            // The corners of a face are connected, so the label of any one of them is the label of
            // the face.
            const auto r = static_cast<std::size_t>(part[static_cast<std::size_t>(mesh.to_vertex_handle(h).idx())]);
            total[r] += area;
            ++count[r];
        }
        // A second pass is needed because the means are known only after all faces have been
        // summed. The count is at least 1 here, as the face itself was counted. Faces of area 1
        // and 3 in one part have mean 2 and get sizes 0.5 and 1.5, and a part of zero area keeps
        // the plain area.
        for (const auto f : mesh.faces()) {
            const auto v = static_cast<std::size_t>(mesh.to_vertex_handle(mesh.halfedge_handle(f)).idx());
            const auto r = static_cast<std::size_t>(part[v]);
            const double mean = total[r] / static_cast<double>(count[r]);
            const float area = areas[static_cast<std::size_t>(f.idx())];
            mesh.property(size, f) = mean > 0.0 ? static_cast<float>(area / mean) : area;
        }
        MeshIsotropicRemesher(mesh, false)
            .remesh(static_cast<float>(factor), iterations, 2147483647, 20, 0.0f, 0.0f, true);
    });
    // Unlike the filters, this does not force new normals: unless visibility is updated, the
    // normals brought over by changeWorkingMesh() stay.
    recomputeAttributes(recomputeVisibility, recomputeColorsFlag, false);
}

} // namespace VeskBramor

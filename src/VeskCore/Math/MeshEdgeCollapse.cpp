/*
 * Measures how sharply the surface turns at a vertex and finds the shortest edge whose collapse is
 * allowed. sortedCandidates reads the angles that computeNormalDeviation stored, so that one must
 * run first. shortestLegalCollapse sorts the edges leaving a vertex and asks isCollapseLegal about
 * them in turn. The legality test moves a point of the mesh and puts it back, so no other thread
 * may use the mesh meanwhile.
 */
#include "VeskCore/Math/MeshEdgeCollapse.h"

#include "VeskCore/RandomDraws.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace VeskCore {
namespace MeshEdgeCollapse {

// The qualified name matters: a plain drawBelow would find this function itself and recurse
// without end.
std::uint32_t drawBelow(std::mt19937& generator, std::uint32_t m) { return VeskCore::drawBelow(generator, m); }

void shuffle(std::vector<std::uint32_t>& list, std::mt19937& generator) { VeskCore::shuffle(list, generator); }

void computeNormalDeviation(Mesh& mesh, OpenMesh::VPropHandleT<float> angle)
{
    // acos falls monotonically, so the largest angle is that of the
    // smallest dot product; products that round outside [-1, 1] would give
    // NaN and are left out.
    for (auto v : mesh.vertices()) {
        const Mesh::Normal& n = mesh.normal(v);
        // 2 lies above every cosine, so it still stands after the loop when no neighbour gave a
        // usable product, and the angle becomes 0.
        float smallest = 2.0f;
        for (auto u : mesh.vv_range(v)) {
            const float d = n | mesh.normal(u);
            if (d >= -1.0f && d <= 1.0f && d < smallest)
                smallest = d;
        }
        mesh.property(angle, v) = smallest <= 1.0f ? std::acos(smallest) : 0.0f;
    }
}

bool isCollapseLegal(Mesh& mesh, Mesh::HalfedgeHandle h, bool checkTilt, float maxDeviation)
{
    if (!mesh.is_collapse_ok(h))
        return false;
    if (!checkTilt)
        return true;
    const Mesh::VertexHandle a = mesh.from_vertex_handle(h), b = mesh.to_vertex_handle(h);
    thread_local std::vector<Mesh::FaceHandle> faces;
    faces.clear();
    for (auto f : mesh.vf_range(a))
        faces.push_back(f);
    for (auto f : mesh.vf_range(b))
        faces.push_back(f);
    const Mesh::Point original = mesh.point(a);
    thread_local std::vector<Mesh::Normal> moved;
    moved.clear();
    // With a moved onto b, the faces that hold both ends lose their area; the length test below
    // skips them.
    mesh.set_point(a, mesh.point(b));
    for (auto f : faces)
        moved.push_back(mesh.calc_face_normal(f));
    // Put back before the comparison, which needs the old normals and may return early.
    mesh.set_point(a, original);
    for (std::size_t i = 0; i < faces.size(); ++i) {
        if (!(moved[i].sqrnorm() >= kVanishedSqrNorm))
            continue;
        // A product just above 1 gives NaN, the comparison is false and the face counts as
        // untilted. With a limit of 0.5, a product of 0.8 (about 0.64 rad) refuses the collapse,
        // 0.9 (about 0.45 rad) does not.
        if (std::acos(mesh.calc_face_normal(faces[i]) | moved[i]) > maxDeviation)
            return false;
    }
    return true;
}

Mesh::HalfedgeHandle shortestLegalCollapse(Mesh& mesh, Mesh::VertexHandle v, bool checkTilt, float maxDeviation)
{
    const Mesh::HalfedgeHandle start = mesh.halfedge_handle(v);
    if (!start.is_valid())
        return Mesh::HalfedgeHandle();
    // The outgoing halfedges in walking order, then tested from the
    // shortest up: the first legal one is the shortest legal edge, the
    // earliest in the walk among equally long ones.
    thread_local std::vector<std::pair<float, Mesh::HalfedgeHandle>> order;
    order.clear();
    Mesh::HalfedgeHandle h = start;
    do {
        order.emplace_back(mesh.calc_edge_length(h), h);
        // The opposite halfedge ends at v, so its successor leaves v again; boundary halfedges are
        // linked too, which carries the walk across a gap.
        h = mesh.next_halfedge_handle(mesh.opposite_halfedge_handle(h));
    } while (h != start);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& item : order)
        if (isCollapseLegal(mesh, item.second, checkTilt, maxDeviation))
            return item.second;
    return Mesh::HalfedgeHandle();
}

std::vector<std::pair<std::uint32_t, float>> sortedCandidates(const Mesh& mesh, OpenMesh::VPropHandleT<bool> candidate,
                                                              OpenMesh::VPropHandleT<float> angle)
{
    std::vector<std::pair<std::uint32_t, float>> out;
    for (auto v : mesh.vertices())
        if (mesh.property(candidate, v))
            out.emplace_back(static_cast<std::uint32_t>(v.idx()), mesh.property(angle, v));
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.second < b.second || (a.second == b.second && a.first < b.first);
    });
    return out;
}

} // namespace MeshEdgeCollapse
} // namespace VeskCore

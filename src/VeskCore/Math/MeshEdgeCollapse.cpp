#include "VeskCore/Math/MeshEdgeCollapse.h"

#include "VeskCore/RandomDraws.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace VeskCore {
namespace MeshEdgeCollapse {

std::uint32_t drawBelow(std::mt19937& generator, std::uint32_t m) { return VeskCore::drawBelow(generator, m); }

void shuffle(std::vector<std::uint32_t>& list, std::mt19937& generator) { VeskCore::shuffle(list, generator); }

void computeNormalDeviation(Mesh& mesh, OpenMesh::VPropHandleT<float> angle)
{
    for (auto v : mesh.vertices()) {
        float largest = 0.0f;
        const Mesh::Normal& n = mesh.normal(v);
        for (auto u : mesh.vv_range(v))
            largest = std::max(largest, std::acos(n | mesh.normal(u)));
        mesh.property(angle, v) = largest;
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
    mesh.set_point(a, mesh.point(b));
    for (auto f : faces)
        moved.push_back(mesh.calc_face_normal(f));
    mesh.set_point(a, original);
    for (std::size_t i = 0; i < faces.size(); ++i) {
        if (!(moved[i].sqrnorm() >= kVanishedSqrNorm))
            continue;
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
    Mesh::HalfedgeHandle best;
    float bestLength = 0.0f;
    Mesh::HalfedgeHandle h = start;
    do {
        if (isCollapseLegal(mesh, h, checkTilt, maxDeviation)) {
            const float length = mesh.calc_edge_length(h);
            if (!best.is_valid() || length < bestLength) {
                best = h;
                bestLength = length;
            }
        }
        h = mesh.next_halfedge_handle(mesh.opposite_halfedge_handle(h));
    } while (h != start);
    return best;
}

} // namespace MeshEdgeCollapse
} // namespace VeskCore

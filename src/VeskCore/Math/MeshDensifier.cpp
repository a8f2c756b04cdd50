#include "VeskCore/Math/MeshDensifier.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "VeskCore/DataTypes/Mesh.h"

namespace VeskCore {

namespace {

// One densification run: the working face maxima, the optional label
// property and the split rule.
class Splitter {
public:
    explicit Splitter(Mesh& mesh) : mMesh(mesh)
    {
        for (auto it = mesh.vprops_begin(); it != mesh.vprops_end(); ++it)
            if (*it && (*it)->name() == "visibility_label")
                mLabel = *it;
        mesh.add_property(mMaxEdge, "max_edge_length");
    }
    ~Splitter() { mMesh.remove_property(mMaxEdge); }

    // The mesh holds no deleted elements (garbage collected before the
    // run; splits only add), so faces and edges are visited by index, the
    // faces and edges each on their own, in parallel.
    void computeFaceMaxima()
    {
        const long faces = static_cast<long>(mMesh.n_faces());
#pragma omp parallel for schedule(static) if (faces > 20000)
        for (long i = 0; i < faces; ++i) {
            const Mesh::FaceHandle f(static_cast<int>(i));
            float longest = 0.0f;
            for (auto h : mMesh.fh_range(f))
                longest = std::max(longest, mMesh.calc_edge_length(h));
            mMesh.property(mMaxEdge, f) = longest;
        }
    }

    // Edges at least `minLength` long that are a longest edge of each face
    // they border, in edge index order, with their lengths.
    std::vector<std::pair<Mesh::EdgeHandle, float>> candidates(float minLength) const
    {
        const long edges = static_cast<long>(mMesh.n_edges());
        std::vector<float> lengths(static_cast<std::size_t>(edges), -1.0f); // -1: not a candidate
#pragma omp parallel for schedule(static) if (edges > 20000)
        for (long i = 0; i < edges; ++i) {
            const Mesh::EdgeHandle e(static_cast<int>(i));
            const float length = mMesh.calc_edge_length(e);
            if (!(length >= minLength))
                continue;
            float m = 0.0f;
            for (int side = 0; side < 2; ++side) {
                const Mesh::FaceHandle f = mMesh.face_handle(mMesh.halfedge_handle(e, side));
                if (f.is_valid())
                    m = std::max(m, mMesh.property(mMaxEdge, f));
            }
            if (length >= m)
                lengths[static_cast<std::size_t>(i)] = length;
        }
        std::vector<std::pair<Mesh::EdgeHandle, float>> out;
        for (long i = 0; i < edges; ++i)
            if (lengths[static_cast<std::size_t>(i)] >= 0.0f)
                out.emplace_back(Mesh::EdgeHandle(static_cast<int>(i)), lengths[static_cast<std::size_t>(i)]);
        return out;
    }

    void split(Mesh::EdgeHandle e)
    {
        const Mesh::HalfedgeHandle h = mMesh.halfedge_handle(e, 0);
        const Mesh::VertexHandle labelSource = mMesh.to_vertex_handle(h);
        const Mesh::Point mid = (mMesh.point(mMesh.from_vertex_handle(h)) + mMesh.point(labelSource)) * 0.5f;
        const Mesh::VertexHandle v = mMesh.add_vertex(mid);
        mMesh.split_copy(e, v);
        if (mLabel)
            mLabel->copy(static_cast<std::size_t>(labelSource.idx()), static_cast<std::size_t>(v.idx()));
    }

private:
    Mesh& mMesh;
    OpenMesh::FPropHandleT<float> mMaxEdge;
    OpenMesh::BaseProperty* mLabel = nullptr;
};

float longestEdge(const Mesh& mesh)
{
    float longest = 0.0f;
    if (mesh.has_edge_status()) {
        for (auto e : mesh.edges())
            longest = std::max(longest, mesh.calc_edge_length(e));
        return longest;
    }
    // Without a status nothing is deleted: every index is an edge.
    const long edges = static_cast<long>(mesh.n_edges());
#pragma omp parallel for schedule(static) reduction(max : longest) if (edges > 20000)
    for (long i = 0; i < edges; ++i)
        longest = std::max(longest, mesh.calc_edge_length(Mesh::EdgeHandle(static_cast<int>(i))));
    return longest;
}

} // namespace

MeshDensifier::MeshDensifier(Mesh& mesh) : mMesh(&mesh) {}

void MeshDensifier::apply(std::uint32_t targetVertexCount, float factor)
{
    Mesh& mesh = *mMesh;
    mesh.garbage_collection(true, true, true);
    if (mesh.n_vertices() >= targetVertexCount)
        return;
    Splitter splitter(mesh);
    const std::uint32_t quota = static_cast<std::uint32_t>(static_cast<float>(targetVertexCount) * factor);
    while (mesh.n_vertices() < targetVertexCount) {
        splitter.computeFaceMaxima();
        const auto candidates = splitter.candidates(0.0f);
        if (candidates.empty())
            break;
        double sum = 0.0;
        for (const auto& c : candidates)
            sum += c.second;
        const double mean = sum / static_cast<double>(candidates.size());
        std::uint32_t splits = 0;
        for (const auto& c : candidates) {
            if (splits < quota && c.second < 0.95f * mean)
                continue;
            splitter.split(c.first);
            ++splits;
            if (mesh.n_vertices() == targetVertexCount)
                return;
        }
    }
}

void MeshDensifier::applyMaxEdgeLength(float maxEdgeLength, std::uint32_t maxVertexCount)
{
    Mesh& mesh = *mMesh;
    mesh.garbage_collection(true, true, true);
    if (mesh.n_vertices() >= maxVertexCount || !(longestEdge(mesh) > maxEdgeLength))
        return;
    Splitter splitter(mesh);
    do {
        if (mesh.n_vertices() >= maxVertexCount)
            break;
        splitter.computeFaceMaxima();
        const auto candidates = splitter.candidates(maxEdgeLength);
        if (candidates.empty())
            break;
        for (const auto& c : candidates) {
            splitter.split(c.first);
            if (mesh.n_vertices() == maxVertexCount)
                break;
        }
        if (mPassCallback)
            mPassCallback();
    } while (longestEdge(mesh) > maxEdgeLength);
}

} // namespace VeskCore

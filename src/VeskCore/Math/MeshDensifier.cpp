#include "VeskCore/Math/MeshDensifier.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "VeskCore/DataTypes/Mesh.h"

namespace VeskCore {

namespace {

// One densification run: the label property, the split rule and the
// lengths of the edges and the longest edge of each face, kept up to date
// through the splits (a split changes only the edges and faces around its
// new vertex), so a pass does not measure the whole mesh again.
class Splitter {
public:
    // The mesh holds no deleted elements (garbage collected before the
    // run; splits only add), so faces and edges are visited by index.
    explicit Splitter(Mesh& mesh) : mMesh(mesh)
    {
        for (auto it = mesh.vprops_begin(); it != mesh.vprops_end(); ++it)
            if (*it && (*it)->name() == "visibility_label")
                mLabel = *it;
        const long edges = static_cast<long>(mesh.n_edges());
        mLength.resize(static_cast<std::size_t>(edges));
#pragma omp parallel for schedule(static) if (edges > 20000)
        for (long i = 0; i < edges; ++i)
            mLength[static_cast<std::size_t>(i)] = mMesh.calc_edge_length(Mesh::EdgeHandle(static_cast<int>(i)));
        const long faces = static_cast<long>(mesh.n_faces());
        mMaxEdge.resize(static_cast<std::size_t>(faces));
#pragma omp parallel for schedule(static) if (faces > 20000)
        for (long i = 0; i < faces; ++i)
            updateFace(Mesh::FaceHandle(static_cast<int>(i)));
    }

    // The longest edge (0 without edges).
    float longest() const
    {
        const long edges = static_cast<long>(mLength.size());
        float longest = 0.0f;
#pragma omp parallel for schedule(static) reduction(max : longest) if (edges > 20000)
        for (long i = 0; i < edges; ++i)
            longest = std::max(longest, mLength[static_cast<std::size_t>(i)]);
        return longest;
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
            const float length = mLength[static_cast<std::size_t>(i)];
            if (!(length >= minLength))
                continue;
            float m = 0.0f;
            for (int side = 0; side < 2; ++side) {
                const Mesh::FaceHandle f = mMesh.face_handle(mMesh.halfedge_handle(e, side));
                if (f.is_valid())
                    m = std::max(m, mMaxEdge[static_cast<std::size_t>(f.idx())]);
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
        mLength.resize(mMesh.n_edges());
        mMaxEdge.resize(mMesh.n_faces());
        for (const Mesh::HalfedgeHandle out : mMesh.voh_range(v)) {
            const Mesh::EdgeHandle edge = mMesh.edge_handle(out);
            mLength[static_cast<std::size_t>(edge.idx())] = mMesh.calc_edge_length(edge);
        }
        for (const Mesh::FaceHandle f : mMesh.vf_range(v))
            updateFace(f);
    }

private:
    // The face's longest edge from the lengths of its edges (those of its
    // halfedges, the same numbers), in the face's halfedge order.
    void updateFace(Mesh::FaceHandle f)
    {
        float longest = 0.0f;
        for (auto h : mMesh.fh_range(f))
            longest = std::max(longest, mLength[static_cast<std::size_t>(mMesh.edge_handle(h).idx())]);
        mMaxEdge[static_cast<std::size_t>(f.idx())] = longest;
    }

    Mesh& mMesh;
    std::vector<float> mLength;  // per edge
    std::vector<float> mMaxEdge; // per face
    OpenMesh::BaseProperty* mLabel = nullptr;
};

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
    if (mesh.n_vertices() >= maxVertexCount)
        return;
    Splitter splitter(mesh);
    if (!(splitter.longest() > maxEdgeLength))
        return;
    do {
        if (mesh.n_vertices() >= maxVertexCount)
            break;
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
    } while (splitter.longest() > maxEdgeLength);
}

} // namespace VeskCore

/*
 * Three entry points share one pass scheme: mark well-separated flat vertices, try to collapse
 * them in order of ascending angle, then compact the mesh and renew its normals. Run holds the
 * temporary properties and normals for the length of a call and cleans up in its destructor,
 * whichever way the loop ends. The entry points differ in which collapses they accept and when
 * they stop. Vertex indices from a pass are valid just until its endPass, which renumbers the
 * mesh.
 */
#include "VeskCore/Math/MeshDecimator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "VeskCore/Math/MeshEdgeCollapse.h"

namespace VeskCore {

using namespace MeshEdgeCollapse;

namespace {

float toRadians(float degrees)
{
    return static_cast<float>(static_cast<double>(degrees) * M_PI / 180.0);
}

// Starting value for a minimum over face sizes. A vertex without faces keeps it and so fails a
// "less than" test against any finite limit.
constexpr float kNoFace = 3.4028235e38f;

} // namespace

// The working state of one operation: the normals it requested, "angle" and
// "candidate", and the shared pass steps.
class MeshDecimator::Run {
public:
    // Records which normals were requested here, so that the destructor releases those and leaves
    // the caller's own in place. The normals must be current before the first markCandidates.
    Run(Mesh& mesh, std::mt19937& generator) : mMesh(mesh), mGenerator(generator)
    {
        const RequestedNormals requested = requestMissingNormals(mesh);
        mFaceNormals = requested.faces;
        mVertexNormals = requested.vertices;
        mesh.update_normals();
        mesh.add_property(mAngle, "angle");
        mesh.add_property(mCandidate, "candidate");
    }

    ~Run()
    {
        if (mFaceNormals)
            mMesh.release_face_normals();
        if (mVertexNormals)
            mMesh.release_vertex_normals();
        mMesh.remove_property(mAngle);
        mMesh.remove_property(mCandidate);
        // The label may be stored as float or as int, so both are tried. Every vertex is reset to
        // -1 once a Run has existed, even if nothing collapsed; calls that return before creating
        // one leave the labels alone.
        OpenMesh::VPropHandleT<float> label;
        if (mMesh.get_property_handle(label, "visibility_label"))
            for (auto v : mMesh.vertices())
                mMesh.property(label, v) = -1.0f;
        OpenMesh::VPropHandleT<int> intLabel;
        if (mMesh.get_property_handle(intLabel, "visibility_label"))
            for (auto v : mMesh.vertices())
                mMesh.property(intLabel, v) = -1;
    }

    // Normal deviation, then candidates with angle limit `theta`, at least
    // three edges apart, chosen through the shuffle. `listed` decides which
    // new candidates take part in the shuffle (all by default). Returns the
    // surviving candidates with their angles, in index order, sorted by
    // ascending angle.
    template <class Listed>
    std::vector<std::pair<std::uint32_t, float>> markCandidates(float theta, Listed listed)
    {
        // Angles are measured afresh in each pass, since the collapses of the last one changed the
        // normals.
        computeNormalDeviation(mMesh, mAngle);
        std::vector<std::uint32_t> list;
        for (auto v : mMesh.vertices()) {
            const bool candidate = isInterior(mMesh, v) && mMesh.property(mAngle, v) <= theta;
            // Set for every vertex, which also wipes the marks of the previous pass. A candidate
            // refused by `listed` stays marked and is returned unless a listed one clears it, so a
            // caller that filters has to test its candidates again.
            mMesh.property(mCandidate, v) = candidate;
            if (candidate && listed(v))
                list.push_back(static_cast<std::uint32_t>(v.idx()));
        }
        shuffle(list, mGenerator);
        for (std::uint32_t index : list) {
            const Mesh::VertexHandle u(static_cast<int>(index));
            // Already cleared by an earlier vertex of the shuffled list, which therefore decides
            // who survives.
            if (!mMesh.property(mCandidate, u))
                continue;
            // Clears everything two edges away. Direct neighbours go too, because consecutive
            // vertices of a triangle ring are neighbours of each other. Two surviving listed
            // vertices thus have no ring vertex in common.
            for (auto w : mMesh.vv_range(u))
                for (auto z : mMesh.vv_range(w))
                    if (z != u)
                        mMesh.property(mCandidate, z) = false;
        }
        return sortedCandidates(mMesh, mCandidate, mAngle);
    }

    std::vector<std::pair<std::uint32_t, float>> markCandidates(float theta)
    {
        return markCandidates(theta, [](Mesh::VertexHandle) { return true; });
    }

    void endPass()
    {
        // Collapsed elements are merely flagged as deleted until this call, and n_vertices() still
        // counts them.
        mMesh.garbage_collection(true, true, true);
        mMesh.update_normals();
    }

private:
    Mesh& mMesh;
    std::mt19937& mGenerator;
    OpenMesh::VPropHandleT<float> mAngle;
    OpenMesh::VPropHandleT<bool> mCandidate;
    // True when this run requested the normals and has to release them.
    bool mFaceNormals = false;
    bool mVertexNormals = false;
};

MeshDecimator::MeshDecimator(Mesh& mesh) : mMesh(&mesh), mGenerator(210386u) {}

void MeshDecimator::apply(std::uint32_t targetVertices, float candidateAngle, float maxNormalDeviation)
{
    Mesh& mesh = *mMesh;
    const float theta = toRadians(candidateAngle), phi = toRadians(maxNormalDeviation);
    mesh.garbage_collection(true, true, true);
    if (mesh.n_vertices() <= targetVertices)
        return;
    // Created after the early return, so a mesh already small enough keeps its labels.
    Run run(mesh, mGenerator);
    for (;;) {
        const std::size_t start = mesh.n_vertices();
        const auto candidates = run.markCandidates(theta);
        if (candidates.empty())
            break;
        std::size_t collapses = 0;
        for (const auto& c : candidates) {
            const Mesh::HalfedgeHandle h = shortestLegalCollapse(mesh, Mesh::VertexHandle(static_cast<int>(c.first)), true, phi);
            if (!h.is_valid())
                continue;
            mesh.collapse(h);
            // Counted by hand because n_vertices() does not drop during a pass. From 1000 vertices
            // with a target of 990, the tenth collapse gives 1000 - 10 and stops; steps of one
            // from above cannot jump over the target.
            if (start - ++collapses == targetVertices)
                break;
        }
        run.endPass();
        // Reliable only after endPass has removed the deleted vertices. An unchanged count means
        // that no candidate had a permitted collapse.
        if (mesh.n_vertices() == start || mesh.n_vertices() <= targetVertices)
            break;
    }
}

void MeshDecimator::applyByEdgeLength(float lengthFactor, float candidateAngle, float maxNormalDeviation)
{
    Mesh& mesh = *mMesh;
    const float theta = toRadians(candidateAngle), phi = toRadians(maxNormalDeviation);
    mesh.garbage_collection(true, true, true);
    if (mesh.n_vertices() == 0)
        return;
    Run run(mesh, mGenerator);
    double sum = 0.0;
    for (auto e : mesh.edges())
        sum += mesh.calc_edge_length(e);
    // Fixed before the first pass: edges lengthen as vertices disappear, but the limit does not
    // follow. A factor of 0.5 and a mean length of 2 give a limit of 1.
    const float limit =
        lengthFactor * (mesh.n_edges() ? static_cast<float>(sum / static_cast<double>(mesh.n_edges())) : 0.0f);
    for (;;) {
        const std::size_t start = mesh.n_vertices();
        const auto candidates = run.markCandidates(theta);
        if (candidates.empty())
            break;
        for (const auto& c : candidates) {
            const Mesh::HalfedgeHandle h = shortestLegalCollapse(mesh, Mesh::VertexHandle(static_cast<int>(c.first)), true, phi);
            // The shortest permitted edge is the one tested; if it is too long, the vertex's other
            // permitted edges are as well.
            if (h.is_valid() && mesh.calc_edge_length(h) <= limit)
                mesh.collapse(h);
        }
        run.endPass();
        if (mesh.n_vertices() == start)
            break;
    }
}

void MeshDecimator::applyByReprojectionSize(float maxReprojectionSize, float candidateAngle, float maxNormalDeviation)
{
    Mesh& mesh = *mMesh;
    const float theta = toRadians(candidateAngle), phi = toRadians(maxNormalDeviation);
    mesh.garbage_collection(true, true, true);
    OpenMesh::FPropHandleT<float> size;
    // Without sizes on the faces the call does no more than the garbage collection above.
    if (!mesh.get_property_handle(size, "reprojection_size"))
        return;
    Run run(mesh, mGenerator);
    OpenMesh::VPropHandleT<float> vertexSize;
    if (!mesh.get_property_handle(vertexSize, "reprojection_size_vertex"))
        mesh.add_property(vertexSize, "reprojection_size_vertex");
    const auto smallestAround = [&](Mesh::VertexHandle v) {
        float smallest = kNoFace;
        for (auto f : mesh.vf_range(v))
            smallest = std::min(smallest, mesh.property(size, f));
        return smallest;
    };
    for (;;) {
        const auto candidates = run.markCandidates(theta, [&](Mesh::VertexHandle v) {
            const float smallest = smallestAround(v);
            // Stored for this pass's candidates alone; other vertices keep whatever value they
            // had.
            mesh.property(vertexSize, v) = smallest;
            return smallest < maxReprojectionSize;
        });
        if (candidates.empty())
            break;
        bool changed = false;
        std::vector<Mesh::FaceHandle> others;
        for (const auto& c : candidates) {
            const Mesh::VertexHandle v(static_cast<int>(c.first));
            // Tested again with current sizes, since the list can include candidates left out of
            // the shuffle and earlier collapses of the pass may have enlarged faces here.
            if (!(smallestAround(v) <= maxReprojectionSize))
                continue;
            const Mesh::HalfedgeHandle h = shortestLegalCollapse(mesh, v, true, phi);
            if (!h.is_valid())
                continue;
            // The faces on both sides of the edge vanish with it; a side without a face gives an
            // invalid handle.
            const Mesh::FaceHandle f0 = mesh.face_handle(h), f1 = mesh.face_handle(mesh.opposite_halfedge_handle(h));
            float removed = 0.0f;
            for (Mesh::FaceHandle f : {f0, f1})
                if (f.is_valid())
                    removed += mesh.property(size, f);
            others.clear();
            for (auto f : mesh.vf_range(v))
                if (f != f0 && f != f1)
                    others.push_back(f);
            if (!others.empty()) {
                // Keeps the total size unchanged. Removed faces of sizes 2 and 4 with four others
                // around v give each of those 6 / 4 = 1.5 more. This has to precede the collapse,
                // while the faces can still be found around v.
                const float share = removed / static_cast<float>(others.size());
                for (Mesh::FaceHandle f : others)
                    mesh.property(size, f) += share;
            }
            mesh.collapse(h);
            changed = true;
        }
        run.endPass();
        if (!changed)
            break;
    }
}

} // namespace VeskCore

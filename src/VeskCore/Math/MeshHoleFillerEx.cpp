/*
 * Finds the boundary loops of a mesh and closes them with triangles cut from a heap of ears.
 * Construction compacts the mesh, removes faces at vertices where loops meet and records a start
 * position and length per loop; the later calls rely on those positions, so other code must not
 * renumber the mesh in between. fill walks one loop, puts an ear at each of its positions and
 * closes the best one first, while addFace enters the triangles and refreshes the normals that the
 * next ears are rated by. The public methods forward to this state and report an empty result as
 * failure.
 */
#include "VeskCore/Math/MeshHoleFillerEx.h"

#include <algorithm>
#include <memory>
#include <set>

#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Math/MeshHoleFillerExImpl.h"
#include "VeskCore/Math/MeshHoleFillerExMinimumWeightPolicy.h"
#include "VeskCore/Math/TriangleIntersection.h"

namespace VeskCore {

namespace {

// Scratch marks in the status words (OpenMesh's TAGGED2 and
// FIXEDNONMANIFOLD bits by value).
constexpr unsigned int kSeenFace = 128;
// These live in the vertex status, kSeenFace in the face status, so sharing the value 128 causes
// no clash.
constexpr unsigned int kMetOnce = 64;
constexpr unsigned int kMetAgain = 128;

Eigen::Vector3f toVector(const Mesh::Point& p)
{
    return Eigen::Vector3f(p[0], p[1], p[2]);
}

float perimeter(const Mesh& mesh, Mesh::FaceHandle f)
{
    float sum = 0.0f;
    for (auto h : mesh.fh_range(f))
        sum += mesh.calc_edge_length(h);
    return sum;
}

} // namespace

MeshHoleFillerEx::Impl::Impl(Mesh& m) : mesh(m)
{
    // The status words must exist before garbage collection and the scratch marks use them.
    // Complex vertices go before the loops are listed, because deleting faces changes the
    // boundary.
    mesh.request_face_status();
    mesh.request_vertex_status();
    mesh.garbage_collection(true, true, true);
    requestMissingNormals(mesh);
    updateNormals();
    removeComplexBoundaryVertices();
    listHoles();
}

void MeshHoleFillerEx::Impl::removeComplexBoundaryVertices()
{
    // Deleting faces opens new boundary edges and can create further such vertices, so the scan
    // repeats until it finds none. It ends because a repeated round has removed at least one face.
    for (;;) {
        // A set, since a face can be reached from more than one of its corners but must be deleted
        // once.
        std::set<Mesh::FaceHandle> doomed;
        for (auto v : mesh.vertices()) {
            int count = 0;
            for (auto h : mesh.voh_range(v))
                count += mesh.is_boundary(mesh.edge_handle(h));
            if (count % 2 != 0)
                logLine("Invalid vertex!");
            // One gap in the faces around a vertex gives two boundary edges; four or more mean
            // that at least two gaps meet here.
            if (count >= 4)
                for (auto f : mesh.vf_range(v))
                    doomed.insert(f);
        }
        if (doomed.empty())
            return;
        // With false, vertices left without faces stay in the mesh, so vertex indices do not shift
        // here.
        for (Mesh::FaceHandle f : doomed)
            mesh.delete_face(f, false);
        mesh.garbage_collection(true, true, true);
        updateNormals();
    }
}

void MeshHoleFillerEx::Impl::listHoles()
{
    for (auto f : mesh.faces())
        mesh.status(f).unset_bit(kSeenFace);
    // Bounds the walk below if it should not come back to its start.
    const std::size_t limit = mesh.n_halfedges() + 1;
    for (auto f : mesh.faces())
        for (auto h : mesh.fh_range(f)) {
            const Mesh::EdgeHandle e = mesh.edge_handle(h);
            if (!mesh.is_boundary(e) || mesh.status(f).is_bit_set(kSeenFace))
                continue;
            // The marks keep the loop from being listed again from the other faces the walk
            // passes.
            mesh.status(f).set_bit(kSeenFace);
            // The start vertex of the faceless halfedge is the end of h.
            const OpenMeshPos start(mesh.to_vertex_handle(h), f, e, &mesh);
            OpenMeshPos pos = start;
            int count = 0;
            do {
                pos.nextBoundary();
                mesh.status(pos.face()).set_bit(kSeenFace);
                ++count;
            } while (pos != start && static_cast<std::size_t>(count) < limit);
            holes.push_back({start, count});
        }
}

Eigen::Matrix<std::uint32_t, Eigen::Dynamic, 1> MeshHoleFillerEx::Impl::boundary(int index) const
{
    using Column = Eigen::Matrix<std::uint32_t, Eigen::Dynamic, 1>;
    // An index out of range gives an empty column, as does a loop whose start edge has been closed
    // since construction.
    VESK_CHECK(index >= 0 && static_cast<std::size_t>(index) < holes.size(), Column(), "invalid input");
    const HoleInfo& hole = holes[static_cast<std::size_t>(index)];
    VESK_CHECK(hole.start.isBoundary(), Column(), "invalid input");
    Column out(hole.size);
    OpenMeshPos pos = hole.start;
    for (int k = 0; k < hole.size; ++k) {
        out(k) = static_cast<std::uint32_t>(pos.vertex().idx());
        pos.nextBoundary();
    }
    return out;
}

// Writes the triangle into the next free record, but counts it by raising filled at the very end;
// after a refusal the next attempt overwrites the same record.
bool MeshHoleFillerEx::Impl::addFace(Mesh::VertexHandle p, Mesh::VertexHandle q, Mesh::VertexHandle r)
{
    if (filled >= records.size())
        return false;
    // A directed halfedge can carry one face. The triangle fits an orientation when none of its
    // three directed edges is in use, so P-Q-R is tried first and R-Q-P after it.
    const auto taken = [this](Mesh::VertexHandle x, Mesh::VertexHandle y) {
        const Mesh::HalfedgeHandle h = mesh.find_halfedge(x, y);
        return h.is_valid() && mesh.face_handle(h).is_valid();
    };
    Record& record = records[filled];
    record = {p, q, r, Mesh::FaceHandle()};
    Mesh::FaceHandle f;
    if (!taken(p, q) && !taken(q, r) && !taken(r, p))
        f = mesh.add_face(p, q, r);
    else if (!taken(p, r) && !taken(r, q) && !taken(q, p))
        f = mesh.add_face(r, q, p);
    else
        return false;
    if (!f.is_valid())
        return false;
    record.face = f;
    // Ears made after this call measure their angles against this face's normal, so it has to be
    // set now.
    mesh.set_normal(f, mesh.calc_face_normal(f));
    for (auto v : mesh.fv_range(f))
        mesh.set_normal(v, mesh.calc_vertex_normal(v));
    ++filled;
    return true;
}

MeshHoleFillerEx::IndexMatrix MeshHoleFillerEx::Impl::fill(int index, bool avoidSelfIntersections)
{
    VESK_CHECK(index >= 0 && static_cast<std::size_t>(index) < holes.size(), IndexMatrix(), "invalid input");
    const HoleInfo hole = holes[static_cast<std::size_t>(index)];
    if (!hole.start.isBoundary())
        return IndexMatrix(); // filled already

    // Collected before filling, while the hole's rim still counts as boundary. Faces that touch a
    // rim are left out: the new triangles share corners with them and would seem to cut them.
    std::vector<Mesh::FaceHandle> interior;
    if (avoidSelfIntersections)
        for (auto f : mesh.faces()) {
            bool inside = true;
            for (auto v : mesh.fv_range(f))
                inside = inside && !mesh.is_boundary(v) && !mesh.is_isolated(v);
            if (inside)
                interior.push_back(f);
        }

    // A loop of n vertices takes n - 2 triangles, so 6 vertices give 4 records. addFace refuses
    // once they are used up.
    records.assign(hole.size > 2 ? static_cast<std::size_t>(hole.size - 2) : 0, Record());
    filled = 0;
    triangleLoop = hole.size == 3;

    // Cleared in a walk of its own: a vertex can occur twice in the loop, and clearing while
    // marking would lose its first mark.
    OpenMeshPos pos = hole.start;
    for (int k = 0; k < hole.size; ++k, pos.nextBoundary())
        mesh.status(pos.vertex()).unset_bit(kMetOnce | kMetAgain);
    pos = hole.start;
    for (int k = 0; k < hole.size; ++k, pos.nextBoundary()) {
        auto& status = mesh.status(pos.vertex());
        status.set_bit(status.is_bit_set(kMetOnce) ? kMetAgain : kMetOnce);
    }

    using Ear = MeshHoleFillerExMinimumWeightPolicy;
    // The ears are owned through pointers, so the addresses in the heap stay valid while this
    // vector grows.
    std::vector<std::unique_ptr<Ear>> ears;
    std::vector<Ear*> heap;
    const auto addEar = [&](const OpenMeshPos& start) {
        ears.push_back(std::make_unique<Ear>(start, mesh));
        ears.back()->computeQuality();
        heap.push_back(ears.back().get());
        std::push_heap(heap.begin(), heap.end(), [](const Ear* a, const Ear* b) { return *a < *b; });
    };
    pos = hole.start;
    for (int k = 0; k < hole.size; ++k, pos.nextBoundary())
        addEar(pos);

    if (hole.size >= 3) {
        int remaining = hole.size;
        const auto byValue = [](const Ear* a, const Ear* b) { return *a < *b; };
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), byValue);
            Ear* ear = heap.back();
            heap.pop_back();
            // An ear is dropped when both its ends occur more than once in the loop.
            const bool bothRepeated = mesh.status(ear->p()).is_bit_set(kMetAgain) &&
                                      mesh.status(ear->r()).is_bit_set(kMetAgain);
            // Ears made obsolete by a neighbour's triangle stay in the heap; they are recognised
            // here because one of their edges is no longer on a boundary.
            if (ear->isOpen() && !bothRepeated) {
                OpenMeshPos next[2];
                int count = 0;
                if (ear->close(*this, next, count)) {
                    // Each triangle shortens the loop by one edge. From 5 the count runs 4, 3, 2,
                    // and the loop ends after three triangles.
                    --remaining;
                    for (int k = 0; k < count; ++k)
                        addEar(next[k]);
                }
            }
            if (remaining <= 2)
                break;
        }
    }

    IndexMatrix out;
    if (filled == 0)
        return out;
    out.resize(3, static_cast<Eigen::Index>(filled));
    for (std::size_t k = 0; k < filled; ++k)
        out.col(static_cast<Eigen::Index>(k)) << static_cast<std::uint32_t>(records[k].r.idx()),
            static_cast<std::uint32_t>(records[k].q.idx()), static_cast<std::uint32_t>(records[k].p.idx());

    if (avoidSelfIntersections && !interior.empty()) {
        double sum = 0.0;
        for (Mesh::FaceHandle f : interior)
            sum += perimeter(mesh, f);
        // Testing is limited to unusually large triangles: with a mean interior perimeter of 3,
        // those with a perimeter of 30 or more are compared with the interior faces.
        const float threshold = 10.0f * static_cast<float>(sum / static_cast<double>(interior.size()));
        bool intersects = false;
        for (std::size_t k = 0; k < filled && !intersects; ++k) {
            const Mesh::FaceHandle f = records[k].face;
            if (!(perimeter(mesh, f) >= threshold))
                continue;
            Eigen::Vector3f a[3];
            int c = 0;
            for (auto v : mesh.fv_range(f))
                a[c++] = toVector(mesh.point(v));
            for (Mesh::FaceHandle g : interior) {
                Eigen::Vector3f b[3];
                c = 0;
                for (auto v : mesh.fv_range(g))
                    b[c++] = toVector(mesh.point(v));
                if (trianglesIntersect(a[0], a[1], a[2], b[0], b[1], b[2])) {
                    intersects = true;
                    break;
                }
            }
        }
        if (intersects) {
            // Undoes the whole filling, including triangles that cut nothing. Passing true also
            // removes vertices this would leave isolated.
            for (std::size_t k = 0; k < filled; ++k)
                mesh.delete_face(records[k].face, true);
            mesh.garbage_collection(true, true, true);
            updateNormals();
            // The records now name deleted faces; with filled at 0, lastFace no longer hands one
            // out.
            filled = 0;
            return IndexMatrix();
        }
    }
    return out;
}

MeshHoleFillerEx::MeshHoleFillerEx(Mesh& mesh) : mImpl(std::make_unique<Impl>(mesh)) {}

MeshHoleFillerEx::~MeshHoleFillerEx() = default;

int MeshHoleFillerEx::getNumberOfHoles() const
{
    return static_cast<int>(mImpl->holes.size());
}

Eigen::Matrix<std::uint32_t, Eigen::Dynamic, 1> MeshHoleFillerEx::getHoleBoundary(int index) const
{
    return mImpl->boundary(index);
}

MeshHoleFillerEx::IndexMatrix MeshHoleFillerEx::fillHole(int index, bool avoidSelfIntersections, bool* failed)
{
    IndexMatrix out = mImpl->fill(index, avoidSelfIntersections);
    // Zero columns also result from a bad index or a hole filled earlier. A hole closed in part
    // still counts as a success.
    if (failed)
        *failed = out.cols() == 0;
    return out;
}

MeshHoleFillerEx::IndexMatrix MeshHoleFillerEx::fillHole(int index, bool avoidSelfIntersections, int* failed)
{
    IndexMatrix out = mImpl->fill(index, avoidSelfIntersections);
    if (failed)
        *failed = out.cols() == 0 ? 1 : 0;
    return out;
}

MeshHoleFillerEx::IndexMatrix MeshHoleFillerEx::fillAllHoles(bool avoidSelfIntersections, int* unfilledCount)
{
    if (unfilledCount)
        *unfilledCount = 0;
    // The matrices are kept until the total is known, so the result is allocated once.
    std::vector<IndexMatrix> parts;
    Eigen::Index total = 0;
    for (int i = 0; i < getNumberOfHoles(); ++i) {
        parts.push_back(mImpl->fill(i, avoidSelfIntersections));
        if (parts.back().cols() == 0 && unfilledCount)
            ++*unfilledCount;
        total += parts.back().cols();
    }
    IndexMatrix out(3, total);
    Eigen::Index at = 0;
    for (const IndexMatrix& m : parts) {
        if (m.cols() == 0)
            continue;
        out.middleCols(at, m.cols()) = m;
        at += m.cols();
    }
    // Without triangles the result is 0 by 0, not 3 by 0.
    return total ? out : IndexMatrix();
}

} // namespace VeskCore

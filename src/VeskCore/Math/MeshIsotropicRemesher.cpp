/*
 * Remeshes a triangle mesh towards a target size that is measured by a per-face property and not
 * by edge length. An operation checks that property, compacts the mesh, fills small holes and then
 * drives a Run, whose phases split, collapse, flip and relax. The phases hand the sizes on: when a
 * face is cut, stretched or flipped, its size is derived again from the sizes and areas before the
 * change. Angles and normals are recomputed at the start of a phase or pass, because the feature
 * and candidate tests read them from working properties.
 */
#include "VeskCore/Math/MeshIsotropicRemesher.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "VeskCore/Logger.h"
#include "VeskCore/Math/MeshEdgeCollapse.h"
#include "VeskCore/Math/MeshHoleFillerEx.h"
#include "VeskCore/Math/MeshParts.h"

namespace VeskCore {

using namespace MeshEdgeCollapse;

namespace {

// Area sums below this count as zero, which keeps them out of the divisions that give a size
// density.
constexpr float kTiny = 1.1754944e-28f;

float toRadians(float degrees)
{
    return static_cast<float>(static_cast<double>(degrees) * M_PI / 180.0);
}

std::string fixed6(double v)
{
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // is 317 characters, so the buffer holds every finite value.
    char buffer[400];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6);
    return std::string(buffer, r.ec == std::errc() ? r.ptr : buffer);
}

} // namespace

// One call's working state: the size measure, the working properties, and
// the phases.
class MeshIsotropicRemesher::Run {
public:
    Run(MeshIsotropicRemesher& owner, OpenMesh::FPropHandleT<float> size)
        : mOwner(owner), mMesh(*owner.mMesh), mSize(size)
    {
        // use returns whether it created the property, and the destructor needs that to know what
        // to remove. A property of the same name and type that exists already is shared and
        // overwritten.
        mAdded[0] = use(mNormal, "normal");
        mAdded[1] = use(mBarycenter, "barycenter");
        mAdded[2] = use(mAngle, "angle");
        mAdded[3] = use(mCandidate, "candidate");
        mAdded[4] = use(mSkip, "skip");
    }

    ~Run()
    {
        // Only the properties this call added go; a caller's own stay.
        if (mAdded[0])
            mMesh.remove_property(mNormal);
        if (mAdded[1])
            mMesh.remove_property(mBarycenter);
        if (mAdded[2])
            mMesh.remove_property(mAngle);
        if (mAdded[3])
            mMesh.remove_property(mCandidate);
        if (mAdded[4])
            mMesh.remove_property(mSkip);
    }

    void statistics() const
    {
        if (!mOwner.mVerbose)
            return;
        double areaMin = DBL_MAX, areaMax = 0.0, areaSum = 0.0;
        double sizeMin = DBL_MAX, sizeMax = 0.0, sizeSum = 0.0;
        for (auto f : mMesh.faces()) {
            const double a = mMesh.calc_face_area(f), s = mMesh.property(mSize, f);
            areaMin = std::min(areaMin, a);
            areaMax = std::max(areaMax, a);
            areaSum += a;
            sizeMin = std::min(sizeMin, s);
            sizeMax = std::max(sizeMax, s);
            sizeSum += s;
        }
        const double n = static_cast<double>(mMesh.n_faces());
        logLine("Area (min, max, mean) : ", fixed6(areaMin), ", ", fixed6(areaMax), ", ", fixed6(areaSum / n));
        logLine("Proj (min, max, mean) : ", fixed6(sizeMin), ", ", fixed6(sizeMax), ", ", fixed6(sizeSum / n));
        logLine("Vertices  : ", static_cast<unsigned long long>(mMesh.n_vertices()));
        logLine("Triangles : ", static_cast<unsigned long long>(mMesh.n_faces()));
    }

    // Works in passes over a fresh edge list, longest first, until a pass splits nothing or the
    // vertex limit is reached. Edges created by a split wait for the next pass.
    void splitLongEdges(float threshold, std::int32_t maxVertices)
    {
        bool limitReached = false;
        std::vector<std::pair<Mesh::EdgeHandle, float>> edges;
        while (!limitReached) {
            edges.clear();
            for (auto e : mMesh.edges())
                edges.emplace_back(e, mMesh.calc_edge_length(e));
            // Equal lengths are ordered by index, so the order does not depend on the sort
            // implementation.
            std::sort(edges.begin(), edges.end(), [](const auto& a, const auto& b) {
                return a.second > b.second || (a.second == b.second && a.first.idx() < b.first.idx());
            });
            bool split = false;
            for (const auto& item : edges) {
                const Mesh::EdgeHandle e = item.first;
                const Mesh::FaceHandle f0 = mMesh.face_handle(mMesh.halfedge_handle(e, 0));
                const Mesh::FaceHandle f1 = mMesh.face_handle(mMesh.halfedge_handle(e, 1));
                // An edge without faces has no size; count would stay 0 in the division below.
                if (!f0.is_valid() && !f1.is_valid())
                    continue;
                float sum = 0.0f;
                int count = 0;
                for (Mesh::FaceHandle f : {f0, f1})
                    if (f.is_valid()) {
                        sum += mMesh.property(mSize, f);
                        ++count;
                    }
                // The sizes are read at this moment, so an earlier split in the same pass can save
                // an edge. Sizes 3 and 2 have the mean 2.5; above a threshold of 2 the edge is
                // split and the faces drop to 1.5 and 1. splitEdge stands first because || would
                // skip the call once split is true.
                if (sum / static_cast<float>(count) > threshold)
                    split = splitEdge(e, f0, f1) || split;
                // Tested after the split, so a mesh that is already at the limit can still gain
                // one vertex before the phase ends.
                if (static_cast<std::int64_t>(mMesh.n_vertices()) >= maxVertices) {
                    limitReached = true;
                    break;
                }
            }
            if (!split)
                break;
        }
    }

    // Removes vertices beside faces that are too small. A pass takes candidates that are not
    // adjacent to each other, flattest first; a vertex that fails a test is marked in mSkip and
    // not tried again during this call.
    void collapseShortEdges(float lower, float upper)
    {
        for (auto v : mMesh.vertices())
            mMesh.property(mSkip, v) = false;
        std::vector<Mesh::FaceHandle> around;
        std::vector<float> areas;
        for (;;) {
            normalDeviation();
            const auto candidates = markCandidates();
            if (candidates.empty())
                return;
            bool collapsed = false;
            for (const auto& c : candidates) {
                const Mesh::VertexHandle v(static_cast<int>(c.first));
                // A maximum deviation of 0 or less turns the tilt test off.
                const Mesh::HalfedgeHandle h =
                    shortestLegalCollapse(mMesh, v, mOwner.mMaxNormalDeviation > 0.0f, mOwner.mMaxNormalDeviation);
                if (!h.is_valid()) {
                    mMesh.property(mSkip, v) = true;
                    continue;
                }
                const Mesh::VertexHandle w = mMesh.to_vertex_handle(h);
                const Mesh::FaceHandle f0 = mMesh.face_handle(h), f1 = mMesh.face_handle(mMesh.opposite_halfedge_handle(h));
                float smaller = FLT_MAX;
                // The smaller of the sizes beside the edge decides: with lower at 0.8, sizes 0.7
                // and 1.2 let the collapse go on. If the edge has no face, FLT_MAX remains and the
                // vertex is normally skipped.
                for (Mesh::FaceHandle f : {f0, f1})
                    if (f.is_valid())
                        smaller = std::min(smaller, mMesh.property(mSize, f));
                if (smaller > lower) {
                    mMesh.property(mSkip, v) = true;
                    continue;
                }
                around.clear();
                areas.clear();
                float sizes = 0.0f, area = 0.0f;
                for (auto f : mMesh.vf_range(v))
                    if (f != f0 && f != f1) {
                        around.push_back(f);
                        areas.push_back(mMesh.calc_face_area(f));
                        sizes += mMesh.property(mSize, f);
                        area += areas.back();
                    }
                if (area < kTiny) {
                    mMesh.property(mSkip, v) = true;
                    continue;
                }
                // Size per unit of area around v before the collapse. It serves to predict the
                // sizes after the move and to store them afterwards.
                const float density = sizes / area;
                const Mesh::Point original = mMesh.point(v);
                // Tries the collapse by moving the point alone, which is undone below whether the
                // result is accepted or not.
                mMesh.set_point(v, mMesh.point(w));
                bool accepted = true;
                for (std::size_t k = 0; k < around.size() && accepted; ++k) {
                    const float moved = mMesh.calc_face_area(around[k]);
                    // Refuses a face that would grow past upper or lose more than half its area.
                    // With density 2 and upper 1.33, a moved area of 0.5 predicts size 1; it
                    // passes if the face had an area of at most 1 before.
                    accepted = !(density * moved > upper || moved < 0.5f * areas[k]);
                }
                mMesh.set_point(v, original);
                if (!accepted) {
                    mMesh.property(mSkip, v) = true;
                    continue;
                }
                mMesh.collapse(h);
                // The faces now reach to w, so their areas are the ones just tried and their sizes
                // follow from the same density.
                for (Mesh::FaceHandle f : around)
                    mMesh.property(mSize, f) = density * mMesh.calc_face_area(f);
                collapsed = true;
            }
            // Compacting renumbers the vertices, so it has to wait until the candidate indices are
            // used up. The skip marks are a mesh property and move with their vertices.
            mMesh.garbage_collection(true, true, true);
            if (!collapsed)
                return;
        }
    }

    // Flips an inner edge when that brings the valences of the four surrounding vertices closer to
    // their ideal. The feature angles are taken once at the start and are not refreshed after a
    // flip.
    void equalizeValences()
    {
        normalDeviation();
        for (auto e : mMesh.edges()) {
            // Leaving boundary edges out guarantees a face on both sides, which the area and size
            // lookups below need.
            if (mMesh.status(e).hidden() || !mMesh.is_flip_ok(e) || isFeatureEdge(e) || mMesh.is_boundary(e))
                continue;
            const Mesh::HalfedgeHandle h0 = mMesh.halfedge_handle(e, 0), h1 = mMesh.halfedge_handle(e, 1);
            const float a0 = mMesh.calc_face_area(mMesh.face_handle(h0));
            const float a1 = mMesh.calc_face_area(mMesh.face_handle(h1));
            if (a0 + a1 < kTiny)
                continue;
            const float r0 = mMesh.property(mSize, mMesh.face_handle(h0));
            const float r1 = mMesh.property(mSize, mMesh.face_handle(h1));
            // The two ends of the edge, then the two corners opposite it. They are fetched before
            // the flip, so both counts look at the same four vertices.
            const Mesh::VertexHandle corners[4] = {mMesh.to_vertex_handle(h0), mMesh.to_vertex_handle(h1),
                                                   mMesh.to_vertex_handle(mMesh.next_halfedge_handle(h0)),
                                                   mMesh.to_vertex_handle(mMesh.next_halfedge_handle(h1))};
            const auto deviation = [&]() {
                int d = 0;
                for (Mesh::VertexHandle x : corners)
                    d += std::abs(static_cast<int>(mMesh.valence(x)) - (touchesBoundary(x) ? 4 : 6));
                return d;
            };
            const int before = deviation();
            mMesh.flip(e);
            // Strictly smaller: a flip that merely equals the old deviation is undone, so ties do
            // not change the mesh.
            if (deviation() < before) {
                // The combined size is spread over the two new triangles by area. Sizes 1 and 3 on
                // areas 1 and 1 give density 2, so new areas 0.5 and 1.5 get sizes 1 and 3.
                const float density = (r0 + r1) / (a0 + a1);
                for (Mesh::HalfedgeHandle h : {h0, h1})
                    mMesh.property(mSize, mMesh.face_handle(h)) = density * mMesh.calc_face_area(mMesh.face_handle(h));
            } else {
                // Flipping back leaves each face handle on the triangle the
                // other one had: the sizes follow their triangles.
                mMesh.flip(e);
                mMesh.property(mSize, mMesh.face_handle(h0)) = r1;
                mMesh.property(mSize, mMesh.face_handle(h1)) = r0;
            }
        }
    }

    // Moves vertices towards the mean of their neighbours, within the plane across their normal.
    // Vertices on a boundary and feature vertices stay where they are.
    void relax()
    {
        normalDeviation();
        // The means are computed for the whole mesh before a point moves, so they do not depend on
        // the vertex order.
        for (auto v : mMesh.vertices()) {
            Mesh::Point sum(0.0f, 0.0f, 0.0f);
            int count = 0;
            for (auto u : mMesh.vv_range(v)) {
                sum += mMesh.point(u);
                ++count;
            }
            mMesh.property(mBarycenter, v) = count ? Mesh::Point(sum / static_cast<float>(count)) : sum;
        }
        for (auto v : mMesh.vertices()) {
            if (touchesBoundary(v) || isFeature(v))
                continue;
            // Summed before the move, because the density must describe the old shape.
            float sizes = 0.0f, area = 0.0f;
            for (auto f : mMesh.vf_range(v)) {
                sizes += mMesh.property(mSize, f);
                area += mMesh.calc_face_area(f);
            }
            if (area < kTiny)
                continue;
            // The working normal is an area-weighted mean of unit normals,
            // shorter than 1 where the surface bends: projecting with it
            // unnormalised would pull every curved vertex inwards.
            const Mesh::Normal mean = mMesh.property(mNormal, v);
            const float length = mean.norm();
            // Normals that cancel out, or a NaN, give no plane to move in, so the vertex stays
            // put.
            if (!(length > 0.0f))
                continue;
            const Mesh::Normal n = mean / length;
            const Mesh::Point b = mMesh.property(mBarycenter, v);
            // Takes the neighbours' mean but keeps the vertex's height along n. With n = (0, 0,
            // 1), the point (0, 0, 2) and the mean (1, 1, 0) give (1, 1, 2).
            mMesh.set_point(v, b + ((mMesh.point(v) - b) | n) * n);
            const float density = sizes / area;
            for (auto f : mMesh.vf_range(v))
                mMesh.property(mSize, f) = density * mMesh.calc_face_area(f);
        }
    }

private:
    template <class Handle>
    bool use(Handle& handle, const char* name)
    {
        // On success the handle now refers to the existing property, and false tells the
        // destructor to leave it in place.
        if (mMesh.get_property_handle(handle, name))
            return false;
        mMesh.add_property(handle, name);
        return true;
    }

    // Splits e at its midpoint; the new faces take the halved sizes of the
    // faces they were cut from. True when the split made an inner edge.
    bool splitEdge(Mesh::EdgeHandle e, Mesh::FaceHandle f0, Mesh::FaceHandle f1)
    {
        const Mesh::HalfedgeHandle h = mMesh.halfedge_handle(e, 0);
        const Mesh::Point mid = (mMesh.point(mMesh.from_vertex_handle(h)) + mMesh.point(mMesh.to_vertex_handle(h))) * 0.5f;
        const Mesh::VertexHandle v = mMesh.add_vertex(mid);
        mMesh.split(e, v);
        // Halved before the loop below copies the values, so both halves end up equal and the sum
        // is kept: a size of 3 becomes 1.5 and 1.5.
        for (Mesh::FaceHandle f : {f0, f1})
            if (f.is_valid())
                mMesh.property(mSize, f) *= 0.5f;
        bool inner = false;
        for (auto out : mMesh.voh_range(v)) {
            const Mesh::FaceHandle a = mMesh.face_handle(out), b = mMesh.face_handle(mMesh.opposite_halfedge_handle(out));
            if (!a.is_valid() || !b.is_valid())
                continue;
            inner = true;
            const auto isCut = [&](Mesh::FaceHandle f) { return f == f0 || f == f1; };
            // Such an edge runs from the midpoint to an opposite corner and separates an old face
            // from the half cut off it. Other edges at the midpoint need no copy.
            if (isCut(a) && !isCut(b))
                mMesh.property(mSize, b) = mMesh.property(mSize, a);
            else if (isCut(b) && !isCut(a))
                mMesh.property(mSize, a) = mMesh.property(mSize, b);
        }
        return inner;
    }

    void workingNormals()
    {
        requestMissingNormals(mMesh);
        // Refreshes the unit normals stored in the mesh, which the deviation reads; the weighted
        // mean computed below goes to mNormal and serves relax.
        mMesh.update_normals();
        for (auto v : mMesh.vertices()) {
            Mesh::Normal sum(0.0f, 0.0f, 0.0f);
            float area = 0.0f;
            for (auto f : mMesh.vf_range(v)) {
                const float a = mMesh.calc_face_area(f);
                sum += a * mMesh.normal(f);
                area += a;
            }
            // A vertex without faces or with no area gets a zero normal, and relax leaves it in
            // place.
            mMesh.property(mNormal, v) = area > 0.0f ? Mesh::Normal(sum / area) : Mesh::Normal(0.0f, 0.0f, 0.0f);
        }
    }

    void normalDeviation()
    {
        // The order matters: computeNormalDeviation compares the mesh's own vertex normals, which
        // are brought up to date here.
        workingNormals();
        computeNormalDeviation(mMesh, mAngle);
    }

    bool touchesBoundary(Mesh::VertexHandle v) const
    {
        // Looks at the edges around v one by one, so it does not depend on which halfedge the
        // vertex has stored.
        for (auto h : mMesh.voh_range(v))
            if (mMesh.is_boundary(mMesh.edge_handle(h)))
                return true;
        return false;
    }
    bool isFeature(Mesh::VertexHandle v) const
    {
        // A feature angle of 0 or less means no features. Otherwise the answer is as recent as the
        // last normalDeviation call.
        return mOwner.mFeatureAngle > 0.0f && mMesh.property(mAngle, v) > mOwner.mFeatureAngle;
    }
    bool isFeatureEdge(Mesh::EdgeHandle e) const
    {
        const Mesh::HalfedgeHandle h = mMesh.halfedge_handle(e, 0);
        return isFeature(mMesh.to_vertex_handle(h)) || isFeature(mMesh.from_vertex_handle(h));
    }

    // Interior, unskipped, non-feature vertices, pairwise non-adjacent
    // through the shuffle; sorted by ascending angle (ties by index).
    std::vector<std::pair<std::uint32_t, float>> markCandidates()
    {
        std::vector<std::uint32_t> list;
        const float feature = mOwner.mFeatureAngle;
        for (auto v : mMesh.vertices()) {
            const bool candidate = isInterior(mMesh, v) && !mMesh.property(mSkip, v) &&
                                   (feature <= 0.0f || mMesh.property(mAngle, v) <= feature);
            mMesh.property(mCandidate, v) = candidate;
            if (candidate)
                list.push_back(static_cast<std::uint32_t>(v.idx()));
        }
        // Draws from the owner's generator, so every pass continues the random sequence and a
        // second call on the same remesher does not repeat it.
        shuffle(list, mOwner.mGenerator);
        // A vertex that is still marked when its turn comes unmarks its neighbours. In a chain
        // A-B-C, the order B, A, C leaves B alone, while A, B, C leaves A and C.
        for (std::uint32_t index : list) {
            const Mesh::VertexHandle u(static_cast<int>(index));
            if (mMesh.property(mCandidate, u))
                for (auto w : mMesh.vv_range(u))
                    mMesh.property(mCandidate, w) = false;
        }
        return sortedCandidates(mMesh, mCandidate, mAngle);
    }

    // A reference to the remesher whose angles, generator and verbosity are read during the
    // phases; it must outlive the run.
    MeshIsotropicRemesher& mOwner;
    Mesh& mMesh;
    OpenMesh::FPropHandleT<float> mSize;
    OpenMesh::VPropHandleT<Mesh::Normal> mNormal;
    OpenMesh::VPropHandleT<Mesh::Point> mBarycenter;
    OpenMesh::VPropHandleT<float> mAngle;
    OpenMesh::VPropHandleT<bool> mCandidate;
    OpenMesh::VPropHandleT<bool> mSkip;
    bool mAdded[5] = {};
};

// The generator starts from a fixed seed, so a new remesher with the same input and calls draws
// the same sequence.
MeshIsotropicRemesher::MeshIsotropicRemesher(Mesh& mesh, bool verbose)
    : mMesh(&mesh), mGenerator(210386u), mVerbose(verbose), mMaxHoleSize(0), mFeatureAngle(0.0f),
      mMaxNormalDeviation(0.0f)
{
}

namespace {

// Entry steps common to both operations; false when the call stops here.
bool prepare(Mesh& mesh, OpenMesh::FPropHandleT<float>& size, std::int32_t& maxHoleSize, std::int32_t argument)
{
    if (!mesh.get_property_handle(size, "reprojection_size")) {
        logLine("Reprojection property not set. Aborting remeshing.");
        return false;
    }
    logLine("Preparing mesh...");
    // Deleted vertices would still be counted below, so the mesh is compacted before its size is
    // read.
    mesh.garbage_collection(true, true, true);
    if (mesh.n_vertices() == 0) {
        logLine("Mesh with 0 vertices. Aborting remeshing.");
        return false;
    }
    // At most a hundredth of the vertex count: 2500 vertices and an argument of 40 give 25. Below
    // 100 vertices the division gives 0 and no hole is filled.
    maxHoleSize = std::min(static_cast<std::int32_t>(mesh.n_vertices() / 100), argument);
    return true;
}

// The limit holds per connected part as well (a hundredth of its vertex
// count): the whole rim of a small open patch, a flat cap or a short tube,
// is no hole, and filling it would lay a second, reversed layer over the
// patch that the collapses then flatten away.
void fillSmallHoles(Mesh& mesh, std::int32_t maxHoleSize)
{
    if (maxHoleSize < 1)
        return;
    // Created before the parts are determined, because its constructor may delete faces and so
    // change which vertices hang together.
    MeshHoleFillerEx filler(mesh);
    const std::vector<int> part = meshParts(mesh);
    std::vector<std::int64_t> parts(part.size(), 0);
    // Vertices of one part share the same root, so its counter ends up as the part's vertex count;
    // the other entries stay 0.
    for (int root : part)
        ++parts[static_cast<std::size_t>(root)];
    for (int i = 0; i < filler.getNumberOfHoles(); ++i) {
        const auto boundary = filler.getHoleBoundary(i);
        // Strictly smaller than the limit: with 25, a hole of 24 vertices can be filled and one of
        // 25 is kept.
        if (boundary.size() == 0 || boundary.size() >= maxHoleSize)
            continue;
        const std::size_t v = boundary(0);
        // For a part of 1000 vertices the bound is 10, so 9 boundary vertices pass and 10 do not.
        // The part numbers stay usable in this loop because filling adds no vertices.
        if (v < part.size() && boundary.size() < parts[static_cast<std::size_t>(part[v])] / 100)
            filler.fillHole(i, false);
    }
}

} // namespace

void MeshIsotropicRemesher::subdivide(float targetSize, std::int32_t maxVertices, std::int32_t maxHoleSize)
{
    OpenMesh::FPropHandleT<float> size;
    if (!prepare(*mMesh, size, mMaxHoleSize, maxHoleSize))
        return;
    fillSmallHoles(*mMesh, mMaxHoleSize);
    // Leaving the function destroys the run and with it the working properties it added.
    Run run(*this, size);
    run.statistics();
    logLine("Remeshing : Splitting long edges.");
    // Compares with the target itself, while remesh allows a third more before it splits.
    run.splitLongEdges(targetSize, maxVertices);
    run.statistics();
}

void MeshIsotropicRemesher::remesh(float targetSize, std::int32_t iterations, std::int32_t maxVertices,
                                   std::int32_t maxHoleSize, float featureAngle, float maxNormalDeviation,
                                   bool equalizeAndRelax)
{
    OpenMesh::FPropHandleT<float> size;
    if (!prepare(*mMesh, size, mMaxHoleSize, maxHoleSize))
        return;
    // The run reads both angles through its owner, in radians, so they are set before the first
    // phase starts.
    mFeatureAngle = toRadians(featureAngle);
    mMaxNormalDeviation = toRadians(maxNormalDeviation);
    fillSmallHoles(*mMesh, mMaxHoleSize);
    Run run(*this, size);
    run.statistics();
    // For a target of 3 the bounds are 4 and 2.4. An edge whose two face sizes both lie between
    // them is neither split nor collapsed.
    const float upper = 1.3333334f * targetSize, lower = 0.8f * targetSize;
    // At least one round runs, even for 0 or a negative count.
    for (std::int32_t i = 1; i <= std::max(iterations, 1); ++i) {
        logLine("Remeshing : ", i, " - Splitting long edges.");
        run.splitLongEdges(upper, maxVertices);
        run.statistics();
        logLine("Remeshing : ", i, " - Collapsing short edges.");
        run.collapseShortEdges(lower, upper);
        run.statistics();
        // Flipping and relaxing come last, so the next round's splits and collapses start from the
        // sizes they leave behind.
        if (equalizeAndRelax) {
            logLine("Remeshing : ", i, " - Equalizing valences.");
            run.equalizeValences();
            run.statistics();
            logLine("Remeshing : ", i, " - Tangential relaxation.");
            run.relax();
            run.statistics();
        }
    }
}

} // namespace VeskCore

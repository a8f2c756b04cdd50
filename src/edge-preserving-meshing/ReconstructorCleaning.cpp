// Cleaning of the inside region: rebuild by mask, largest component and
// removal of the tetrahedra around complex edges.
#include "edge-preserving-meshing/Reconstructor.h"

#include "edge-preserving-meshing/TriangulationComponents.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"

#include <algorithm>

namespace VeskQuillon {

// Keeps the tetrahedra whose mask entry is true and recomputes the faces. A true entry does not
// save an infinite or invalid tetrahedron: both are dropped whatever the mask says. The survivors
// keep their order but close the gaps, so labels, masks and tetrahedron indices made before the
// call no longer apply after it.
void Reconstructor::rebuildTriangulation(const std::vector<bool>& mask)
{
    if (mTriangulation.getTetrahedraCount() == 0)
        return;
    VESK_CHECK(mask.size() == std::size_t(mTriangulation.getTetrahedraCount()), ,
               "Reconstructor::rebuildTriangulation - Invalid triangulation.");
    const std::vector<Tetrahedron>& tets = mTriangulation.getTetrahedra();
    std::vector<Tetrahedron> kept;
    for (std::size_t i = 0; i < tets.size(); ++i)
        if (mask[i] && !tets[i].isInfinite() && tets[i].isValid())
            kept.push_back(tets[i]);
    mTriangulation.setTetrahedra(std::move(kept));
    // Faces between a kept and a dropped tetrahedron now have one side, which is how the later
    // steps recognise the surface.
    mTriangulation.updateConnectivity(false);
}

// Does nothing unless keepLargestComponent is set. The labels come one per tetrahedron in
// triangulation order, so they turn directly into the mask that rebuildTriangulation expects.
void Reconstructor::computeMaxComponent()
{
    if (mTriangulation.getTetrahedraCount() == 0 || !mParameters->keepLargestComponent)
        return;
    logStageStart("Computing max connected component...");
    TriangulationComponents components(mTriangulation, mVertices);
    if (components.computeAll() == 0) {
        VESK_FAIL("Reconstructor::computeMaxComponent - Invalid triangulation.");
        return;
    }
    const int largest = components.getLargestComponent();
    const std::vector<int>& labels = components.getLabels();
    std::vector<bool> mask(labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i)
        mask[i] = labels[i] == largest;
    rebuildTriangulation(mask);
    logStageDone();
}

// Repeats removeComplexEdges until a pass removes nothing. One pass is not enough, because
// dropping tetrahedra exposes new boundary faces, and these can make further edges complex. A pass
// can only lower the count, so the loop ends.
void Reconstructor::removeAllComplexEdges()
{
    if (mTriangulation.getTetrahedraCount() == 0)
        return;
    logStageStart("Removing complex edges...");
    for (;;) {
        if (aborted())
            return;
        const int before = mTriangulation.getTetrahedraCount();
        removeComplexEdges();
        const int after = mTriangulation.getTetrahedraCount();
        if (after == before)
            break;
        if (mParameters->verbosity >= 1)
            VeskCore::logLine("Number of tetrahedra : ", after, " [removed ", before - after, "]");
    }
    logStageDone();
}

namespace {

// Packs an undirected edge into one sortable number, smaller index in the upper half. Both (7, 3)
// and (3, 7) give 3 * 2^32 + 7 = 12884901895, so the two triangles that share an edge agree on its
// key.
std::uint64_t edgeKey(std::int32_t a, std::int32_t b)
{
    const std::uint32_t lo = std::uint32_t(std::min(a, b)), hi = std::uint32_t(std::max(a, b));
    return std::uint64_t(lo) << 32 | hi;
}

} // namespace

// One pass: finds the edges with more than two boundary faces, groups the tetrahedra around each,
// and keeps only the largest connected group at that edge. For example, two tetrahedra that touch
// along a single edge give it four boundary faces; they form two groups there and one of them
// goes.
void Reconstructor::removeComplexEdges()
{
    if (mTriangulation.getTetrahedraCount() == 0)
        return;
    const std::vector<Face>& faces = mTriangulation.getFaces();
    const std::vector<Tetrahedron>& tets = mTriangulation.getTetrahedra();
    const auto triangleOf = [&](const Face& f, int side) {
        return tets[std::size_t(f.getTetrahedronIdx(side))].getTriangle(f.getTriangleIdx(side));
    };

    // Edges with more than two boundary faces.
    std::vector<std::uint64_t> edges;
    for (const Face& f : faces)
        if (f.getSideInfoCount() == 1) {
            const Triangle t = triangleOf(f, 0);
            edges.push_back(edgeKey(t[0], t[1]));
            edges.push_back(edgeKey(t[1], t[2]));
            edges.push_back(edgeKey(t[2], t[0]));
        }
    // Sorting puts equal keys side by side, so the length of a run is the number of boundary faces
    // at that edge. The resulting complexEdges list is sorted as well, which the binary search
    // below depends on.
    std::sort(edges.begin(), edges.end());
    std::vector<std::uint64_t> complexEdges;
    for (std::size_t i = 0; i < edges.size();) {
        std::size_t j = i;
        while (j < edges.size() && edges[j] == edges[i])
            ++j;
        if (j - i > 2)
            complexEdges.push_back(edges[i]);
        i = j;
    }
    edges.clear();
    edges.shrink_to_fit();
    if (complexEdges.empty())
        return;

    // Records (edge, tetrahedron, number of tetrahedra of the face through
    // which it was found), in face order within an edge.
    struct Record {
        std::uint64_t edge;
        std::int32_t tetrahedron;
        std::int32_t faceSides;
    };
    // The ends of the complex edges are marked (when they are vertices): an
    // edge with an unmarked end is not searched for.
    const std::uint32_t vertexCount = std::uint32_t(mVertices.cols());
    bool vertexEnds = true;
    for (const std::uint64_t key : complexEdges)
        vertexEnds = vertexEnds && std::uint32_t(key >> 32) < vertexCount && std::uint32_t(key) < vertexCount;
    std::vector<char> onComplexEdge(vertexEnds ? vertexCount : 0, 0);
    for (const std::uint64_t key : complexEdges)
        if (vertexEnds) {
            onComplexEdge[std::uint32_t(key >> 32)] = 1;
            onComplexEdge[std::uint32_t(key)] = 1;
        }
    const auto marked = [&](std::int32_t v) {
        return !vertexEnds || (std::uint32_t(v) < vertexCount && onComplexEdge[std::uint32_t(v)] != 0);
    };
    std::vector<Record> records;
    for (const Face& f : faces)
        for (int s = 0; s < f.getSideInfoCount(); ++s) {
            const Triangle t = triangleOf(f, s);
            const bool ends[3] = {marked(t[0]), marked(t[1]), marked(t[2])};
            for (int e = 0; e < 3; ++e) {
                // A cheap filter before the search. Two marked ends do not prove a complex edge:
                // with (1, 2) and (3, 4) complex, the edge (2, 3) passes here and is rejected by
                // the search.
                if (!ends[e] || !ends[(e + 1) % 3])
                    continue;
                const std::uint64_t key = edgeKey(t[e], t[(e + 1) % 3]);
                if (std::binary_search(complexEdges.begin(), complexEdges.end(), key))
                    records.push_back(Record{key, f.getTetrahedronIdx(s), f.getSideInfoCount()});
            }
        }
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.edge < b.edge; });

    // All edges are judged on the same unchanged triangulation and only clear entries in this
    // mask. A tetrahedron rejected at one edge therefore stays rejected even if it belongs to the
    // largest group at another.
    std::vector<bool> mask(tets.size(), true);
    TriangulationComponents components(mTriangulation, mVertices);
    std::vector<int> group;
    for (std::size_t i = 0; i < records.size();) {
        std::size_t j = i;
        int boundary = 0;
        group.clear();
        for (; j < records.size() && records[j].edge == records[i].edge; ++j) {
            // Two faces of a tetrahedron meet at each of its edges, so the same tetrahedron
            // normally enters the group twice. The labels are read by position in the group, which
            // makes the repetition harmless.
            group.push_back(records[j].tetrahedron);
            // Adds 1 for a boundary face and 0 for a face with two sides. Each fan of tetrahedra
            // around an edge ends in two boundary faces, so the sum must be even.
            boundary += 2 - records[j].faceSides;
        }
        // Has to come before the check below, whose continue would otherwise return to the same
        // edge forever.
        i = j;
        if (boundary % 2 != 0 || components.compute(group) == 0) {
            VESK_FAIL("Reconstructor::removeComplexEdges - Invalid triangulation.");
            continue;
        }
        const int largest = components.getLargestComponent();
        const std::vector<int>& labels = components.getLabels();
        for (std::size_t k = 0; k < group.size(); ++k)
            if (labels[k] != largest)
                mask[std::size_t(group[k])] = false;
    }
    rebuildTriangulation(mask);
}

} // namespace VeskQuillon

#include "edge-preserving-meshing/TriangulationProcessing.h"

#include "edge-preserving-meshing/MeshingConstants.h"
#include "edge-preserving-meshing/Triangulation.h"
#include "edge-preserving-meshing/TriangulationHelper.h"

#include "VeskCore/Assert.h"

#include <algorithm>
#include <numeric>

namespace VeskQuillon {

namespace {

// The neighbour e of the oriented tetrahedron o across the face opposite
// o's vertex u, with e's apex w, listing the shared triangle the other way.
bool turnAcross(const Tetrahedron& o, std::int32_t u, std::int32_t w, Tetrahedron& next)
{
    if (u == o[0])
        next = Tetrahedron(o[1], o[2], o[3], w);
    else if (u == o[1])
        next = Tetrahedron(o[0], o[3], o[2], w);
    else if (u == o[2])
        next = Tetrahedron(o[0], o[1], o[3], w);
    else if (u == o[3])
        next = Tetrahedron(o[0], o[2], o[1], w);
    else
        return false;
    return true;
}

// Queue positions ahead of the walk at which a tetrahedron's face list,
// its faces and then its neighbours are fetched: each stage reads what the
// stage before fetched, so the walk rarely waits on memory.
constexpr std::size_t kFetchList = 24, kFetchFaces = 16, kFetchNeighbours = 8;

// A breadth-first walk from the seed over face neighbours not yet
// oriented, each turned to list the shared triangle the other way.
void walkFrom(std::uint32_t seed, const std::vector<Tetrahedron>& input, const std::vector<Face>& faces,
              const IndexLists& t2f, std::vector<Tetrahedron>& oriented, std::vector<std::uint32_t>& queue)
{
    oriented[seed] = input[seed];
    queue.assign(1, seed);
    for (std::size_t head = 0; head < queue.size(); ++head) {
        if (head + kFetchList < queue.size())
            __builtin_prefetch(t2f[queue[head + kFetchList]].begin());
        if (head + kFetchFaces < queue.size())
            for (std::int32_t fi : t2f[queue[head + kFetchFaces]])
                __builtin_prefetch(&faces[std::size_t(fi)]);
        if (head + kFetchNeighbours < queue.size())
            for (std::int32_t fi : t2f[queue[head + kFetchNeighbours]]) {
                const Face& f = faces[std::size_t(fi)];
                for (int side = 0; side < f.getSideInfoCount(); ++side) {
                    const std::size_t t = std::size_t(f.getTetrahedronIdx(side));
                    __builtin_prefetch(&oriented[t]);
                    __builtin_prefetch(&input[t]);
                }
            }
        const std::uint32_t g = queue[head];
        for (std::int32_t fi : t2f[g]) {
            const Face& f = faces[std::size_t(fi)];
            if (f.getSideInfoCount() < 2)
                continue;
            int mine;
            if (std::uint32_t(f.getTetrahedronIdx(0)) == g)
                mine = 0;
            else if (std::uint32_t(f.getTetrahedronIdx(1)) == g)
                mine = 1;
            else {
                VESK_FAIL("TriangulationProcessing::orientTetrahedra - Invalid face.");
                continue;
            }
            const std::int32_t e = f.getTetrahedronIdx(1 - mine);
            if (oriented[std::size_t(e)].isValid())
                continue;
            const std::int32_t u = input[g].getIdxOppositeToTriangle(f.getTriangleIdx(mine));
            const std::int32_t w = input[std::size_t(e)].getIdxOppositeToTriangle(f.getTriangleIdx(1 - mine));
            if (!turnAcross(oriented[g], u, w, oriented[std::size_t(e)])) {
                VESK_FAIL("TriangulationProcessing::orientTetrahedra - Invalid face.");
                continue;
            }
            queue.push_back(std::uint32_t(e));
        }
    }
}

} // namespace

int TriangulationProcessing::orientTetrahedra(Triangulation& triangulation, const Eigen::Matrix3Xd& positions,
                                              bool closeBoundary)
{
    const std::size_t T = std::size_t(triangulation.getTetrahedraCount());
    VESK_CHECK(T > 0, 0, "TriangulationProcessing::orientTetrahedra - Invalid input.");
    TriangulationHelper helper;
    helper.init(triangulation, positions, TriangulationHelper::TetrahedraToFaces);
    const IndexLists& t2f = helper.getTetrahedraToFaces();
    const std::vector<Tetrahedron>& input = triangulation.getTetrahedra();
    const std::vector<Face>& faces = triangulation.getFaces();
    std::vector<Tetrahedron> oriented(T);

    // Seeds in order of decreasing volume, the first index on ties; only
    // tetrahedra of positive volume can be seeds.
    std::vector<double> volume(T);
    const std::int64_t count = std::int64_t(T);
#pragma omp parallel for schedule(static) if (count > kParallelMinimum)
    for (std::int64_t i = 0; i < count; ++i)
        volume[std::size_t(i)] = input[std::size_t(i)].computeVolume(positions);
    const auto before = [&](std::uint32_t a, std::uint32_t b) {
        return volume[a] > volume[b] || (volume[a] == volume[b] && a < b);
    };
    // The first seed is the largest; the others, usually none, are sorted
    // once it is walked.
    std::uint32_t first = std::uint32_t(T);
#pragma omp parallel if (count > kParallelMinimum)
    {
        std::uint32_t best = std::uint32_t(T);
#pragma omp for schedule(static) nowait
        for (std::int64_t i = 0; i < count; ++i)
            if (volume[std::size_t(i)] > 0.0 && (best == T || before(std::uint32_t(i), best)))
                best = std::uint32_t(i);
#pragma omp critical(orientFirstSeed)
        if (best != T && (first == T || before(best, first)))
            first = best;
    }
    VESK_CHECK(first != T, 0, "TriangulationProcessing::orientTetrahedra - Invalid input.");

    std::vector<std::uint32_t> queue;
    walkFrom(first, input, faces, t2f, oriented, queue);
    int seeds = 1;
    std::vector<std::uint32_t> order;
    for (std::size_t i = 0; i < T; ++i)
        if (volume[i] > 0.0 && !oriented[i].isValid())
            order.push_back(std::uint32_t(i));
    std::sort(order.begin(), order.end(), before);
    for (std::uint32_t seed : order) {
        if (oriented[seed].isValid())
            continue;
        ++seeds;
        walkFrom(seed, input, faces, t2f, oriented, queue);
    }
    volume.clear();
    volume.shrink_to_fit();
    helper.clear();
    // The faces stay; only their sides' local triangles change.
    if (!triangulation.reorderTetrahedra(oriented, closeBoundary)) {
        triangulation.setTetrahedra(std::move(oriented));
        triangulation.updateConnectivity(closeBoundary);
    }
    return seeds;
}

} // namespace VeskQuillon

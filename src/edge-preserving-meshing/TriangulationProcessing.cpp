#include "edge-preserving-meshing/TriangulationProcessing.h"

#include "edge-preserving-meshing/MeshingConstants.h"
#include "edge-preserving-meshing/Triangulation.h"
#include "edge-preserving-meshing/TriangulationHelper.h"

#include "VeskCore/Assert.h"

#include <algorithm>
#include <numeric>

namespace VeskQuillon {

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
    std::vector<std::uint32_t> order;
    order.reserve(T);
    for (std::size_t i = 0; i < T; ++i)
        if (volume[i] > 0.0)
            order.push_back(std::uint32_t(i));
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return volume[a] > volume[b]; });
    VESK_CHECK(!order.empty(), 0, "TriangulationProcessing::orientTetrahedra - Invalid input.");
    volume.clear();
    volume.shrink_to_fit();

    int seeds = 0;
    std::vector<std::uint32_t> queue;
    for (std::uint32_t seed : order) {
        if (oriented[seed].isValid())
            continue;
        ++seeds;
        oriented[seed] = input[seed];
        queue.clear();
        queue.push_back(seed);
        for (std::size_t head = 0; head < queue.size(); ++head) {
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
                const Tetrahedron& o = oriented[g];
                Tetrahedron next;
                if (u == o[0])
                    next = Tetrahedron(o[1], o[2], o[3], w);
                else if (u == o[1])
                    next = Tetrahedron(o[0], o[3], o[2], w);
                else if (u == o[2])
                    next = Tetrahedron(o[0], o[1], o[3], w);
                else if (u == o[3])
                    next = Tetrahedron(o[0], o[2], o[1], w);
                else {
                    VESK_FAIL("TriangulationProcessing::orientTetrahedra - Invalid face.");
                    continue;
                }
                oriented[std::size_t(e)] = next;
                queue.push_back(std::uint32_t(e));
            }
        }
    }
    helper.clear();
    triangulation.setTetrahedra(std::move(oriented));
    triangulation.updateConnectivity(closeBoundary);
    return seeds;
}

} // namespace VeskQuillon

// The lines of sight of the edge-preserving mesher: from every point of the
// Delaunay tetrahedralization of random points in the unit cube
// (VESK_BENCH_EPM_POINTS, 200,000 by default) to a camera outside the cube,
// traced on one thread in index order, each next line's star fetched ahead
// as the reconstructor does; and the orientation of that
// tetrahedralization's tetrahedra, as qhull lists them, on the job's
// threads. The whole mesher beside its peers, and the max flow of a saved
// graph beside libmaxflow's, is epm_bench.
#include <benchmark/benchmark.h>

#include "edge-preserving-meshing/RandomTetrahedralization.h"
#include "edge-preserving-meshing/TriangulationPicker.h"

#include <algorithm>
#include <cstdlib>

namespace {

const int kPoints = std::getenv("VESK_BENCH_EPM_POINTS") ? std::atoi(std::getenv("VESK_BENCH_EPM_POINTS")) : 200000;

const EpmTest::RandomTetrahedralization& cube()
{
    static const EpmTest::RandomTetrahedralization t(kPoints);
    return t;
}

void BM_LinesOfSight(benchmark::State& state)
{
    const EpmTest::RandomTetrahedralization& c = cube();
    Eigen::Matrix3Xd camera(3, 1);
    camera << 3.0, 0.4, 0.7;
    VeskQuillon::TriangulationPicker picker(c.positions, camera, c.helper, c.triangulation);
    std::int64_t crossings = 0;
    for (auto _ : state)
        for (int v = 0; v < int(c.positions.cols()); ++v) {
            picker.prefetch(v + 1 < int(c.positions.cols()) ? v + 1 : v);
            picker.intersectRay(0, v, 0.0);
            crossings += std::int64_t(picker.getResult().size());
        }
    state.SetItemsProcessed(state.iterations() * c.positions.cols());
    state.counters["crossings per line"] =
        double(crossings) / double(std::max<std::int64_t>(1, state.iterations() * c.positions.cols()));
}
BENCHMARK(BM_LinesOfSight)->Unit(benchmark::kMillisecond);

void BM_OrientTetrahedra(benchmark::State& state)
{
    const EpmTest::RandomTetrahedralization& c = cube();
    VeskQuillon::Triangulation unoriented;
    {
        VeskCore::QHullInterface qhull(c.positions);
        const std::vector<std::int32_t> s = qhull.computeAndGetDelaunayTriangulation(true, false, 0.0, nullptr);
        for (std::size_t k = 0; k + 3 < s.size(); k += 4)
            unoriented.addTetrahedron(VeskQuillon::Tetrahedron(s[k], s[k + 1], s[k + 2], s[k + 3]));
        unoriented.updateConnectivity(false);
    }
    for (auto _ : state) {
        state.PauseTiming();
        VeskQuillon::Triangulation t = unoriented;
        state.ResumeTiming();
        benchmark::DoNotOptimize(VeskQuillon::TriangulationProcessing::orientTetrahedra(t, c.positions, true));
    }
    state.counters["tetrahedra"] = unoriented.getTetrahedraCount();
}
BENCHMARK(BM_OrientTetrahedra)->Unit(benchmark::kMillisecond);

} // namespace

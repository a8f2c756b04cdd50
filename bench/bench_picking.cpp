// Picking rays against a 10-million-point cloud and a 1-million-triangle
// grid mesh, as the 3-D view picks on a click.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Rendering/RayPicker.h"

namespace {

const std::vector<double>& cloud()
{
    // Holds 30,000,000 doubles, about 240 MB, from the first call until the program exits.
    static const std::vector<double> points = [] {
        std::mt19937_64 gen(3);
        std::vector<double> p(3 * 10000000);
        // The shift keeps the upper 53 of 64 bits, as many as a double's significand holds, and
        // the scale by 2^-53 maps them exactly into [0, 1). Times 100, the points fill a cube of
        // side 100. No library distribution is involved, so the values do not depend on the
        // standard library.
        for (double& v : p)
            v = double(gen() >> 11) * 0x1.0p-53 * 100.0;
        return p;
    }();
    return points;
}

// A 708 x 708 vertex height field: about a million triangles.
struct GridMesh {
    std::vector<double> vertices;
    std::vector<std::uint32_t> triangles;
};

const GridMesh& grid()
{
    static const GridMesh mesh = [] {
        const std::uint32_t n = 708;
        GridMesh m;
        // Stored row by row, so vertex (x, y) has index y * n + x, which the triangles rely on.
        // Heights run from 0 to 0.4: (1, 0) gives 7 % 5 = 2, so 0.2.
        for (std::uint32_t y = 0; y < n; ++y)
            for (std::uint32_t x = 0; x < n; ++x)
                m.vertices.insert(m.vertices.end(), {double(x), double(y), 0.1 * double((x * 7 + y * 3) % 5)});
        for (std::uint32_t y = 0; y + 1 < n; ++y)
            for (std::uint32_t x = 0; x + 1 < n; ++x) {
                // The lower corner of one of 707 x 707 cells, each split along the diagonal from i
                // + 1 to i + n. Both triangles wind counter-clockwise seen from above, and
                // together they make 999,698.
                const std::uint32_t i = y * n + x;
                m.triangles.insert(m.triangles.end(), {i, i + 1, i + n, i + 1, i + n + 1, i + n});
            }
        return m;
    }();
    return mesh;
}

void BM_NearestPointToRay(benchmark::State& state)
{
    const std::vector<double>& p = cloud();
    RayPicker picker;
    for (auto _ : state)
        benchmark::DoNotOptimize(picker.nearestPointToRay(p.data(), RayPicker::Index(p.size() / 3),
                                                          Eigen::Vector3d(-10, 50, 50), Eigen::Vector3d(110, 52, 49)));
    // Counts the whole cloud for each pick, so the rate reads as points per second.
    state.SetItemsProcessed(state.iterations() * RayPicker::Index(p.size() / 3));
}
BENCHMARK(BM_NearestPointToRay)->Unit(benchmark::kMillisecond);

void BM_PickMeshPoint(benchmark::State& state)
{
    const GridMesh& m = grid();
    RayPicker picker;
    double x, y, z;
    for (auto _ : state)
        benchmark::DoNotOptimize(picker.pickMeshPoint(m.vertices.data(), RayPicker::Index(m.vertices.size() / 3),
                                                      m.triangles.data(), RayPicker::Index(m.triangles.size() / 3),
                                                      Eigen::Vector3d(300.3, 200.7, 50), Eigen::Vector3d(301, 201, 0),
                                                      x, y, z));
    // Counts all triangles for each pick, however many the picker really tests.
    state.SetItemsProcessed(state.iterations() * RayPicker::Index(m.triangles.size() / 3));
}
BENCHMARK(BM_PickMeshPoint)->Unit(benchmark::kMillisecond);

} // namespace

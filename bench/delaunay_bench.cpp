// The 3-D Delaunay tetrahedralization beside CGAL's sequential
// Delaunay_triangulation_3 on the same samples of a notched box (the
// fusion's kind of input): runs alternate, ours on the given thread count,
// CGAL on one; prints each run, the medians, ours / CGAL, and whether the
// tetrahedra are the same.
//
//   delaunay_bench [points] [threads] [runs]
#include "edge-preserving-meshing/ParallelDelaunay.h"
#include "edge-preserving-meshing/SampledSolids.h"

#include <CGAL/Delaunay_triangulation_3.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Vb = CGAL::Triangulation_vertex_base_with_info_3<std::int32_t, Kernel>;
using Tds = CGAL::Triangulation_data_structure_3<Vb>;
using Delaunay = CGAL::Delaunay_triangulation_3<Kernel, Tds>;

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// CGAL's finite cells in our canonical form.
std::vector<std::int32_t> cgalTetrahedra(const Delaunay& dt)
{
    std::vector<std::int32_t> t;
    t.reserve(4 * dt.number_of_finite_cells());
    for (auto c = dt.finite_cells_begin(); c != dt.finite_cells_end(); ++c) {
        // CGAL's cells are positively oriented; ours the other way.
        t.insert(t.end(), {c->vertex(0)->info(), c->vertex(2)->info(), c->vertex(1)->info(), c->vertex(3)->info()});
    }
    VeskQuillon::canonicalTetrahedra(t);
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::atoi(argv[1]) : 539000;
    const int threads = argc > 2 ? std::atoi(argv[2]) : 1;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    const EpmTest::SampledScene s = EpmTest::sampleScene(EpmTest::notchedBox(1.0), n, 0.001, 20, 3.0, 5);
    std::vector<std::pair<Kernel::Point_3, std::int32_t>> input;
    input.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i)
        input.emplace_back(Kernel::Point_3(s.points(0, i), s.points(1, i), s.points(2, i)), i);

    std::printf("%d points; ours on %d threads, CGAL sequential\n", n, threads);
    std::vector<double> ours, peer;
    bool same = true;
    for (int r = 0; r < runs; ++r) {
        Clock::time_point start = Clock::now();
        const std::vector<std::int32_t> t = VeskQuillon::parallelDelaunay(s.points, threads);
        ours.push_back(since(start));
        start = Clock::now();
        const Delaunay dt(input.begin(), input.end());
        peer.push_back(since(start));
        if (r == 0)
            same = cgalTetrahedra(dt) == t;
        std::printf("run %d: ours %.3f s (%zu tetrahedra), CGAL %.3f s (%zu)\n", r + 1, ours.back(), t.size() / 4,
                    peer.back(), std::size_t(dt.number_of_finite_cells()));
    }
    std::printf("median: ours %.3f s, CGAL %.3f s, ours / CGAL %.2f, same tetrahedra: %s\n", median(ours),
                median(peer), median(ours) / median(peer), same ? "yes" : "no");
    return same ? 0 : 1;
}

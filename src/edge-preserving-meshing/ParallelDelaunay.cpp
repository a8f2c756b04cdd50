#include "edge-preserving-meshing/ParallelDelaunay.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <utility>

#include "VeskCore/Logger.h"
#include "VeskCore/Threads/Threads.h"

#if defined(VESK_HAVE_CGAL_TBB)
#include <CGAL/Delaunay_triangulation_3.h>
#include <CGAL/Delaunay_triangulation_cell_base_3.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_3.h>
#include <tbb/global_control.h>
#include <tbb/parallel_sort.h>
#endif

namespace VeskQuillon {

namespace {

// Fewer points per thread and the threads spend their time waiting on each
// other's cell locks (a thousand points on 16 threads: minutes).
constexpr Eigen::Index kPointsPerThread = 50000;
// Past three threads the insertions mostly wait on each other's cell locks
// too: on the 450,000 points of a full-size facade job, 1 to 4 threads take
// 3 to 5 s, 6 threads 7 s and 8 threads 15 s to minutes.
constexpr Eigen::Index kMostThreads = 3;

// The smallest index first by an even permutation (which keeps the
// orientation), then the other three turned so that the smallest of them
// comes next.
std::array<std::int32_t, 4> canonical(std::array<std::int32_t, 4> t)
{
    // Even permutations that bring position k to the front.
    static const int kToFront[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 3, 0, 1}, {3, 2, 1, 0}};
    const int k = int(std::min_element(t.begin(), t.end()) - t.begin());
    std::array<std::int32_t, 4> r;
    for (int i = 0; i < 4; ++i)
        r[i] = t[kToFront[k][i]];
    // Cyclic turns of the last three are even too.
    while (r[1] > r[2] || r[1] > r[3]) {
        const std::int32_t first = r[1];
        r[1] = r[2];
        r[2] = r[3];
        r[3] = first;
    }
    return r;
}

} // namespace

void canonicalTetrahedra(std::vector<std::int32_t>& simplices)
{
    const std::int64_t n = std::int64_t(simplices.size() / 4);
    std::vector<std::array<std::int32_t, 4>> tetrahedra(static_cast<std::size_t>(n));
#pragma omp parallel for schedule(static) if (n > 100000)
    for (std::int64_t k = 0; k < n; ++k)
        tetrahedra[std::size_t(k)] =
            canonical({simplices[std::size_t(4 * k)], simplices[std::size_t(4 * k + 1)],
                       simplices[std::size_t(4 * k + 2)], simplices[std::size_t(4 * k + 3)]});
    // Distinct tetrahedra: any sort gives the one order.
#if defined(VESK_HAVE_CGAL_TBB)
    tbb::parallel_sort(tetrahedra.begin(), tetrahedra.end());
#else
    std::sort(tetrahedra.begin(), tetrahedra.end());
#endif
#pragma omp parallel for schedule(static) if (n > 100000)
    for (std::int64_t k = 0; k < n; ++k)
        std::copy(tetrahedra[std::size_t(k)].begin(), tetrahedra[std::size_t(k)].end(),
                  simplices.begin() + std::ptrdiff_t(4 * k));
    simplices.resize(std::size_t(4 * n));
}

#if defined(VESK_HAVE_CGAL_TBB)

bool parallelDelaunayAvailable()
{
    return true;
}

std::vector<std::int32_t> parallelDelaunay(const Eigen::Matrix3Xd& points, int threads)
{
    using K = CGAL::Exact_predicates_inexact_constructions_kernel;
    using Vb = CGAL::Triangulation_vertex_base_with_info_3<std::int32_t, K>;
    using Cb = CGAL::Delaunay_triangulation_cell_base_3<K>;
    using Tds = CGAL::Triangulation_data_structure_3<Vb, Cb, CGAL::Parallel_tag>;
    using Triangulation = CGAL::Delaunay_triangulation_3<K, Tds>;

    std::vector<std::int32_t> result;
    const Eigen::Index n = points.cols();
    if (n < 4)
        return result;
    const int requested = threads > 0 ? threads : VeskCore::Threads::workerThreads();
    tbb::global_control parallelism(tbb::global_control::max_allowed_parallelism, std::size_t(std::max(1, requested)));
    // Points at one position: the one of the smallest index stands for all
    // (qhull leaves the others out too), whichever thread meets them first.
    // The order is total, so sorting on threads gives the one order.
    std::vector<std::int32_t> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    tbb::parallel_sort(order.begin(), order.end(), [&points](std::int32_t a, std::int32_t b) {
        const auto pa = points.col(a), pb = points.col(b);
        if (pa(0) != pb(0))
            return pa(0) < pb(0);
        if (pa(1) != pb(1))
            return pa(1) < pb(1);
        if (pa(2) != pb(2))
            return pa(2) < pb(2);
        return a < b;
    });
    std::vector<std::pair<K::Point_3, std::int32_t>> input;
    input.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::int32_t k = order[i];
        if (i > 0 && points.col(k) == points.col(order[i - 1]))
            continue;
        input.emplace_back(K::Point_3(points(0, k), points(1, k), points(2, k)), k);
    }
    order.clear();
    order.shrink_to_fit();

    const Eigen::Vector3d lo = points.rowwise().minCoeff(), hi = points.rowwise().maxCoeff();
    const int count = int(std::min<Eigen::Index>(
        {Eigen::Index(requested), std::max<Eigen::Index>(1, n / kPointsPerThread), kMostThreads}));
    {
        // The insertion's own limit.
        tbb::global_control insertion(tbb::global_control::max_allowed_parallelism, std::size_t(std::max(1, count)));
        Triangulation::Lock_data_structure locks(CGAL::Bbox_3(lo(0), lo(1), lo(2), hi(0), hi(1), hi(2)), 50);
        Triangulation triangulation(input.begin(), input.end(), &locks);
        input.clear();
        input.shrink_to_fit();
        if (triangulation.dimension() < 3)
            return result;

        result.reserve(4 * triangulation.number_of_finite_cells());
        for (auto cell = triangulation.finite_cells_begin(); cell != triangulation.finite_cells_end(); ++cell) {
            std::int32_t v[4];
            for (int i = 0; i < 4; ++i)
                v[i] = cell->vertex(i)->info();
            // CGAL's cells are positively oriented (exactly); qhull's rule
            // wants the other orientation.
            std::swap(v[1], v[2]);
            result.insert(result.end(), v, v + 4);
        }
    }
    canonicalTetrahedra(result);
    return result;
}

#else

bool parallelDelaunayAvailable()
{
    return false;
}

std::vector<std::int32_t> parallelDelaunay(const Eigen::Matrix3Xd&, int)
{
    return std::vector<std::int32_t>();
}

#endif

} // namespace VeskQuillon

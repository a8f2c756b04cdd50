#include "edge-preserving-meshing/ParallelDelaunay.h"

#include "edge-preserving-meshing/DelaunayTriangulator.h"
#include "edge-preserving-meshing/SpatialOrder.h"

#include "VeskCore/Threads/Threads.h"

#include <algorithm>
#include <array>
#include <parallel/algorithm>
#include <utility>

namespace VeskQuillon {

namespace {

// Below this many items a sort or a loop runs on the calling thread.
constexpr std::int64_t kParallelItems = 100000;
// Points of the first round of insertion, about.
constexpr std::int64_t kFirstRound = 2000;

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

template <typename Iterator, typename Less>
void sortOn(Iterator begin, Iterator end, Less less, int threads)
{
    if (threads > 1 && end - begin > kParallelItems)
        __gnu_parallel::sort(begin, end, less, __gnu_parallel::default_parallel_tag(threads));
    else
        std::sort(begin, end, less);
}

void canonicalOn(std::vector<std::int32_t>& simplices, int threads)
{
    const std::int64_t n = std::int64_t(simplices.size() / 4);
    simplices.resize(std::size_t(4 * n));
    if (n == 0)
        return;
    std::vector<std::array<std::int32_t, 4>> tetrahedra(static_cast<std::size_t>(n));
#pragma omp parallel for schedule(static) num_threads(threads) if (threads > 1 && n > kParallelItems)
    for (std::int64_t k = 0; k < n; ++k)
        tetrahedra[std::size_t(k)] =
            canonical({simplices[std::size_t(4 * k)], simplices[std::size_t(4 * k + 1)],
                       simplices[std::size_t(4 * k + 2)], simplices[std::size_t(4 * k + 3)]});
    // Distinct tetrahedra: any sort gives the one order. Counted into
    // buckets by their first index, each bucket then sorted on its own.
    std::int32_t lowest = tetrahedra[0][0], highest = lowest;
    for (const auto& t : tetrahedra) {
        lowest = std::min(lowest, t[0]);
        highest = std::max(highest, t[0]);
    }
    std::vector<std::int64_t> start(std::size_t(std::int64_t(highest) - lowest + 2), 0);
    for (const auto& t : tetrahedra)
        ++start[std::size_t(t[0] - lowest + 1)];
    for (std::size_t b = 1; b < start.size(); ++b)
        start[b] += start[b - 1];
    std::vector<std::int64_t> fill(start.begin(), start.end() - 1);
    std::vector<std::array<std::int32_t, 4>> sorted(tetrahedra.size());
    for (const auto& t : tetrahedra)
        sorted[std::size_t(fill[std::size_t(t[0] - lowest)]++)] = t;
    const std::int64_t buckets = std::int64_t(start.size()) - 1;
#pragma omp parallel for schedule(static, 4096) num_threads(threads) if (threads > 1 && n > kParallelItems)
    for (std::int64_t b = 0; b < buckets; ++b)
        std::sort(sorted.begin() + start[std::size_t(b)], sorted.begin() + start[std::size_t(b + 1)]);
#pragma omp parallel for schedule(static) num_threads(threads) if (threads > 1 && n > kParallelItems)
    for (std::int64_t k = 0; k < n; ++k)
        std::copy(sorted[std::size_t(k)].begin(), sorted[std::size_t(k)].end(),
                  simplices.begin() + std::ptrdiff_t(4 * k));
}

} // namespace

void canonicalTetrahedra(std::vector<std::int32_t>& simplices)
{
    canonicalOn(simplices, VeskCore::Threads::workerThreads());
}

bool parallelDelaunayAvailable()
{
    return true;
}

std::vector<std::int32_t> parallelDelaunay(const Eigen::Matrix3Xd& points, int threads)
{
    std::vector<std::int32_t> result;
    const Eigen::Index n = points.cols();
    if (n < 4 || !points.allFinite())
        return result;
    threads = std::max(1, threads > 0 ? threads : VeskCore::Threads::workerThreads());

    // The lexicographic order ranks the points for the perturbation; points
    // at one position are one point, the one of the smallest index (qhull
    // leaves the others out too).
    std::vector<std::int32_t> byPosition(static_cast<std::size_t>(n));
    for (Eigen::Index i = 0; i < n; ++i)
        byPosition[std::size_t(i)] = std::int32_t(i);
    sortOn(byPosition.begin(), byPosition.end(),
           [&points](std::int32_t a, std::int32_t b) {
               const double *pa = points.col(a).data(), *pb = points.col(b).data();
               if (pa[0] != pb[0])
                   return pa[0] < pb[0];
               if (pa[1] != pb[1])
                   return pa[1] < pb[1];
               if (pa[2] != pb[2])
                   return pa[2] < pb[2];
               return a < b;
           },
           threads);
    std::vector<std::int32_t> distinct;
    distinct.reserve(byPosition.size());
    for (std::size_t i = 0; i < byPosition.size(); ++i)
        if (i == 0 || points.col(byPosition[i]) != points.col(byPosition[i - 1]))
            distinct.push_back(byPosition[i]);
    byPosition.clear();
    byPosition.shrink_to_fit();

    // Insertion in rounds of random points, each twice the one before, each
    // in Morton order: every walk starts near its point, and every round
    // sees a triangulation of points spread over the whole set.
    const std::int64_t m = std::int64_t(distinct.size());
    int rounds = 1;
    while (rounds < 24 && (std::int64_t(kFirstRound) << rounds) < m)
        ++rounds;
    const MortonGrid grid = mortonGrid(points);
    std::vector<std::pair<std::uint64_t, std::int32_t>> keys(distinct.size());
#pragma omp parallel for schedule(static) num_threads(threads) if (threads > 1 && m > kParallelItems)
    for (std::int64_t r = 0; r < m; ++r) {
        // Half the points in the last round, a quarter in the one before...
        std::uint64_t h = std::uint64_t(r) + 0x9e3779b97f4a7c15ull;
        h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ull;
        h = (h ^ (h >> 27)) * 0x94d049bb133111ebull;
        h ^= h >> 31;
        const int fromLast = std::min(__builtin_clzll(h | 1), rounds - 1);
        const std::uint64_t round = std::uint64_t(rounds - 1 - fromLast);
        keys[std::size_t(r)] = {round << 58 | mortonCode(grid, points.col(distinct[std::size_t(r)])) >> 5,
                                std::int32_t(r)};
    }
    sortOn(keys.begin(), keys.end(), std::less<std::pair<std::uint64_t, std::int32_t>>(), threads);
    std::vector<double> xyz(std::size_t(3 * m));
    std::vector<std::int32_t> rank(distinct.size()), original(distinct.size());
#pragma omp parallel for schedule(static) num_threads(threads) if (threads > 1 && m > kParallelItems)
    for (std::int64_t k = 0; k < m; ++k) {
        const std::int32_t r = keys[std::size_t(k)].second;
        rank[std::size_t(k)] = r;
        original[std::size_t(k)] = distinct[std::size_t(r)];
        const auto p = points.col(original[std::size_t(k)]);
        std::copy(p.data(), p.data() + 3, xyz.begin() + std::ptrdiff_t(3 * k));
    }
    // Where each round starts in the order of insertion.
    std::vector<std::int32_t> batches;
    for (std::int64_t k = 1; k < m; ++k)
        if (keys[std::size_t(k)].first >> 58 != keys[std::size_t(k - 1)].first >> 58)
            batches.push_back(std::int32_t(k));
    keys.clear();
    keys.shrink_to_fit();

    DelaunayTriangulator triangulator(xyz.data(), rank.data(), std::int32_t(m));
    if (!triangulator.run(threads, batches))
        return result;
    result = triangulator.finiteTetrahedra();
    const std::int64_t count = std::int64_t(result.size());
#pragma omp parallel for schedule(static) num_threads(threads) if (threads > 1 && count > kParallelItems)
    for (std::int64_t k = 0; k < count; ++k)
        result[std::size_t(k)] = original[std::size_t(result[std::size_t(k)])];
    canonicalOn(result, threads);
    return result;
}

} // namespace VeskQuillon

#include "edge-preserving-meshing/ParallelDelaunay.h"

#include "edge-preserving-meshing/DelaunayTriangulator.h"
#include "edge-preserving-meshing/SpatialOrder.h"

#include "VeskCore/Threads/Threads.h"

#include <algorithm>
#include <array>
#include <limits>
#include <parallel/algorithm>
#include <utility>

namespace VeskQuillon {

namespace {

// Below this many items a sort or a loop runs on the calling thread.
constexpr std::int64_t kParallelItems = 100000;
// Points of the first round of insertion, about.
constexpr std::int64_t kFirstRound = 2000;
// First-index buckets of the canonical sort's first pass, at most.
constexpr std::int64_t kCoarseBuckets = 2048;

// The smallest index first by an even permutation (which keeps the
// orientation), then the other three turned so that the smallest of them
// comes next.
std::array<std::int32_t, 4> canonical(std::array<std::int32_t, 4> t)
{
    // Even permutations that bring position k to the front.
    static const int kToFront[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 3, 0, 1}, {3, 2, 1, 0}};
    int k = 0;
    for (int i = 1; i < 4; ++i)
        k = t[i] < t[k] ? i : k;
    std::array<std::int32_t, 4> r;
    for (int i = 0; i < 4; ++i)
        r[i] = t[kToFront[k][i]];
    // Cyclic turns of the last three are even too.
    int m = 1;
    m = r[2] < r[m] ? 2 : m;
    m = r[3] < r[m] ? 3 : m;
    static const int kTurn[4][3] = {{1, 2, 3}, {1, 2, 3}, {2, 3, 1}, {3, 1, 2}};
    const std::int32_t a = r[kTurn[m][0]], b = r[kTurn[m][1]], c = r[kTurn[m][2]];
    r[1] = a;
    r[2] = b;
    r[3] = c;
    return r;
}

// The multiway merge sort: the default tag's choice stayed on one thread.
template <typename Iterator, typename Less>
void sortOn(Iterator begin, Iterator end, Less less, int threads)
{
    if (threads > 1 && end - begin > kParallelItems)
        __gnu_parallel::sort(begin, end, less, __gnu_parallel::multiway_mergesort_tag(threads));
    else
        std::sort(begin, end, less);
}

// Whether tetrahedron a comes before b, their first indices equal.
inline bool tailLess(const std::int32_t* a, const std::int32_t* b)
{
    if (a[1] != b[1])
        return a[1] < b[1];
    if (a[2] != b[2])
        return a[2] < b[2];
    return a[3] < b[3];
}

// Sorts the tetrahedra [begin, end) of one first index.
void sortBucket(std::int32_t* t, std::int64_t begin, std::int64_t end)
{
    if (end - begin > 32) {
        auto* first = reinterpret_cast<std::array<std::int32_t, 4>*>(t + 4 * begin);
        std::sort(first, first + (end - begin));
        return;
    }
    for (std::int64_t i = begin + 1; i < end; ++i) {
        std::int32_t key[4];
        std::copy(t + 4 * i, t + 4 * i + 4, key);
        std::int64_t j = i;
        for (; j > begin && tailLess(key, t + 4 * (j - 1)); --j)
            std::copy(t + 4 * (j - 1), t + 4 * j, t + 4 * j);
        std::copy(key, key + 4, t + 4 * j);
    }
}

// The canonical form of the tetrahedra, their indices first renamed
// through `rename` when given.
void canonicalOn(std::vector<std::int32_t>& simplices, int threads, const std::int32_t* rename = nullptr)
{
    static_assert(sizeof(std::array<std::int32_t, 4>) == 4 * sizeof(std::int32_t), "packed tetrahedra");
    const std::int64_t n = std::int64_t(simplices.size() / 4);
    simplices.resize(std::size_t(4 * n));
    if (n == 0)
        return;
    std::int32_t* t = simplices.data();
    const bool parallel = threads > 1 && n > kParallelItems;
    std::int32_t lowest = std::numeric_limits<std::int32_t>::max(), highest = std::numeric_limits<std::int32_t>::min();
#pragma omp parallel for schedule(static) num_threads(threads) if (parallel) reduction(min : lowest) reduction(max : highest)
    for (std::int64_t k = 0; k < n; ++k) {
        std::int32_t* q = t + 4 * k;
        std::array<std::int32_t, 4> r = {q[0], q[1], q[2], q[3]};
        if (rename)
            for (std::int32_t& v : r)
                v = rename[v];
        r = canonical(r);
        std::copy(r.begin(), r.end(), q);
        lowest = std::min(lowest, r[0]);
        highest = std::max(highest, r[0]);
    }
    // Distinct tetrahedra: any sort gives the one order. Counted into
    // coarse buckets of first indices (few enough that the scatter stays in
    // the cache), then each coarse bucket into buckets of one first index,
    // each sorted on its own.
    const std::int64_t range = std::int64_t(highest) - lowest + 1;
    int shift = 0;
    while ((range >> shift) > kCoarseBuckets)
        ++shift;
    const std::int64_t coarseCount = ((range - 1) >> shift) + 1;
    std::vector<std::int64_t> coarse(std::size_t(coarseCount + 1), 0);
    for (std::int64_t k = 0; k < n; ++k)
        ++coarse[std::size_t(((t[4 * k] - lowest) >> shift) + 1)];
    for (std::size_t b = 1; b < coarse.size(); ++b)
        coarse[b] += coarse[b - 1];
    std::vector<std::int32_t> scattered(simplices.size());
    {
        std::vector<std::int64_t> fill(coarse.begin(), coarse.end() - 1);
        std::int32_t* s = scattered.data();
        for (std::int64_t k = 0; k < n; ++k) {
            const std::int32_t* q = t + 4 * k;
            std::copy(q, q + 4, s + 4 * fill[std::size_t((q[0] - lowest) >> shift)]++);
        }
    }
    const std::int64_t fine = std::int64_t(1) << shift;
#pragma omp parallel num_threads(threads) if (parallel)
    {
        std::vector<std::int64_t> start(std::size_t(fine + 1));
#pragma omp for schedule(dynamic, 16)
        for (std::int64_t c = 0; c < coarseCount; ++c) {
            const std::int64_t begin = coarse[std::size_t(c)], end = coarse[std::size_t(c + 1)];
            const std::int32_t base = std::int32_t(lowest + (c << shift));
            const std::int32_t* from = scattered.data();
            std::fill(start.begin(), start.end(), begin);
            for (std::int64_t k = begin; k < end; ++k)
                ++start[std::size_t(from[4 * k] - base + 1)];
            for (std::size_t b = 1; b < start.size(); ++b)
                start[b] += start[b - 1] - begin;
            for (std::int64_t k = begin; k < end; ++k) {
                const std::int32_t* q = from + 4 * k;
                std::copy(q, q + 4, t + 4 * start[std::size_t(q[0] - base)]++);
            }
            // start[b] is now the end of bucket b.
            std::int64_t first = begin;
            for (std::int64_t b = 0; b < fine; ++b) {
                sortBucket(t, first, start[std::size_t(b)]);
                first = start[std::size_t(b)];
            }
        }
    }
}

} // namespace

void canonicalTetrahedra(std::vector<std::int32_t>& simplices)
{
    canonicalOn(simplices, VeskCore::Threads::workerThreads());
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
    // Sorted on x with the index beside it, so that only ties in x read
    // the other coordinates.
    std::vector<std::pair<double, std::int32_t>> byPosition(static_cast<std::size_t>(n));
    for (Eigen::Index i = 0; i < n; ++i)
        byPosition[std::size_t(i)] = {points(0, i), std::int32_t(i)};
    sortOn(byPosition.begin(), byPosition.end(),
           [&points](const std::pair<double, std::int32_t>& a, const std::pair<double, std::int32_t>& b) {
               if (a.first != b.first)
                   return a.first < b.first;
               const double *pa = points.col(a.second).data(), *pb = points.col(b.second).data();
               if (pa[1] != pb[1])
                   return pa[1] < pb[1];
               if (pa[2] != pb[2])
                   return pa[2] < pb[2];
               return a.second < b.second;
           },
           threads);
    std::vector<std::int32_t> distinct;
    distinct.reserve(byPosition.size());
    for (std::size_t i = 0; i < byPosition.size(); ++i)
        if (i == 0 || byPosition[i].first != byPosition[i - 1].first ||
            points.col(byPosition[i].second) != points.col(byPosition[i - 1].second))
            distinct.push_back(byPosition[i].second);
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
    canonicalOn(result, threads, original.data());
    return result;
}

} // namespace VeskQuillon

#include "VeskCore/NanoFlann/NanoFlannEigen.h"

#include "VeskCore/memory/ScratchArray.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <utility>

namespace VeskCore {

namespace {
constexpr double kTolerance = 1e-12;
constexpr std::uint32_t kPreselection = 10000000;
constexpr int kMaxGridSide = 1 << 30;

// Uniform integer in [0, n) for n >= 1 by rejection, so the sequence is
// the same with every standard library.
std::uint64_t uniformBelow(std::mt19937& gen, std::uint64_t n)
{
    if (n <= 0xFFFFFFFFull) {
        const auto m = static_cast<std::uint32_t>(n);
        const std::uint32_t threshold = static_cast<std::uint32_t>(0u - m) % m;
        std::uint32_t r;
        do
            r = static_cast<std::uint32_t>(gen());
        while (r < threshold);
        return r % m;
    }
    const std::uint64_t threshold = (0ull - n) % n;
    std::uint64_t r;
    do
        r = (static_cast<std::uint64_t>(gen()) << 32) | static_cast<std::uint64_t>(gen());
    while (r < threshold);
    return r % n;
}

// Fisher-Yates shuffle driven by MT19937 seeded with 0.
template <class T>
void shuffleSeeded(std::vector<T>& v)
{
    std::mt19937 gen(0);
    for (std::size_t i = v.size(); i > 1; --i)
        std::swap(v[i - 1], v[static_cast<std::size_t>(uniformBelow(gen, i))]);
}

struct SortedPoint {
    double x, y, z;
    std::uint64_t index;
};

// Descending on x, then y, then z; NaN after every number; equal points by
// increasing source index. A strict weak order, so sorting is well defined.
bool greaterCoordinate(double a, double b) { return !std::isnan(a) && (std::isnan(b) || a > b); }
bool sameCoordinate(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }
bool comesBefore(const SortedPoint& a, const SortedPoint& b)
{
    if (!sameCoordinate(a.x, b.x))
        return greaterCoordinate(a.x, b.x);
    if (!sameCoordinate(a.y, b.y))
        return greaterCoordinate(a.y, b.y);
    if (!sameCoordinate(a.z, b.z))
        return greaterCoordinate(a.z, b.z);
    return a.index < b.index;
}

bool nearDuplicate(const SortedPoint& a, const SortedPoint& b)
{
    return std::abs(a.x - b.x) < kTolerance && std::abs(a.y - b.y) < kTolerance && std::abs(a.z - b.z) < kTolerance;
}

// Sorts the candidates (source columns) and drops near-duplicates, each
// compared with the last one kept.
std::vector<std::uint64_t> sortedDistinct(const Eigen::Ref<const Eigen::MatrixXd>& source,
                                          const std::vector<std::uint64_t>& candidates)
{
    std::vector<SortedPoint> pts(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto c = static_cast<Eigen::Index>(candidates[i]);
        pts[i] = {source(0, c), source(1, c), source(2, c), candidates[i]};
    }
    std::sort(pts.begin(), pts.end(), comesBefore);
    std::vector<std::uint64_t> result;
    result.reserve(pts.size());
    std::size_t last = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (i > 0 && nearDuplicate(pts[i], pts[last]))
            continue;
        last = i;
        result.push_back(pts[i].index);
    }
    return result;
}

std::vector<std::uint64_t> allColumns(Eigen::Index n)
{
    std::vector<std::uint64_t> v(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = i;
    return v;
}

bool allNearZero(const Eigen::VectorXd& w)
{
    for (Eigen::Index i = 0; i < w.size(); ++i)
        if (!(std::abs(w(i)) <= kTolerance))
            return false;
    return true;
}

bool nearZero(const Eigen::Vector3d& v)
{
    return std::abs(v.x()) <= kTolerance && std::abs(v.y()) <= kTolerance && std::abs(v.z()) <= kTolerance;
}

int roundUpToPowerOfTwo(int n)
{
    if ((n & (n - 1)) == 0)
        return n;
    return static_cast<int>(std::pow(2.0, std::ceil(std::log2(static_cast<double>(n)))));
}

bool validGridSize(int gridSize)
{
    const bool ok = gridSize >= 1 && gridSize <= kMaxGridSide;
    VESK_ASSERT(ok, "Invalid grid size %d", gridSize);
    return ok;
}

} // namespace

// ---------------------------------------------------------------- CellOctree

CellOctree::CellOctree(int side, int emptyValue) : mSide(side), mDepth(0), mEmpty(emptyValue)
{
    while ((1 << mDepth) < side)
        ++mDepth;
    if (mDepth == 0)
        mLeaves.push_back(mEmpty); // a single cell
    else
        mBranches.assign(8, -1);
}

int CellOctree::lookup(int x, int y, int z) const
{
    if (mDepth == 0)
        return mLeaves[0];
    std::int32_t node = 0;
    for (int b = mDepth - 1; b >= 0; --b) {
        const int child = ((x >> b) & 1) | (((y >> b) & 1) << 1) | (((z >> b) & 1) << 2);
        const std::int32_t next = mBranches[static_cast<std::size_t>(node) * 8 + child];
        if (next < 0)
            return mEmpty;
        if (b == 0)
            return mLeaves[static_cast<std::size_t>(next)];
        node = next;
    }
    return mEmpty;
}

int& CellOctree::getOrCreate(int x, int y, int z)
{
    if (mDepth == 0)
        return mLeaves[0];
    std::int32_t node = 0;
    for (int b = mDepth - 1;; --b) {
        const int child = ((x >> b) & 1) | (((y >> b) & 1) << 1) | (((z >> b) & 1) << 2);
        const std::size_t slot = static_cast<std::size_t>(node) * 8 + child;
        std::int32_t next = mBranches[slot];
        if (b == 0) {
            if (next < 0) {
                next = static_cast<std::int32_t>(mLeaves.size());
                mLeaves.push_back(mEmpty);
                mBranches[slot] = next;
            }
            return mLeaves[static_cast<std::size_t>(next)];
        }
        if (next < 0) {
            next = static_cast<std::int32_t>(mBranches.size() / 8);
            mBranches.resize(mBranches.size() + 8, -1);
            mBranches[slot] = next;
        }
        node = next;
    }
}

// --------------------------------------------------------------- EigenKdTree

EigenKdTree::EigenKdTree(const Eigen::MatrixXd& points)
    : mPoints(points), mIndices(allColumns(points.cols())), mSourcePoints(points)
{
}

EigenKdTree::~EigenKdTree() = default;

void EigenKdTree::setResult(Eigen::MatrixXd points, std::vector<std::uint64_t> indices)
{
    mPoints = std::move(points);
    mIndices = std::move(indices);
    std::lock_guard<std::mutex> lock(mTreeMutex);
    mTree.reset();
}

const NFKdTree<double, 3>& EigenKdTree::currentTree() const
{
    std::lock_guard<std::mutex> lock(mTreeMutex);
    if (!mTree)
        mTree = std::make_unique<NFKdTree<double, 3>>(mPoints, 10);
    return *mTree;
}

bool EigenKdTree::computeKNN(const double* query, std::uint64_t& index, double& squaredDistance) const
{
    std::uint64_t i[1] = {0};
    double d[1] = {0};
    struct Span {
        double* p;
        double& operator[](std::size_t k) { return p[k]; }
        std::size_t size() const { return 1; }
    } ds{d};
    struct IdxSpan {
        std::uint64_t* p;
        std::uint64_t& operator[](std::size_t k) { return p[k]; }
        std::size_t size() const { return 1; }
    } is{i};
    const std::size_t found = VeskCore::computeKNN(currentTree(), query, ds, is, 1, 0.0f, true);
    index = i[0];
    squaredDistance = d[0];
    return found == 1;
}

void EigenKdTree::subsampleUniform(std::uint32_t n, Eigen::VectorXd weights)
{
    if (static_cast<std::uint64_t>(mPoints.cols()) < n)
        return;
    if (n == 0 || mSourcePoints.cols() == 0) {
        setResult(Eigen::MatrixXd(3, 0), {});
        return;
    }
    std::vector<std::uint64_t> cand = allColumns(mSourcePoints.cols());
    const std::uint64_t limit = std::max<std::uint64_t>(n, kPreselection);
    if (cand.size() > limit) {
        shuffleSeeded(cand);
        cand.resize(static_cast<std::size_t>(limit));
    }
    cand = sortedDistinct(mSourcePoints, cand);
    shuffleSeeded(cand);
    const std::size_t m = cand.size();

    std::unique_ptr<NFKdTree<double, 3>> tree;
    {
        Eigen::MatrixXd work(3, static_cast<Eigen::Index>(m));
        for (std::size_t j = 0; j < m; ++j)
            work.col(static_cast<Eigen::Index>(j)) = mSourcePoints.col(static_cast<Eigen::Index>(cand[j])).head(3);
        tree = std::make_unique<NFKdTree<double, 3>>(work, 10);
    }
    const Eigen::MatrixXd& work = tree->cloud.getPoints();

    std::size_t count = n;
    std::size_t k = 0;
    if (count >= m)
        count = m;
    else
        k = 2 * (m / count) + 1;
    const std::size_t kq = std::min(k, m);
    const bool weighted = weights.size() == mSourcePoints.cols();

    enum : std::uint8_t { Free = 0, Kept = 1, Removed = 2 };
    std::vector<std::uint8_t> state(m, Free);
    std::vector<double> dist(std::max<std::size_t>(kq, 1));
    std::vector<std::uint64_t> nb(std::max<std::size_t>(kq, 1));
    // A candidate's neighbours do not depend on what the suppression has
    // decided so far: when their table is small enough they are all looked
    // up at once, in parallel, and the suppression below reads them.
    std::vector<std::uint32_t> table, tableCount;
    // Only where the lookups can run in parallel (not inside a parallel
    // region, more than one thread): one by one, those of candidates that
    // the suppression never visits would be wasted.
    const bool tabled = k >= 2 && m < 0xFFFFFFFFull && m * kq <= (std::size_t(1) << 26) && !omp_in_parallel() &&
                        omp_get_max_threads() > 1;
    if (tabled) {
        table.resize(m * kq);
        tableCount.resize(m);
        const std::int64_t M = static_cast<std::int64_t>(m);
#pragma omp parallel if (M > 4096)
        {
            std::vector<double> d(kq);
            std::vector<std::uint64_t> idx(kq);
#pragma omp for schedule(static)
            for (std::int64_t c = 0; c < M; ++c) {
                const std::size_t found = VeskCore::computeKNN(*tree, work.data() + 3 * c, d, idx,
                                                               static_cast<int>(kq), 0.0f, true);
                tableCount[static_cast<std::size_t>(c)] = static_cast<std::uint32_t>(found);
                for (std::size_t i = 0; i < found; ++i)
                    table[static_cast<std::size_t>(c) * kq + i] = static_cast<std::uint32_t>(idx[i]);
            }
        }
    }
    // Too many for one table: the lookups go block by block, those of the
    // block's candidates still free at its start in parallel, and the
    // suppression reads them in order. A candidate removed by an earlier one
    // of its own block wastes its lookup; the result is the same.
    const bool blocked = !tabled && k >= 2 && m < 0xFFFFFFFFull && !omp_in_parallel() && omp_get_max_threads() > 1;
    const std::size_t blockSize = blocked ? std::max<std::size_t>(1, (std::size_t(1) << 22) / kq) : 0;
    std::vector<std::uint32_t> blockTable(blocked ? blockSize * kq : 0);
    std::vector<std::uint32_t> blockCount(blocked ? blockSize : 0);
    constexpr std::uint32_t kNotLooked = 0xFFFFFFFFu;

    std::size_t kept = 0;
    while (kept < count) {
        for (auto& s : state)
            if (s == Removed)
                s = Free;
        for (std::size_t start = 0; start < m && kept < count; start = blocked ? start + blockSize : m) {
            const std::size_t end = blocked ? std::min(m, start + blockSize) : m;
            if (blocked) {
                const std::int64_t b0 = static_cast<std::int64_t>(start), b1 = static_cast<std::int64_t>(end);
#pragma omp parallel
                {
                    std::vector<double> d(kq);
                    std::vector<std::uint64_t> idx(kq);
#pragma omp for schedule(dynamic, 256)
                    for (std::int64_t c = b0; c < b1; ++c) {
                        const std::size_t slot = static_cast<std::size_t>(c - b0);
                        if (state[static_cast<std::size_t>(c)] != Free) {
                            blockCount[slot] = kNotLooked;
                            continue;
                        }
                        const std::size_t found = VeskCore::computeKNN(*tree, work.data() + 3 * c, d, idx,
                                                                       static_cast<int>(kq), 0.0f, true);
                        blockCount[slot] = static_cast<std::uint32_t>(found);
                        for (std::size_t i = 0; i < found; ++i)
                            blockTable[slot * kq + i] = static_cast<std::uint32_t>(idx[i]);
                    }
                }
            }
            for (std::size_t c = start; c < end && kept < count; ++c) {
                if (state[c] != Free)
                    continue;
                if (k < 2) {
                    state[c] = Kept;
                    ++kept;
                    continue;
                }
                std::size_t found;
                if (tabled) {
                    found = tableCount[c];
                    for (std::size_t i = 0; i < found; ++i)
                        nb[i] = table[c * kq + i];
                } else if (blocked) {
                    // Free now, so free at the block's start: looked up.
                    const std::size_t slot = c - start;
                    found = blockCount[slot];
                    for (std::size_t i = 0; i < found; ++i)
                        nb[i] = blockTable[slot * kq + i];
                } else {
                    const double* q = work.data() + 3 * c;
                    found = VeskCore::computeKNN(*tree, q, dist, nb, static_cast<int>(kq), 0.0f, true);
                }
                if (!weighted) {
                    for (std::size_t i = 0; i < found; ++i)
                        if (nb[i] != c && state[nb[i]] == Free)
                            state[nb[i]] = Removed;
                    state[c] = Kept;
                } else {
                    std::size_t best = found > 0 ? nb[0] : c;
                    double bestWeight = std::numeric_limits<double>::lowest();
                    for (std::size_t i = 0; i < found; ++i) {
                        const std::size_t j = nb[i];
                        if (state[j] != Free)
                            continue;
                        state[j] = Removed;
                        const double w = weights(static_cast<Eigen::Index>(cand[j]));
                        if (w > bestWeight) {
                            bestWeight = w;
                            best = j;
                        }
                    }
                    state[best] = Kept;
                }
                ++kept;
            }
        }
    }

    Eigen::MatrixXd out(3, static_cast<Eigen::Index>(count));
    std::vector<std::uint64_t> idx;
    idx.reserve(count);
    for (std::size_t c = 0; c < m; ++c)
        if (state[c] == Kept) {
            out.col(static_cast<Eigen::Index>(idx.size())) = mSourcePoints.col(static_cast<Eigen::Index>(cand[c])).head(3);
            idx.push_back(cand[c]);
        }
    out.conservativeResize(3, static_cast<Eigen::Index>(idx.size()));
    setResult(std::move(out), std::move(idx));
}

std::vector<std::uint64_t> EigenKdTree::randomColumns(const Eigen::Ref<const Eigen::MatrixXd>& points, std::uint32_t n)
{
    const std::uint64_t count = static_cast<std::uint64_t>(points.cols());
    if (n >= count)
        return sortedDistinct(points, allColumns(points.cols()));
    std::vector<std::uint64_t> cand;
    if (count <= UINT32_MAX) {
        // The same permutation on 32-bit columns: half the memory of a large
        // cloud's column list.
        std::vector<std::uint32_t> shuffled(static_cast<std::size_t>(count));
        std::iota(shuffled.begin(), shuffled.end(), 0u);
        shuffleSeeded(shuffled);
        cand.assign(shuffled.begin(), shuffled.begin() + n);
    } else {
        cand = allColumns(points.cols());
        shuffleSeeded(cand);
        cand.resize(n);
    }
    return sortedDistinct(points, cand);
}

void EigenKdTree::subsampleRandom(std::uint32_t n)
{
    if (static_cast<std::uint64_t>(mPoints.cols()) < n)
        return;
    std::vector<std::uint64_t> cand = randomColumns(mSourcePoints, n);
    Eigen::MatrixXd out(3, static_cast<Eigen::Index>(cand.size()));
    for (std::size_t j = 0; j < cand.size(); ++j)
        out.col(static_cast<Eigen::Index>(j)) = mSourcePoints.col(static_cast<Eigen::Index>(cand[j])).head(3);
    setResult(std::move(out), std::move(cand));
}

void EigenKdTree::subsample(std::uint32_t n, int /*maxGridSize*/)
{
    if (static_cast<std::uint64_t>(mPoints.cols()) < n)
        return;
    EigenKdTree current(mPoints);
    current.subsampleUniform(n);
    setResult(current.mPoints, current.mIndices);
}

void EigenKdTree::subsample(std::uint32_t n, const Eigen::VectorXd& weights, int maxGridSize)
{
    if (weights.size() == 0 || allNearZero(weights)) {
        subsample(n, maxGridSize);
        return;
    }
    if (static_cast<std::uint64_t>(mPoints.cols()) < n)
        return;
    EigenKdTree current(mPoints);
    current.subsampleUniform(n, weights);
    setResult(current.mPoints, current.mIndices);
}

namespace {

// Cell of a point on the thinning grid and its squared distance (in cells)
// to the cell centre.
struct GridFrame {
    const double* points;
    Eigen::Index stride;
    double min[3];
    double s;
    double top;

    double cell(std::size_t j, int c[3]) const
    {
        const double shift = 0.5 - 1.0 / 8388608.0; // 0.5 - 2^-23
        const double* p = points + static_cast<Eigen::Index>(j) * stride;
        double d = 0;
        for (int k = 0; k < 3; ++k) {
            const double g = s * (p[k] - min[k]) - shift;
            // g rounded half up and clamped to [0, top]; NaN and below the
            // box give 0. Without branches, as the halves fall at random.
            const double t = std::min(std::max(0.0, g), top);
            std::int64_t i = static_cast<std::int64_t>(t);
            i += t - static_cast<double>(i) >= 0.5;
            i = std::min(i, static_cast<std::int64_t>(top));
            const double r = static_cast<double>(i);
            d += (g - r) * (g - r);
            c[k] = static_cast<int>(r);
        }
        return d;
    }
};

std::uint32_t cellHash(const int c[3])
{
    std::uint64_t h = static_cast<std::uint32_t>(c[0]) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint32_t>(c[1]) * 0xC2B2AE3D27D4EB4Full;
    h ^= static_cast<std::uint32_t>(c[2]) * 0x165667B19E3779F9ull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return static_cast<std::uint32_t>(h >> 32);
}

struct GridCell {
    int c[3];
    std::uint64_t first;
    std::uint64_t best;
    double distance;
};

// Points grouped into shards by a hash of their cell (stable, so every
// shard lists its points by increasing column); each shard then keeps, per
// cell, the point a scan in column order keeps. The result depends on
// neither the shard count nor the thread count.
template <class Index>
std::vector<std::uint64_t> thinByCells(const GridFrame& grid, std::size_t n, const Eigen::VectorXd* weights)
{
    constexpr std::size_t kBlock = std::size_t(1) << 16;
    std::size_t shards = 1;
    while (shards < 256 && shards * 16384 < n)
        shards *= 2;
    const std::uint32_t mask = static_cast<std::uint32_t>(shards - 1);
    const std::size_t blocks = (n + kBlock - 1) / kBlock;
    std::vector<std::size_t> offsets(blocks * shards + 1, 0);

#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t b = 0; b < static_cast<std::ptrdiff_t>(blocks); ++b) {
        std::size_t* counts = offsets.data() + static_cast<std::size_t>(b) * shards;
        const std::size_t end = std::min(n, (static_cast<std::size_t>(b) + 1) * kBlock);
        for (std::size_t j = static_cast<std::size_t>(b) * kBlock; j < end; ++j) {
            int c[3];
            grid.cell(j, c);
            ++counts[cellHash(c) & mask];
        }
    }
    // Shard-major start of every (block, shard) run.
    std::vector<std::size_t> start(blocks * shards + 1, 0);
    std::vector<std::size_t> shardStart(shards + 1, 0);
    std::size_t at = 0;
    for (std::size_t h = 0; h < shards; ++h) {
        shardStart[h] = at;
        for (std::size_t b = 0; b < blocks; ++b) {
            start[b * shards + h] = at;
            at += offsets[b * shards + h];
        }
    }
    shardStart[shards] = at;
    std::vector<Index> order(n);
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t b = 0; b < static_cast<std::ptrdiff_t>(blocks); ++b) {
        std::size_t* next = start.data() + static_cast<std::size_t>(b) * shards;
        const std::size_t end = std::min(n, (static_cast<std::size_t>(b) + 1) * kBlock);
        for (std::size_t j = static_cast<std::size_t>(b) * kBlock; j < end; ++j) {
            int c[3];
            grid.cell(j, c);
            order[next[cellHash(c) & mask]++] = static_cast<Index>(j);
        }
    }

    std::vector<std::vector<GridCell>> kept(shards);
#pragma omp parallel
    {
        std::vector<std::int32_t> table;
#pragma omp for schedule(dynamic, 4)
        for (std::ptrdiff_t h = 0; h < static_cast<std::ptrdiff_t>(shards); ++h) {
            const std::size_t lo = shardStart[static_cast<std::size_t>(h)];
            const std::size_t hi = shardStart[static_cast<std::size_t>(h) + 1];
            std::size_t size = 1024;
            table.assign(size, -1);
            std::vector<GridCell>& cells = kept[static_cast<std::size_t>(h)];
            for (std::size_t i = lo; i < hi; ++i) {
                if (i + 16 < hi)
                    __builtin_prefetch(grid.points + static_cast<Eigen::Index>(order[i + 16]) * grid.stride);
                const std::uint64_t j = order[i];
                int c[3];
                const double d = grid.cell(static_cast<std::size_t>(j), c);
                if (2 * cells.size() >= size) {
                    size *= 2;
                    table.assign(size, -1);
                    for (std::size_t k = 0; k < cells.size(); ++k) {
                        std::size_t slot = (cellHash(cells[k].c) >> 8) & (size - 1);
                        while (table[slot] >= 0)
                            slot = (slot + 1) & (size - 1);
                        table[slot] = static_cast<std::int32_t>(k);
                    }
                }
                // The low bits pick the shard; the slot comes from the rest.
                std::size_t slot = (cellHash(c) >> 8) & (size - 1);
                for (;; slot = (slot + 1) & (size - 1)) {
                    const std::int32_t k = table[slot];
                    if (k < 0) {
                        table[slot] = static_cast<std::int32_t>(cells.size());
                        cells.push_back({{c[0], c[1], c[2]}, j, j, d});
                        break;
                    }
                    GridCell& cell = cells[static_cast<std::size_t>(k)];
                    if (cell.c[0] != c[0] || cell.c[1] != c[1] || cell.c[2] != c[2])
                        continue;
                    const auto cur = static_cast<Eigen::Index>(cell.best);
                    const bool take =
                        weights ? (*weights)(static_cast<Eigen::Index>(j)) > (*weights)(cur) : d < cell.distance;
                    if (take) {
                        cell.best = j;
                        cell.distance = d;
                    }
                    break;
                }
            }
        }
    }
    std::size_t total = 0;
    for (const std::vector<GridCell>& cells : kept)
        total += cells.size();
    std::vector<std::pair<std::uint64_t, std::uint64_t>> firstAndBest;
    firstAndBest.reserve(total);
    for (const std::vector<GridCell>& cells : kept)
        for (const GridCell& cell : cells)
            firstAndBest.emplace_back(cell.first, cell.best);
    std::sort(firstAndBest.begin(), firstAndBest.end());
    std::vector<std::uint64_t> result(total);
    for (std::size_t i = 0; i < total; ++i)
        result[i] = firstAndBest[i].second;
    return result;
}

AABB boxOf(const Eigen::Ref<const Eigen::MatrixXd>& points)
{
    if (points.cols() == 0 || points.rows() < 3)
        return AABB(Eigen::VectorXd::Zero(3), Eigen::VectorXd::Zero(3));
    Eigen::VectorXd mn = points.col(0).head(3), mx = mn;
    for (Eigen::Index c = 1; c < points.cols(); ++c)
        for (int k = 0; k < 3; ++k) {
            mn(k) = std::min(mn(k), points(k, c));
            mx(k) = std::max(mx(k), points(k, c));
        }
    return AABB(mn, mx);
}

// One source column per occupied cell of a gridSize^3 grid over [min, max],
// in the order the cells are first reached; see subsampleGrid.
// The frame of a gridSize^3 grid over [min, max]: cubic cells along the
// largest side.
GridFrame gridFrameOf(const Eigen::Ref<const Eigen::MatrixXd>& points, int gridSize, const Eigen::Vector3d& min,
                      const Eigen::Vector3d& max)
{
    const double extent = std::max({max.z() - min.z(), max.y() - min.y(), max.x() - min.x()});
    return GridFrame{points.data(), points.outerStride(), {min.x(), min.y(), min.z()},
                     (extent > 0 && std::isfinite(extent)) ? (gridSize - 1) / extent : 0.0,
                     static_cast<double>(gridSize - 1)};
}

std::vector<std::uint64_t> gridCellIndices(const Eigen::Ref<const Eigen::MatrixXd>& points, int gridSize,
                                           const Eigen::VectorXd* weights, const Eigen::Vector3d& min,
                                           const Eigen::Vector3d& max)
{
    const GridFrame grid = gridFrameOf(points, gridSize, min, max);
    const auto n = static_cast<std::size_t>(points.cols());
    if (n <= 0xFFFFFFFFull)
        return thinByCells<std::uint32_t>(grid, n, weights);
    return thinByCells<std::uint64_t>(grid, n, weights);
}

} // namespace

void EigenKdTree::keepSourceColumns(std::vector<std::uint64_t> columns)
{
    Eigen::MatrixXd out(3, static_cast<Eigen::Index>(columns.size()));
    for (std::size_t i = 0; i < columns.size(); ++i)
        out.col(static_cast<Eigen::Index>(i)) = mSourcePoints.col(static_cast<Eigen::Index>(columns[i])).head(3);
    setResult(std::move(out), std::move(columns));
}

bool EigenKdTree::subsampleGrid(int gridSize, Eigen::Vector3d& min, Eigen::Vector3d& max)
{
    if (!validGridSize(gridSize))
        return false;
    gridSize = roundUpToPowerOfTwo(gridSize);
    if (nearZero(min) && nearZero(max)) {
        const AABB box = getBoundingBox();
        min = box.min;
        max = box.max;
    }
    keepSourceColumns(gridCellIndices(mSourcePoints, gridSize, nullptr, min, max));
    return true;
}

bool EigenKdTree::subsampleGrid(int gridSize, const Eigen::VectorXd& weights, Eigen::Vector3d& min,
                                Eigen::Vector3d& max)
{
    if (weights.size() == 0 || allNearZero(weights))
        return subsampleGrid(gridSize, min, max);
    if (!validGridSize(gridSize))
        return false;
    gridSize = roundUpToPowerOfTwo(gridSize);
    if (weights.size() != mSourcePoints.cols()) {
        const AABB box = getBoundingBox();
        keepSourceColumns(gridCellIndices(mSourcePoints, gridSize, nullptr, box.min, box.max));
        return true;
    }
    if (nearZero(min) && nearZero(max)) {
        const AABB box = getBoundingBox();
        min = box.min;
        max = box.max;
    }
    keepSourceColumns(gridCellIndices(mSourcePoints, gridSize, &weights, min, max));
    return true;
}

namespace {
// Grid side 2^ceil(log2(extent / cellSize)), at least 1; 0 when the cell
// size is not positive or the grid would be too fine.
int gridSideForStep(const AABB& box, double cellSize)
{
    VESK_CHECK(cellSize > 0 && std::isfinite(cellSize), 0, "Invalid cell size %g", cellSize);
    const Eigen::Vector3d ext = box.max - box.min;
    const double ratio = std::max({ext.z(), ext.y(), ext.x()}) / cellSize;
    double side = ratio > 0 ? std::pow(2.0, std::ceil(std::log2(ratio))) : 1.0;
    if (side < 1)
        side = 1;
    const bool fits = side <= kMaxGridSide;
    VESK_ASSERT(fits, "Cell size %g too small for the extent", cellSize);
    return fits ? static_cast<int>(side) : 0;
}
} // namespace

AABB EigenKdTree::getBoundingBox() const { return boxOf(mSourcePoints); }

bool EigenKdTree::gridStepIndices(const Eigen::Ref<const Eigen::MatrixXd>& points, double cellSize,
                                  const Eigen::VectorXd& weights, std::vector<std::uint64_t>& kept)
{
    const AABB box = boxOf(points);
    const int side = gridSideForStep(box, cellSize);
    if (side == 0)
        return false;
    Eigen::Vector3d min = box.min;
    Eigen::Vector3d max = min + Eigen::Vector3d::Constant(side * cellSize);
    const bool weighted = weights.size() != 0 && !allNearZero(weights);
    if (weighted && weights.size() != points.cols()) {
        kept = gridCellIndices(points, side, nullptr, box.min, box.max);
        return true;
    }
    if (nearZero(min) && nearZero(max)) {
        min = box.min;
        max = box.max;
    }
    kept = gridCellIndices(points, side, weighted ? &weights : nullptr, min, max);
    return true;
}

namespace {

template <class Word>
void fill(ScratchArray<Word>& array, Word value)
{
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(array.size()); ++i)
        array[static_cast<std::size_t>(i)] = value;
}

// Occupied cells of a grid of at most 2^20 cells a side, found by all threads
// at once through one open-addressing table of entries that start with a
// packed cell key (0 marks an empty slot). Every result is a count or a
// minimum over the points, so it depends on neither the thread count nor
// the order the threads run in.
template <class Key>
struct CellKeys {
    static Key key(const int c[3])
    {
        constexpr int bits = sizeof(Key) == 4 ? 10 : 21;
        return static_cast<Key>(1 + (static_cast<Key>(c[0]) | (static_cast<Key>(c[1]) << bits) |
                                     (static_cast<Key>(c[2]) << (2 * bits))));
    }
    // Cells of a side this key type can hold.
    static bool fits(int side) { return side <= (sizeof(Key) == 4 ? 1024 : (1 << 20)); }
};

template <class Entry>
class CellKeyTable {
public:
    using Key = decltype(Entry::key);

    // Every entry a copy of empty, whose key is 0.
    CellKeyTable(std::size_t capacity, const Entry& empty) : mMask(capacity - 1), mEntries(capacity)
    {
        fill(mEntries, empty);
    }

    std::size_t capacity() const { return mMask + 1; }
    Entry& operator[](std::size_t slot) { return mEntries[slot]; }

    std::size_t home(Key key) const
    {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> 20) & mMask;
    }
    void prefetch(std::size_t slot) const { __builtin_prefetch(&mEntries[slot], 1); }

    // The slot of key, searched from its home slot and claimed when no
    // thread has it yet (inserted).
    std::size_t insert(Key key, std::size_t slot, bool& inserted)
    {
        for (;; slot = (slot + 1) & mMask) {
            Key* at = &mEntries[slot].key;
            Key seen = __atomic_load_n(at, __ATOMIC_RELAXED);
            if (seen == 0) {
                Key empty = 0;
                if (__atomic_compare_exchange_n(at, &empty, key, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
                    inserted = true;
                    return slot;
                }
                seen = empty;
            }
            if (seen == key) {
                inserted = false;
                return slot;
            }
        }
    }

private:
    std::size_t mMask;
    ScratchArray<Entry> mEntries;
};

// Points are taken in blocks of kCellBlock columns, one thread a block, and
// in each block kCellBatch at a time: the memory of a batch is fetched
// before it is used, so that its random accesses overlap.
constexpr std::size_t kCellBlock = std::size_t(1) << 16;
constexpr std::size_t kCellBatch = 32;

template <class Visit>
void forEachBatch(std::size_t n, Visit visit)
{
    const std::size_t blocks = (n + kCellBlock - 1) / kCellBlock;
    // Blocks handed out as threads come free: a thread the system holds
    // back delays no other.
#pragma omp parallel for schedule(dynamic, 1)
    for (std::ptrdiff_t b = 0; b < static_cast<std::ptrdiff_t>(blocks); ++b) {
        const std::size_t end = std::min(n, (static_cast<std::size_t>(b) + 1) * kCellBlock);
        for (std::size_t j = static_cast<std::size_t>(b) * kCellBlock; j < end; j += kCellBatch)
            visit(static_cast<std::size_t>(b), j, std::min(kCellBatch, end - j));
    }
}

// Non-negative doubles order as their bits; NaN comes after every number.
std::uint64_t orderedBits(double d)
{
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return std::isnan(d) ? ~std::uint64_t(0) : bits;
}

std::size_t tableCapacityFor(std::size_t cells)
{
    std::size_t capacity = std::size_t(1) << 20;
    while (capacity < 2 * cells)
        capacity *= 2;
    return capacity;
}

// Inserts the cell of every column into the table, on all threads, and
// calls taken(j, slot, distance) for each; stops early once more than limit
// cells are in it. The number of cells, or 0 when the table went past limit.
template <class Key, class Table, class Taken>
std::size_t insertEveryCell(const GridFrame& grid, std::size_t n, Table& table, std::size_t limit,
                            const Taken& taken)
{
    std::size_t total = 0;
    bool full = false;
    const std::size_t blocks = (n + kCellBlock - 1) / kCellBlock;
    std::vector<std::size_t> inserted(blocks, 0);
    forEachBatch(n, [&](std::size_t block, std::size_t j0, std::size_t count) {
        if (__atomic_load_n(&full, __ATOMIC_RELAXED))
            return;
        Key keys[kCellBatch];
        std::size_t homes[kCellBatch];
        double d[kCellBatch];
        for (std::size_t i = 0; i < count; ++i) {
            int c[3];
            d[i] = grid.cell(j0 + i, c);
            keys[i] = CellKeys<Key>::key(c);
            homes[i] = table.home(keys[i]);
            table.prefetch(homes[i]);
        }
        std::size_t added = 0;
        for (std::size_t i = 0; i < count; ++i) {
            bool isNew;
            const std::size_t slot = table.insert(keys[i], homes[i], isNew);
            added += isNew;
            taken(j0 + i, slot, d[i]);
        }
        inserted[block] += added;
        // Each block reports what it added every 1024 columns.
        if (((j0 + count) & 1023) == 0 || j0 + count == n || (j0 + count) % kCellBlock == 0) {
            if (__atomic_add_fetch(&total, inserted[block], __ATOMIC_RELAXED) > limit)
                __atomic_store_n(&full, true, __ATOMIC_RELAXED);
            inserted[block] = 0;
        }
    });
    return !full && total <= limit ? total : 0;
}

// Number of occupied cells, on a table sized for about hint cells and
// regrown when the points fill more than half of it.
template <class Key>
std::size_t countCells(const GridFrame& grid, std::size_t n, std::size_t hint)
{
    for (std::size_t capacity = tableCapacityFor(hint);; capacity *= 4) {
        struct Entry {
            Key key;
        };
        CellKeyTable<Entry> table(capacity, Entry{0});
        const std::size_t cells =
            insertEveryCell<Key>(grid, n, table, capacity / 2, [](std::size_t, std::size_t, double) {});
        if (cells > 0 || n == 0)
            return cells;
    }
}

template <class Key>
struct CellEntry {
    Key key;
    std::uint32_t first; // first column of the cell
    std::uint32_t best;  // first column nearest the centre
    std::uint32_t busy;  // held while a thread updates the three
    std::uint64_t near;  // nearest distance (orderedBits), then the rank
};

// Takes column j at distance bits near into the entry: the smallest
// (distance, column) pair and the smallest column win, whatever the order.
template <class Key>
void takeColumn(CellEntry<Key>& e, std::uint32_t j, std::uint64_t near)
{
    while (__atomic_exchange_n(&e.busy, 1u, __ATOMIC_ACQUIRE) != 0)
        while (__atomic_load_n(&e.busy, __ATOMIC_RELAXED) != 0)
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#else
            ;
#endif
    if (near < e.near || (near == e.near && j < e.best)) {
        e.near = near;
        e.best = j;
    }
    if (j < e.first)
        e.first = j;
    __atomic_store_n(&e.busy, 0u, __ATOMIC_RELEASE);
}

// The cell of every column on a grid: its slot in the table, and per cell
// its first column and nearest distance.
template <class Key>
struct RecordedCells {
    std::unique_ptr<CellKeyTable<CellEntry<Key>>> table;
    std::vector<std::uint32_t> slots;
    std::size_t cells = 0;
};

// The cells of every column, on a table sized for about hint cells and
// regrown when the points fill more than 70% of it.
template <class Key>
RecordedCells<Key> recordCells(const GridFrame& grid, std::size_t n, std::size_t hint)
{
    using Entry = CellEntry<Key>;
    constexpr std::uint32_t kNone = ~std::uint32_t(0);
    RecordedCells<Key> out;
    // The slots are read at random later on.
    out.slots.reserve(n);
    adviseHugePages(out.slots.data(), n * sizeof(std::uint32_t));
    out.slots.resize(n);
    std::size_t capacity = std::size_t(1) << 20;
    while (10 * capacity < 14 * hint)
        capacity *= 2;
    for (;; capacity *= 4) {
        out.table.reset(new CellKeyTable<Entry>(capacity, Entry{0, kNone, kNone, 0, ~std::uint64_t(0)}));
        CellKeyTable<Entry>& table = *out.table;
        out.cells = insertEveryCell<Key>(grid, n, table, capacity / 10 * 7,
                                         [&](std::size_t j, std::size_t slot, double d) {
                                             out.slots[j] = static_cast<std::uint32_t>(slot);
                                             takeColumn(table[slot], static_cast<std::uint32_t>(j), orderedBits(d));
                                         });
        if (out.cells > 0 || n == 0)
            return out;
    }
}

// One point per recorded cell, the one nearest the cell centre (the first
// column among equally near ones), in column order of the cells' first
// points; owners gets, for every column, the position in the result of the
// point kept for its cell.
template <class Key>
std::vector<std::uint64_t> keepRecordedCells(std::size_t n, RecordedCells<Key>& recorded,
                                             std::vector<std::uint32_t>& owners)
{
    using Entry = CellEntry<Key>;
    CellKeyTable<Entry>& table = *recorded.table;
    owners.swap(recorded.slots);
    const std::vector<std::uint32_t>& slots = owners;
    // The cells by their first columns (a radix sort of first and slot),
    // ranked; the rank replaces the distance.
    std::vector<std::uint64_t> order;
    order.reserve(recorded.cells);
    for (std::size_t slot = 0; slot < table.capacity(); ++slot)
        if (table[slot].key != 0)
            order.push_back((static_cast<std::uint64_t>(table[slot].first) << 32) | slot);
    {
        std::vector<std::uint64_t> other(order.size());
        for (int shift = 32; shift < 64; shift += 8) {
            std::size_t start[257] = {0};
            for (std::uint64_t v : order)
                ++start[((v >> shift) & 0xFF) + 1];
            for (int b = 0; b < 256; ++b)
                start[b + 1] += start[b];
            for (std::uint64_t v : order)
                other[start[(v >> shift) & 0xFF]++] = v;
            order.swap(other);
        }
    }
    std::vector<std::uint64_t> kept(order.size());
#pragma omp parallel for schedule(dynamic, 65536)
    for (std::ptrdiff_t r = 0; r < static_cast<std::ptrdiff_t>(order.size()); ++r) {
        Entry& e = table[static_cast<std::size_t>(order[static_cast<std::size_t>(r)] & 0xFFFFFFFFu)];
        e.near = static_cast<std::uint64_t>(r);
        kept[static_cast<std::size_t>(r)] = e.best;
    }
    forEachBatch(n, [&](std::size_t, std::size_t j0, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            table.prefetch(slots[j0 + i]);
        for (std::size_t i = 0; i < count; ++i)
            owners[j0 + i] = static_cast<std::uint32_t>(table[slots[j0 + i]].near);
    });
    return kept;
}

// The grid thinning whose count is nearest n (see gridIndicesForCount),
// with cell keys of type Key for every grid size up to maxGridSize.
template <class Key>
std::vector<std::uint64_t> thinToCount(const Eigen::Ref<const Eigen::MatrixXd>& points, const AABB& box,
                                       std::size_t n, int maxGridSize, std::vector<std::uint32_t>& owners)
{
    const auto count = static_cast<std::size_t>(points.cols());
    const auto frame = [&](int side) { return gridFrameOf(points, side, box.min, box.max); };
    const auto keep = [&](RecordedCells<Key>& recorded) { return keepRecordedCells<Key>(count, recorded, owners); };
    // How far a count is from n, in ratio.
    const auto miss = [n](std::size_t cells) {
        return std::abs(std::log((static_cast<double>(cells) + 1.0) / (static_cast<double>(n) + 1.0)));
    };
    int hi = maxGridSize;
    const std::size_t hiCells = countCells<Key>(frame(hi), count, count / 4);
    if (hiCells <= n || hi == 1) {
        RecordedCells<Key> recorded = recordCells<Key>(frame(hi), count, hiCells);
        return keep(recorded);
    }
    // The count grows about as the square of the grid size on a surface:
    // guess from the bracket's ends in log space, then halve the bracket.
    // The cells of the best grid so far are kept for the thinning.
    int lo = 1;
    std::size_t loCount = 1, hiCount = hiCells, best = hiCells;
    int bestSide = hi;
    RecordedCells<Key> bestCells;
    for (int step = 0; step < 12 && hi - lo > 1 && miss(best) > 0.02; ++step) {
        const double exponent = (loCount > 1 && lo > 1)
                                    ? std::log(double(hiCount) / double(loCount)) / std::log(double(hi) / double(lo))
                                    : 2.0;
        double guess = hi * std::pow(double(n) / double(hiCount), 1.0 / std::max(1.0, std::min(3.0, exponent)));
        if (step % 2 == 1 || !(guess > lo && guess < hi))
            guess = std::sqrt(double(lo) * double(hi));
        const int side = std::max(lo + 1, std::min(hi - 1, static_cast<int>(std::lround(guess))));
        RecordedCells<Key> recorded = recordCells<Key>(frame(side), count, n + n / 4);
        const std::size_t cells = recorded.cells;
        if (miss(cells) < miss(best) || (miss(cells) == miss(best) && side > bestSide)) {
            best = cells;
            bestSide = side;
            bestCells = std::move(recorded);
        }
        if (cells > n) {
            hi = side;
            hiCount = cells;
        } else {
            lo = side;
            loCount = cells;
        }
    }
    if (!bestCells.table)
        bestCells = recordCells<Key>(frame(bestSide), count, best);
    return keep(bestCells);
}

} // namespace

std::vector<std::uint64_t> EigenKdTree::gridIndicesForCount(const Eigen::Ref<const Eigen::MatrixXd>& points,
                                                            std::uint64_t n, int maxGridSize,
                                                            std::vector<std::uint32_t>* owners)
{
    const auto total = static_cast<std::uint64_t>(points.cols());
    if (n >= total || points.rows() < 3 || total >= 0xFFFFFFFFull) {
        VESK_ASSERT(total < 0xFFFFFFFFull, "Too many points for a grid thinning to a count: %llu",
                    static_cast<unsigned long long>(total));
        std::vector<std::uint64_t> all(static_cast<std::size_t>(total));
        for (std::uint64_t j = 0; j < total; ++j)
            all[static_cast<std::size_t>(j)] = j;
        if (owners)
            owners->assign(all.begin(), all.end());
        return all;
    }
    const AABB box = boxOf(points);
    // Cells packed in 10 bits a coordinate up to 1024 a side, else in 21.
    const int side = std::max(1, std::min(maxGridSize, 1 << 20));
    std::vector<std::uint32_t> slots;
    std::vector<std::uint32_t>& out = owners ? *owners : slots;
    return CellKeys<std::uint32_t>::fits(side) ? thinToCount<std::uint32_t>(points, box, n, side, out)
                                               : thinToCount<std::uint64_t>(points, box, n, side, out);
}

bool EigenKdTree::subsampleGridStep(double cellSize) { return subsampleGridStep(cellSize, Eigen::VectorXd()); }

bool EigenKdTree::subsampleGridStep(double cellSize, const Eigen::VectorXd& weights)
{
    std::vector<std::uint64_t> kept;
    if (!gridStepIndices(mSourcePoints, cellSize, weights, kept))
        return false;
    keepSourceColumns(std::move(kept));
    return true;
}

} // namespace VeskCore

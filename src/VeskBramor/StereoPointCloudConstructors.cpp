// Dense clouds built from a dense mesh, from imported points, from
// positions whose visibility is sampled, from positions with given
// visibility and from fused multi-view-stereo points.
#include "VeskBramor/StereoPointCloud.h"

#include "VeskBramor/StereoMesh.h"

#include "VeskCore/Logger.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "VeskCore/RandomDraws.h"
#include "VeskCore/memory/ScratchArray.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace VeskBramor {

namespace {

using Rgb = Eigen::Matrix<std::uint8_t, 3, 1>;

// The test is made per column, not for the whole matrix: with 12 points and 10 colour columns,
// points 10 and 11 take the fallback and the others keep their own colour. The explicit Rgb gives
// both arms of the conditional one type, so a value is returned and not a view into colors.
Rgb colourOr(const Eigen::Matrix<std::uint8_t, Eigen::Dynamic, Eigen::Dynamic>& colors, Eigen::Index q, Rgb fallback)
{
    return colors.rows() == 3 && q < colors.cols() ? Rgb(colors.col(q)) : fallback;
}

// Same rule per column as colourOr: a matrix without three rows, the empty one included, gives the
// fallback whatever q is.
Eigen::Vector3f normalOr(const Eigen::MatrixXf& normals, Eigen::Index q, const Eigen::Vector3f& fallback)
{
    return normals.rows() == 3 && q < normals.cols() ? Eigen::Vector3f(normals.col(q)) : fallback;
}

// The source columns of the points a grid thinning did not keep, in the
// level order of reindex, the same for any thread count: level l holds the
// (l + 1)-th derived point of every kept point and the last level all the
// others, a kept point's derived points counted in column order from one
// drawn by a hash of the kept point's place; every level is in random order.
// kept are the kept columns, owners the place in kept of every column's
// kept point.
std::vector<std::uint32_t> levelOrder(const std::vector<std::uint64_t>& kept, const std::vector<std::uint32_t>& owners)
{
    // Expects owners[kept[r]] == r. The remaining columns are then counted once each as derived
    // points, the counts add up to m = n - k, and the last pass fills order exactly.
    const std::size_t k = kept.size();
    const std::size_t n = owners.size();
    // With no kept point or nothing left over the order is empty. k divides m below, so zero has
    // to leave here.
    if (k == 0 || n <= k)
        return {};
    const std::size_t m = n - k;
    VeskCore::logLine("Reindexing...");
    // The level count is the mean number of derived points per kept point, rounded down and held
    // to 1..65535: k = 100 and n = 1050 give m = 950 and 9 levels.
    const std::size_t levels = static_cast<std::size_t>(
        std::min<std::int64_t>(65535, std::max<std::int64_t>(1, static_cast<std::int64_t>(m / k))));

    // State of one kept point, found by its place in kept. children is counted first, start is
    // then drawn below it, and seen counts the derived points already placed in the final pass.
    struct Parent {
        std::uint32_t column;
        std::uint32_t children;
        std::uint32_t seen;
        std::uint32_t start;
    };
    VeskCore::ScratchArray<Parent> parents(k);
#pragma omp parallel for schedule(dynamic, 65536)
    for (std::ptrdiff_t r = 0; r < static_cast<std::ptrdiff_t>(k); ++r)
        parents[static_cast<std::size_t>(r)] = {static_cast<std::uint32_t>(kept[static_cast<std::size_t>(r)]), 0, 0, 0};
#pragma omp parallel for schedule(dynamic, 65536)
    // Columns of one kept point can fall to different threads, so children is raised atomically.
    // Relaxed order is enough, since the counts are read after the barrier that ends the loop.
    for (std::ptrdiff_t j = 0; j < static_cast<std::ptrdiff_t>(n); ++j) {
        Parent& p = parents[owners[static_cast<std::size_t>(j)]];
        if (p.column != static_cast<std::uint32_t>(j))
            __atomic_add_fetch(&p.children, 1u, __ATOMIC_RELAXED);
    }
    // Level l < levels - 1 holds one point of every kept point with more
    // than l derived points.
    std::vector<std::size_t> levelStart(levels + 1, 0);
    {
        // atLeast[c]: kept points with at least c derived points (c <= levels).
        std::vector<std::size_t> atLeast(levels + 2, 0);
        for (std::size_t r = 0; r < k; ++r) {
            Parent& p = parents[r];
            // The draw depends on the place r alone, not on a shared generator. The test on
            // children also keeps the modulo away from zero for a kept point without derived
            // points.
            p.start = p.children > 1 ? static_cast<std::uint32_t>(VeskCore::mix64(r) % p.children) : 0;
            ++atLeast[std::min<std::size_t>(p.children, levels)];
            if (p.children > levels - 1)
                levelStart[levels] += p.children - (levels - 1);
        }
        // Counts of exactly c become counts of at least c, from the top down because each entry
        // takes in the one above it. Two kept points with 5 and 1 derived points give m = 6 and 3
        // levels: the levels hold 2, 1 and 5 - 2 = 3 points, and the starts become 0, 2, 3, 6.
        for (std::size_t c = levels; c-- > 0;)
            atLeast[c] += atLeast[c + 1];
        for (std::size_t l = 0; l + 1 < levels; ++l)
            levelStart[l + 1] = atLeast[l + 1];
        // Sizes to starts.
        for (std::size_t l = 0; l < levels; ++l)
            levelStart[l + 1] += levelStart[l];
    }
    std::vector<std::uint32_t> order;
    order.reserve(m);
    // Placed between reserve and resize because resize writes zeros to the whole block: the advice
    // has to come before that first touch of the pages.
    VeskCore::adviseHugePages(order.data(), m * sizeof(std::uint32_t));
    order.resize(m);
    {
        std::vector<std::size_t> next(levelStart.begin(), levelStart.end() - 1);
        constexpr std::size_t kAhead = 16;
        // Runs on one thread: seen and next advance in column order, so splitting this loop would
        // make the levels depend on how the threads interleave.
        for (std::size_t j = 0; j < n; ++j) {
            if (j + kAhead < n)
                __builtin_prefetch(&parents[owners[j + kAhead]], 1);
            Parent& p = parents[owners[j]];
            if (p.column == j)
                continue;
            // start and the old seen are both below children, so one subtraction is enough to
            // wrap. With 5 derived points, start 3 and 3 levels, the ranks in column order are 3,
            // 4, 0, 1, 2 and the levels 2, 2, 0, 1, 2.
            std::uint32_t rank = p.start + p.seen++;
            if (rank >= p.children)
                rank -= p.children;
            order[next[std::min<std::size_t>(rank, levels - 1)]++] = static_cast<std::uint32_t>(j);
        }
    }
    VeskCore::shuffleInParallel(order.data(), levelStart, 0);
    for (std::size_t l = 0; l < levels; ++l) {
        const std::size_t size = levelStart[l + 1] - levelStart[l];
        if (size > 0)
            VeskCore::logLine("Level ", static_cast<long long>(l), ": ", static_cast<long long>(size), " points.");
    }
    VeskCore::logLine("Reindexing completed.");
    return order;
}

} // namespace

// A budget below the point count splits the input: the points the grid keeps become the main
// points, the others densification points in level order. Otherwise all points become main points.
// Missing colours and normals turn into white and (1, 0, 0) point by point.
StereoPointCloud::StereoPointCloud(const Eigen::MatrixXd& positions, const ByteMatrix& colors,
                                   const Eigen::MatrixXf& normals, std::uint32_t budget, const CameraList& cameras)
    : StereoPointCloud()
{
    mCameras = cameras;
    mSettings = nullptr;
    const Eigen::Index n = positions.rows() == 3 ? positions.cols() : 0;
    const Rgb white(255, 255, 255);
    const Eigen::Vector3f xAxis(1, 0, 0);
    if (static_cast<std::uint64_t>(budget) < static_cast<std::uint64_t>(n)) {
        // Voxel thinning to about the budget, at most 1024 cells a side;
        // the other points of a cell derive from the one it keeps.
        std::vector<std::uint32_t> owners;
        // owners names, for a column of positions, the place in kept of its cell's kept point. The
        // loop below copies the points in the order of kept, so that place is also a column of
        // mPositions.
        std::vector<std::uint64_t> kept =
            VeskCore::EigenKdTree::gridIndicesForCount(positions, budget, 1024, &owners);
        const Eigen::Index k = static_cast<Eigen::Index>(kept.size());
        mPositions.resize(3, k);
        mColors.resize(3, k);
        mNormals.resize(3, k);
#pragma omp parallel for schedule(dynamic, 65536)
        for (Eigen::Index i = 0; i < k; ++i) {
            const Eigen::Index q = static_cast<Eigen::Index>(kept[static_cast<std::size_t>(i)]);
            mPositions.col(i) = positions.col(q);
            mColors.col(i) = colourOr(colors, q, white);
            mNormals.col(i) = normalOr(normals, q, xAxis);
        }
        const std::vector<std::uint32_t> order = levelOrder(kept, owners);
        // Swapping with an empty vector gives the memory back at once, where clear() would hold on
        // to the capacity. owners has to live on until the parents are written.
        std::vector<std::uint64_t>().swap(kept);
        const Eigen::Index m = static_cast<Eigen::Index>(order.size());
        // The points come in random order: their memory is fetched a few
        // points ahead.
        constexpr Eigen::Index kAhead = 16;
        // Parents come straight from the grid, without a nearest-point search: a parent is the
        // kept point of the same cell, which need not be the nearest main point.
        mDensificationParents.resize(order.size());
#pragma omp parallel for schedule(dynamic, 65536)
        for (Eigen::Index d = 0; d < m; ++d) {
            if (d + kAhead < m)
                __builtin_prefetch(&owners[order[static_cast<std::size_t>(d + kAhead)]]);
            mDensificationParents[static_cast<std::size_t>(d)] =
                static_cast<std::int32_t>(owners[order[static_cast<std::size_t>(d)]]);
        }
        std::vector<std::uint32_t>().swap(owners);
        // The frame has to be in place before setCol stores points. It is taken from the main
        // points, so mPositions must be filled by now.
        mDensificationPositions = QuantisedPositions(Matrix3Xd(), mainFrame());
        mDensificationPositions.resize(3, m);
        mDensificationColors.resize(3, m);
        VeskCore::adviseHugePages(mDensificationPositions.offsets().data(),
                                  sizeof(*mDensificationPositions.offsets().data()) * static_cast<std::size_t>(3 * m));
        // Guards the prefetch alone. A colour matrix with fewer than n columns still goes through
        // colourOr, which uses the columns it has.
        const bool withColors = colors.rows() == 3 && colors.cols() == n;
#pragma omp parallel for schedule(dynamic, 65536)
        for (Eigen::Index d = 0; d < m; ++d) {
            if (d + kAhead < m) {
                const Eigen::Index ahead = static_cast<Eigen::Index>(order[static_cast<std::size_t>(d + kAhead)]);
                __builtin_prefetch(positions.data() + 3 * ahead);
                if (withColors)
                    __builtin_prefetch(colors.data() + 3 * ahead);
            }
            const Eigen::Index j = static_cast<Eigen::Index>(order[static_cast<std::size_t>(d)]);
            mDensificationPositions.setCol(d, positions.col(j));
            mDensificationColors.col(d) = colourOr(colors, j, white);
        }
    } else {
        mPositions = positions.topRows(3).leftCols(n);
        mColors.resize(3, n);
        mNormals.resize(3, n);
        for (Eigen::Index i = 0; i < n; ++i) {
            mColors.col(i) = colourOr(colors, i, white);
            mNormals.col(i) = normalOr(normals, i, xAxis);
        }
    }
    mVisibility.assign(static_cast<std::size_t>(mPositions.cols()), VisibilityList());
    // Computed when first asked for.
    mSpacingPending = true;
}

// Visibility is computed for a reduced sample standing in mPositions for a while, then handed on
// to the full cloud by nearest sample. The full set is put back before colours, normals and
// spacing are computed, so these work on all points.
StereoPointCloud::StereoPointCloud(const Eigen::MatrixXd& positions, CameraList cameras,
                                   const VeskCore::Settings* settings, bool withColors, bool withNormals,
                                   std::uint32_t visibilitySampleSize)
    : StereoPointCloud()
{
    const Eigen::Index n = positions.rows() == 3 ? positions.cols() : 0;
    mCameras = std::move(cameras);
    mSettings = settings;
    const Matrix3Xd all = positions.topRows(3).leftCols(n);
    if (n > 0) {
        VeskCore::EigenKdTree sampler{Eigen::MatrixXd(all)};
        sampler.reduce(static_cast<std::uint32_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(n), visibilitySampleSize)));
        mPositions = sampler.getPoints();
        computeVisibility(true);
    }
    // Taken after computeVisibility, so that column i of samples and sampleLists[i] belong
    // together. The nearest search below relies on that pairing.
    const Matrix3Xd samples = mPositions;
    const std::vector<VisibilityList> sampleLists = mVisibility;
    mPositions = all;
    mVisibility.assign(static_cast<std::size_t>(n), VisibilityList());
    if (samples.cols() > 0) {
        // Every point takes the list of its nearest seen sample point.
        const VeskCore::NFKdTree<double, 3> tree(samples, 10);
#pragma omp parallel for schedule(static)
        for (Eigen::Index i = 0; i < n; ++i) {
            // The result buffers are local to an iteration, so threads do not share them. A query
            // that finds nothing leaves the point with an empty list.
            std::vector<double> d(1);
            std::vector<std::size_t> idx(1);
            const Eigen::Vector3d q = mPositions.col(i);
            if (VeskCore::computeKNN(tree, q.data(), d, idx, 1, 0.0f, true) > 0)
                mVisibility[static_cast<std::size_t>(i)] = sampleLists[idx[0]];
        }
    }
    // Camera indices past the end of mCameras are dropped before computeColors and computeNormals
    // run.
    for (VisibilityList& list : mVisibility)
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [this](const VisibilityEntry& e) { return e.camera >= mCameras.size(); }),
                   list.end());
    mColors = Matrix3Xb::Zero(3, n);
    if (withColors)
        computeColors();
    // Filler for clouds without computed normals. Its length is about 0.577, so it is not a unit
    // vector.
    mNormals = Matrix3Xf::Constant(3, n, 1.0f / 3.0f);
    if (withNormals)
        computeNormals(-1);
    computeAverageSpacing();
}

// Points with a non-empty list become main points, the others densification points: list sizes 2,
// 0, 1, 0, 3 make points 0, 2 and 4 main. Given colours and normals are matched to the main points
// in that order, not to the input columns, and are computed when their count differs.
StereoPointCloud::StereoPointCloud(const Eigen::MatrixXd& positions, std::vector<VisibilityList> visibility,
                                   const CameraList& cameras, const VeskCore::Settings* settings,
                                   const ByteMatrix& colors, const Eigen::MatrixXf& normals)
    : StereoPointCloud()
{
    const Eigen::Index n = positions.rows() == 3 ? positions.cols() : 0;
    mCameras = cameras;
    mSettings = settings;
    Eigen::Index mainCount = 0;
    for (Eigen::Index i = 0; i < n; ++i)
        if (static_cast<std::size_t>(i) < visibility.size() && !visibility[static_cast<std::size_t>(i)].empty())
            ++mainCount;
    mPositions.resize(3, mainCount);
    mVisibility.reserve(static_cast<std::size_t>(mainCount));
    std::vector<Eigen::Index> unseen;
    unseen.reserve(static_cast<std::size_t>(n - mainCount));
    Eigen::Index a = 0;
    for (Eigen::Index i = 0; i < n; ++i) {
        // Must be the same test as in the counting loop above, which sized mPositions. It looks at
        // the list before unknown cameras are dropped, so a main point can end up with an empty
        // list.
        const bool seen = static_cast<std::size_t>(i) < visibility.size() && !visibility[static_cast<std::size_t>(i)].empty();
        if (!seen) {
            unseen.push_back(i);
            continue;
        }
        mPositions.col(a++) = positions.col(i);
        VisibilityList list;
        for (const VisibilityEntry& e : visibility[static_cast<std::size_t>(i)])
            if (e.camera < mCameras.size())
                list.push_back(e);
        mVisibility.push_back(std::move(list));
    }
    const Eigen::Index b = static_cast<Eigen::Index>(unseen.size());
    {
        Matrix3Xd points(3, b);
        for (Eigen::Index j = 0; j < b; ++j)
            points.col(j) = positions.col(unseen[static_cast<std::size_t>(j)]);
        setDensificationPositions(points);
    }
    // Sized before reindex, which moves colours along with the points when there is one per
    // densification point.
    mDensificationColors = Matrix3Xb::Zero(3, b);
    reindex();
    // reindex returns early without main or densification points and then leaves the parents
    // untouched. This call sizes them to the point count in that case too.
    updateDensificationParents(false);

    if (colors.rows() == 3 && colors.cols() == mainCount) {
        mColors = colors;
    } else {
        mColors = Matrix3Xb::Zero(3, mainCount);
        computeColors();
    }
    if (normals.rows() == 3 && normals.cols() == mainCount) {
        mNormals = normals;
    } else {
        mNormals = Matrix3Xf::Constant(3, mainCount, 1.0f / 3.0f);
        computeNormals(-1);
    }
    computeAverageSpacing();
}

StereoPointCloud::StereoPointCloud(const StereoMesh& mesh, const VeskCore::Settings* settings, bool withVisibility)
    : StereoPointCloud()
{
    const Eigen::Index n = mesh.vertices().cols();
    mPositions = mesh.vertices();
    // A mesh without a colour or normal per vertex gets white and (1, 0, 0).
    if (mesh.normals().cols() == n)
        mNormals = mesh.normals();
    else {
        mNormals = Matrix3Xf::Zero(3, n);
        mNormals.row(0).setOnes();
    }
    mColors = mesh.colors().cols() == n ? mesh.colors() : Matrix3Xb(Matrix3Xb::Constant(3, n, 255));
    mCameras = mesh.cameras();
    mSettings = settings;
    mVisibility.assign(static_cast<std::size_t>(n), VisibilityList());
    // Vertex visibility has no score, so the entry gets 255, the byte a score of 1 becomes in the
    // constructor from fused points.
    if (withVisibility)
        for (Eigen::Index i = 0; i < n; ++i)
            for (std::uint16_t c : mesh.getVertexVisibility(static_cast<std::uint32_t>(i)))
                if (c < mCameras.size())
                    mVisibility[static_cast<std::size_t>(i)].push_back(VisibilityEntry{c, 255});
    computeAverageSpacing();
}

StereoPointCloud::StereoPointCloud(const std::vector<VolumePoint>& points, const CameraList& cameras,
                                   const VeskCore::Settings* settings, bool withColors, bool withNormals)
    : StereoPointCloud()
{
    mCameras = cameras;
    mSettings = settings;
    std::unordered_map<const DozuViD::Camera*, std::uint16_t> index;
    // Camera indices are stored in 16 bits, so cameras past index 65535 get no entry and their
    // observations are dropped below.
    for (std::size_t k = 0; k < mCameras.size() && k <= 0xffff; ++k)
        index[mCameras[k].get()] = static_cast<std::uint16_t>(k); // a later duplicate wins
    Eigen::Index mainCount = 0;
    for (const VolumePoint& p : points)
        mainCount += p.visibility.empty() ? 0 : 1;
    const Eigen::Index total = static_cast<Eigen::Index>(points.size());
    mPositions.resize(3, mainCount);
    mVisibility.reserve(static_cast<std::size_t>(mainCount));
    Eigen::Index a = 0;
    for (const VolumePoint& p : points) {
        const Eigen::Vector3d x(p.x, p.y, p.z);
        if (p.visibility.empty())
            continue;
        mPositions.col(a++) = x;
        VisibilityList list;
        for (const auto& observation : p.visibility) {
            const auto it = index.find(observation.first);
            if (it == index.end())
                continue;
            // The NaN test has to come before the clamp: std::min(1.0f, NaN) yields 1, which would
            // turn a NaN score into full confidence. The product is cut, not rounded, so 0.5
            // becomes 127.
            const float score = std::isnan(observation.second)
                                    ? 0.0f
                                    : std::max(0.0f, std::min(1.0f, observation.second));
            list.push_back(VisibilityEntry{it->second, static_cast<std::uint8_t>(score * 255.0f)});
        }
        mVisibility.push_back(std::move(list));
    }
    Eigen::Index b = 0;
    {
        Matrix3Xd unseen(3, total - mainCount);
        // Picks exactly the points the main loop skipped, so b ends at total - mainCount, the
        // width of unseen.
        for (const VolumePoint& p : points)
            if (p.visibility.empty())
                unseen.col(b++) << p.x, p.y, p.z;
        setDensificationPositions(unseen);
    }
    mDensificationColors = Matrix3Xb::Zero(3, b);
    reindex();
    updateDensificationParents(false);
    mColors = Matrix3Xb::Zero(3, mainCount);
    if (withColors)
        computeColors();
    mNormals = Matrix3Xf::Constant(3, mainCount, 1.0f / 3.0f);
    if (withNormals)
        computeNormals(-1);
    computeAverageSpacing();
}

} // namespace VeskBramor

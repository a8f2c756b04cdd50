// Appending, removing and reordering points of the dense cloud, and the
// level order of the densification points.
#include "VeskBramor/StereoPointCloud.h"

#include "VeskCore/Logger.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "VeskCore/RandomDraws.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace VeskBramor {

namespace {

using Tree = VeskCore::NFKdTree<double, 3>;

// Returns 0 when the search finds nothing and then leaves squaredDistance as the caller set it.
// The distance is squared, so limits compared with it must be squared as well.
std::int32_t nearest(const Tree& tree, const double* query, double* squaredDistance = nullptr)
{
    std::array<double, 1> d;
    std::array<std::size_t, 1> idx;
    if (VeskCore::computeKNN(tree, query, d, idx, 1, 0.0f, true) == 0)
        return 0;
    if (squaredDistance)
        *squaredDistance = d[0];
    return static_cast<std::int32_t>(idx[0]);
}

} // namespace

// Finds the nearest main point of each densification point and passes the list on to the other
// overload. Without main or densification points nothing changes, the stored parents included.
void StereoPointCloud::reindex()
{
    const Eigen::Index m = mDensificationPositions.cols();
    if (mPositions.cols() == 0 || m == 0)
        return;
    // Parents in parallel, queried in stored order (neighbouring queries
    // walk the same branches).
    std::vector<std::int32_t> parent(static_cast<std::size_t>(m), 0);
    const Tree tree(mPositions, 10);
#pragma omp parallel for schedule(dynamic, 4096)
    for (std::int64_t j = 0; j < static_cast<std::int64_t>(m); ++j) {
        const Eigen::Vector3d q = mDensificationPositions.col(j);
        parent[static_cast<std::size_t>(j)] = nearest(tree, q.data());
    }
    reindex(std::move(parent));
}

// Expects parent[j] to be the main point of stored densification point j, each in 0..n - 1 since
// it indexes counter. A list of another length leaves the cloud untouched. Points, colours and
// parents are then rewritten together in level order.
void StereoPointCloud::reindex(std::vector<std::int32_t> parent)
{
    const Eigen::Index n = mPositions.cols();
    const Eigen::Index m = mDensificationPositions.cols();
    if (n == 0 || m == 0 || parent.size() != static_cast<std::size_t>(m))
        return;
    VeskCore::logLine("Reindexing...");
    // The level count is m / n rounded down, held to 1..65535: 4 main and 14 densification points
    // give 3 levels. A parent with 6 points then puts one in level 0, one in level 1 and four in
    // level 2. The upper bound also keeps the 16-bit counters from overflowing.
    const std::int64_t levels = std::min<std::int64_t>(65535, std::max<std::int64_t>(1, m / n));
    const std::size_t mm = static_cast<std::size_t>(m);

    std::vector<std::uint32_t> order(mm);
    for (std::size_t j = 0; j < mm; ++j)
        order[j] = static_cast<std::uint32_t>(j);
    {
        // The fixed seed makes runs on the same cloud repeat. Shuffling before the levels are
        // filled means that chance, not stored order, decides which of a parent's points reaches
        // the first levels.
        std::mt19937 generator(0);
        VeskCore::shuffle(order, generator);
    }

    // The levels are filled in the shuffled order on this thread, so the
    // result does not depend on the thread count.

    std::vector<std::uint16_t> counter(static_cast<std::size_t>(n), 0);
    std::vector<std::vector<std::uint32_t>> level(static_cast<std::size_t>(levels));
    // A level before the last takes at most one point per parent, so n bounds its size. The last
    // level has no such bound and grows as needed.
    for (std::int64_t l = 0; l + 1 < levels; ++l)
        level[static_cast<std::size_t>(l)].reserve(std::min<std::size_t>(static_cast<std::size_t>(n), mm));
    for (std::uint32_t j : order) {
        std::uint16_t& c = counter[static_cast<std::size_t>(parent[j])];
        // The counter stops at levels - 1, and later points of that parent all go to the last
        // level.
        if (c < levels - 1) {
            level[c].push_back(j);
            ++c;
        } else {
            level[static_cast<std::size_t>(levels - 1)].push_back(j);
        }
    }

    // Offsets and colours are copied because the loop writes the stored columns in place: without
    // the copies it would read columns it had already overwritten.
    const Matrix3Xf offsets = mDensificationPositions.offsets();
    const Matrix3Xb colors = mDensificationColors;
    const bool withColors = colors.cols() == m;
    mDensificationParents.assign(mm, 0);
    Eigen::Index out = 0;
    for (std::size_t l = 0; l < level.size(); ++l) {
        if (level[l].empty())
            continue;
        std::vector<std::uint32_t> list = level[l];
        std::mt19937 generator(0);
        VeskCore::shuffle(list, generator);
        for (std::uint32_t j : list) {
            mDensificationPositions.offsets().col(out) = offsets.col(j);
            // The parent moves with its point. out runs over all levels in turn and reaches m at
            // the end, so the whole list is rewritten.
            mDensificationParents[static_cast<std::size_t>(out)] = parent[j];
            if (withColors)
                mDensificationColors.col(out) = colors.col(j);
            ++out;
        }
        VeskCore::logLine("Level ", static_cast<long long>(l), ": ", static_cast<long long>(list.size()), " points.");
    }
    VeskCore::logLine("Reindexing completed.");
}

// With onlyNew the entries already there are taken as right and only those past the old end are
// searched: 200 parents and 260 points mean searches for 200 to 259. After main points are removed
// or renumbered the call needs false.
void StereoPointCloud::updateDensificationParents(bool onlyNew)
{
    // Read before the resize, which would otherwise hide where the new entries begin.
    const std::size_t previous = mDensificationParents.size();
    const Eigen::Index m = mDensificationPositions.cols();
    mDensificationParents.resize(static_cast<std::size_t>(m), 0);
    if (mPositions.cols() == 0) {
        // No main point to name: every parent is 0 until there is one.
        std::fill(mDensificationParents.begin(), mDensificationParents.end(), 0);
        return;
    }
    if (m == 0)
        return;
    // The minimum covers a list that was longer than the point count: first is then m and there is
    // nothing to search.
    const Eigen::Index first = onlyNew ? static_cast<Eigen::Index>(std::min<std::size_t>(previous, static_cast<std::size_t>(m))) : 0;
    if (first >= m)
        return;
    const Tree tree(mPositions, 10);
#pragma omp parallel for schedule(static)
    for (Eigen::Index j = first; j < m; ++j) {
        const Eigen::Vector3d q = mDensificationPositions.col(j);
        mDensificationParents[static_cast<std::size_t>(j)] = nearest(tree, q.data());
    }
}

// Appends main and densification points with their attributes, giving white and (1, 0, 0) where
// one is missing. With merge, main points close to an existing one are left out. Densification
// points are added in either case.
void StereoPointCloud::addPoints(const Matrix3Xd& positions, const Matrix3Xf& normals, const Matrix3Xb& colors,
                                 const std::vector<VisibilityList>& visibility, const CameraList& cameras,
                                 const QuantisedPositions& densificationPositions,
                                 const Matrix3Xb& densificationColors, bool merge)
{
    // The merge limit below uses mAverageSpacing, so a pending value has to be settled while the
    // cloud still has its old points.
    resolvePendingSpacing();
    const Eigen::Index n0 = mPositions.cols();
    const double s = mAverageSpacing;
    const Eigen::Index k = positions.cols();

    std::vector<Eigen::Index> chosen;
    chosen.reserve(static_cast<std::size_t>(k));
    if (merge && n0 > 0) {
        const Tree tree(mPositions, 10);
        // Half the average spacing, squared to match the search result. A spacing of 0.2 gives
        // 0.01: a point 0.08 away (0.0064) is left out, one 0.12 away (0.0144) is added.
        const double limit = (0.5 * s) * (0.5 * s);
        // char and not bool: std::vector<bool> packs its entries into shared words, and threads
        // writing neighbouring entries would race.
        std::vector<char> keep(static_cast<std::size_t>(k), 0);
#pragma omp parallel for schedule(static)
        for (Eigen::Index i = 0; i < k; ++i) {
            const Eigen::Vector3d q = positions.col(i);
            double d = 0;
            // The tree holds just the points from before the call, so new points are not compared
            // with one another and two equal ones can both be added.
            nearest(tree, q.data(), &d);
            keep[static_cast<std::size_t>(i)] = d > limit ? 1 : 0;
        }
        // Gathered on one thread so that the added points keep their input order.
        for (Eigen::Index i = 0; i < k; ++i)
            if (keep[static_cast<std::size_t>(i)])
                chosen.push_back(i);
    } else {
        for (Eigen::Index i = 0; i < k; ++i)
            chosen.push_back(i);
    }
    const Eigen::Index added = static_cast<Eigen::Index>(chosen.size());

    mPositions.conservativeResize(3, n0 + added);
    const Eigen::Index nn0 = mNormals.cols();
    const Eigen::Index nc0 = mColors.cols();
    mNormals.conservativeResize(3, nn0 + added);
    mColors.conservativeResize(3, nc0 + added);
    for (Eigen::Index a = 0; a < added; ++a) {
        const Eigen::Index i = chosen[static_cast<std::size_t>(a)];
        mPositions.col(n0 + a) = positions.col(i);
        mNormals.col(nn0 + a) = i < normals.cols() ? Eigen::Vector3f(normals.col(i)) : Eigen::Vector3f(1, 0, 0);
        mColors.col(nc0 + a) = i < colors.cols() ? Eigen::Matrix<std::uint8_t, 3, 1>(colors.col(i))
                                                 : Eigen::Matrix<std::uint8_t, 3, 1>(255, 255, 255);
    }

    // Translates incoming camera indices to places in mCameras, with cameras matched by pointer.
    // If mCameras holds A, B and the call brings B, C, the map is 1, 2 and C is appended.
    std::vector<std::uint16_t> map(cameras.size(), 0);
    for (std::size_t c = 0; c < cameras.size(); ++c) {
        std::size_t found = mCameras.size();
        // Runs to the end without a break, so the last of several equal entries wins.
        for (std::size_t e = 0; e < mCameras.size(); ++e)
            if (mCameras[e].get() == cameras[c].get())
                found = e;
        if (found == mCameras.size())
            mCameras.push_back(cameras[c]);
        map[c] = static_cast<std::uint16_t>(found);
    }

    for (Eigen::Index a = 0; a < added; ++a) {
        const std::size_t i = static_cast<std::size_t>(chosen[static_cast<std::size_t>(a)]);
        VisibilityList list;
        if (i < visibility.size()) {
            list.reserve(visibility[i].size());
            for (const VisibilityEntry& e : visibility[i]) {
                // An index past the incoming camera list has no translation, and its entry is
                // dropped. The other entries keep their remaining fields and change the camera
                // index alone.
                if (e.camera >= map.size())
                    continue;
                VisibilityEntry mapped = e;
                mapped.camera = map[e.camera];
                list.push_back(mapped);
            }
        }
        mVisibility.push_back(std::move(list));
    }

    const Eigen::Index m0 = mDensificationPositions.cols();
    const Eigen::Index d = densificationPositions.cols();
    const Eigen::Index dc0 = mDensificationColors.cols();
    mDensificationPositions.append(densificationPositions);
    mDensificationColors.conservativeResize(3, dc0 + d);
    for (Eigen::Index j = 0; j < d; ++j)
        mDensificationColors.col(dc0 + j) = j < densificationColors.cols()
                                                ? Eigen::Matrix<std::uint8_t, 3, 1>(densificationColors.col(j))
                                                : Eigen::Matrix<std::uint8_t, 3, 1>(255, 255, 255);
    // Level order covers the whole densification set, so merging sorts old and new points
    // together. Without merge the new points stay behind the existing ones in the order given.
    if (merge)
        reindex();
    // After a full reindex the parent list already has its final length and this does nothing.
    // Otherwise the new points get parents, while old parents stay valid because main points were
    // appended and not moved.
    updateDensificationParents(true);
    computeAverageSpacing();
}

// A non-zero byte removes its point, main points first in the mask, then densification points. A
// mask of another length changes nothing. The densification points that stay keep their relative
// order, as no reindex follows.
void StereoPointCloud::removePoints(const std::vector<std::uint8_t>& mask)
{
    // Settled before the removal. The spacing is not computed again here, so it stays that of the
    // cloud before the points went.
    resolvePendingSpacing();
    const Eigen::Index n = mPositions.cols();
    const Eigen::Index m = mDensificationPositions.cols();
    if (mask.size() != static_cast<std::size_t>(static_cast<std::uint32_t>(n + m)))
        return;
    Eigen::Index keptMain = 0, keptDense = 0;
    for (Eigen::Index i = 0; i < n + m; ++i)
        if (!mask[static_cast<std::size_t>(i)])
            (i < n ? keptMain : keptDense) += 1;

    const bool withNormals = mNormals.cols() == n;
    const bool withColors = mColors.cols() == n;
    const bool withDenseColors = mDensificationColors.cols() == m;
    Matrix3Xd positions(3, keptMain);
    QuantisedPositions densification(Matrix3Xd(), mDensificationPositions.frame());
    densification.resize(3, keptDense);
    Matrix3Xf normals(3, withNormals ? keptMain : 0);
    Matrix3Xb colors(3, withColors ? keptMain : 0), densificationColors(3, withDenseColors ? keptDense : 0);
    std::vector<VisibilityList> lists;
    lists.reserve(static_cast<std::size_t>(keptMain));
    std::vector<std::int32_t> parents;
    parents.reserve(static_cast<std::size_t>(keptDense));
    // Maps old main columns to new ones, -1 for removed points. Removing main point 1 of 4 gives
    // 0, -1, 1, 2, so a densification point with parent 3 now has parent 2.
    std::vector<std::int32_t> newIndex(static_cast<std::size_t>(n), -1);
    bool lostParent = false;

    Eigen::Index a = 0, b = 0;
    // Main points come first in the loop, so newIndex is complete when the first densification
    // point looks up its parent.
    for (Eigen::Index i = 0; i < n + m; ++i) {
        if (mask[static_cast<std::size_t>(i)])
            continue;
        if (i < n) {
            positions.col(a) = mPositions.col(i);
            if (withNormals)
                normals.col(a) = mNormals.col(i);
            if (withColors)
                colors.col(a) = mColors.col(i);
            lists.push_back(static_cast<std::size_t>(i) < mVisibility.size() ? mVisibility[static_cast<std::size_t>(i)]
                                                                              : VisibilityList());
            newIndex[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(a);
            ++a;
        } else {
            const Eigen::Index j = i - n;
            densification.offsets().col(b) = mDensificationPositions.offsets().col(j);
            if (withDenseColors)
                densificationColors.col(b) = mDensificationColors.col(j);
            const std::int32_t old =
                static_cast<std::size_t>(j) < mDensificationParents.size() ? mDensificationParents[static_cast<std::size_t>(j)] : -1;
            const std::int32_t mapped = old >= 0 && old < n ? newIndex[static_cast<std::size_t>(old)] : -1;
            if (mapped < 0)
                lostParent = true;
            // The 0 is a filler that holds the place until the search below replaces it.
            parents.push_back(mapped < 0 ? 0 : mapped);
            ++b;
        }
    }
    mPositions.swap(positions);
    mNormals.swap(normals);
    mColors.swap(colors);
    mVisibility.swap(lists);
    mDensificationPositions.swap(densification);
    mDensificationColors.swap(densificationColors);
    mDensificationParents.swap(parents);
    // One lost parent has the parents of all remaining densification points searched again, not
    // just the missing ones.
    if (lostParent)
        updateDensificationParents(false);
}

bool StereoPointCloud::PointEqual::operator()(const Eigen::Vector3d& a, const Eigen::Vector3d& b) const
{
    return std::abs(a.x() - b.x()) < tolerance && std::abs(a.y() - b.y()) < tolerance &&
           std::abs(a.z() - b.z()) < tolerance;
}

// Descending order in which x, then y, decides only if it differs by at least the tolerance. z
// decides last and is compared exactly.
bool StereoPointCloud::PointOrder::operator()(const Eigen::Vector3d& a, const Eigen::Vector3d& b) const
{
    if (std::abs(a.x() - b.x()) >= tolerance)
        return a.x() > b.x();
    if (std::abs(a.y() - b.y()) >= tolerance)
        return a.y() > b.y();
    return a.z() > b.z();
}

void StereoPointCloud::removeDuplicates()
{
    const Eigen::Index n = mPositions.cols();
    VeskCore::logLine("Initial points: ", static_cast<long long>(n));
    const double t = 0.1;
    // The tolerance order is not a strict weak ordering on chains of close
    // points, so the sort runs on an exact order (x, then y, then z,
    // descending); runs are then grouped with the tolerance order's
    // equality against the first kept point of each run.
    std::vector<Eigen::Index> order(static_cast<std::size_t>(n));
    for (Eigen::Index i = 0; i < n; ++i)
        order[static_cast<std::size_t>(i)] = i;
    // A stable sort leaves exactly equal points in index order, so the one with the lowest index
    // comes first in its run.
    std::stable_sort(order.begin(), order.end(), [this](Eigen::Index a, Eigen::Index b) {
        const auto pa = mPositions.col(a), pb = mPositions.col(b);
        if (pa.x() != pb.x())
            return pa.x() > pb.x();
        if (pa.y() != pb.y())
            return pa.y() > pb.y();
        return pa.z() > pb.z();
    });
    const PointEqual equal{t};
    std::vector<Eigen::Index> kept;
    kept.reserve(order.size());
    for (Eigen::Index i : order) {
        // The comparison is with the last kept point, not the previous one, so a chain of close
        // points does not collapse into one. With y and z equal, x values 1.00, 0.95, 0.85 keep
        // 1.00 and 0.85.
        if (!kept.empty() && equal(mPositions.col(kept.back()), mPositions.col(i)))
            continue;
        kept.push_back(i);
    }

    const Eigen::Index k = static_cast<Eigen::Index>(kept.size());
    // The main points are left in the sorted order, not in their old one.
    keepMainPoints(k, [&kept](Eigen::Index a) { return kept[static_cast<std::size_t>(a)]; });
    VeskCore::logLine("Point after removed duplicates: ", static_cast<long long>(k));
    // Densification points are given up here: the columns their parents named have changed.
    mDensificationPositions.resize(3, 0);
    mDensificationColors.resize(3, 0);
    mDensificationParents.clear();
    computeAverageSpacing();
    VeskCore::logLine("Mean point distance after removed duplicates: ", mAverageSpacing);
}

// Column a of the result is old column indexOf(a), which must be below the old point count.
// Normals or colours that were not one per point come out empty, and a point without a visibility
// list gets an empty one. Densification points, parents and spacing are left to the caller.
void StereoPointCloud::keepMainPoints(Eigen::Index count, const std::function<Eigen::Index(Eigen::Index)>& indexOf)
{
    const Eigen::Index n = mPositions.cols();
    const bool withNormals = mNormals.cols() == n;
    const bool withColors = mColors.cols() == n;
    Matrix3Xd positions(3, count);
    Matrix3Xf normals(3, withNormals ? count : 0);
    Matrix3Xb colors(3, withColors ? count : 0);
    std::vector<VisibilityList> lists(static_cast<std::size_t>(count));
    for (Eigen::Index a = 0; a < count; ++a) {
        const Eigen::Index i = indexOf(a);
        positions.col(a) = mPositions.col(i);
        if (static_cast<std::size_t>(i) < mVisibility.size())
            lists[static_cast<std::size_t>(a)] = mVisibility[static_cast<std::size_t>(i)];
        if (withNormals)
            normals.col(a) = mNormals.col(i);
        if (withColors)
            colors.col(a) = mColors.col(i);
    }
    mPositions.swap(positions);
    mNormals.swap(normals);
    mColors.swap(colors);
    mVisibility.swap(lists);
}

// Replaces both as given, without filtering. The lists belong to the main points in order, and
// their camera indices refer to the new camera list.
void StereoPointCloud::setCameras(const CameraList& cameras, const std::vector<VisibilityList>& visibility)
{
    mCameras = cameras;
    mVisibility = visibility;
}

// Indices run over main points, then densification points, and larger ones are ignored. Moving a
// point does not update parents, level order or spacing.
void StereoPointCloud::setPosition(std::uint32_t index, double x, double y, double z)
{
    const std::uint64_t n = static_cast<std::uint64_t>(mPositions.cols());
    const std::uint64_t m = static_cast<std::uint64_t>(mDensificationPositions.cols());
    if (index < n) {
        // A pending spacing is computed from the positions as they were before this move. A
        // densification point does not need that step.
        resolvePendingSpacing();
        mPositions.col(index) << x, y, z;
    } else if (index < n + m)
        mDensificationPositions.setCol(static_cast<Eigen::Index>(index - n), Eigen::Vector3d(x, y, z));
}

// Counts points as setPosition does. A point without a colour column is passed over, so the
// matrices do not grow here.
void StereoPointCloud::setColor(std::uint32_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    const std::uint64_t n = static_cast<std::uint64_t>(mPositions.cols());
    const std::uint64_t m = static_cast<std::uint64_t>(mDensificationPositions.cols());
    if (index < n) {
        if (index < static_cast<std::uint64_t>(mColors.cols()))
            mColors.col(index) << r, g, b;
    } else if (index < n + m) {
        const Eigen::Index j = static_cast<Eigen::Index>(index - n);
        if (j < mDensificationColors.cols())
            mDensificationColors.col(j) << r, g, b;
    }
}

// Densification points have no normals, so an index past the main points does nothing.
void StereoPointCloud::setNormal(std::uint32_t index, float x, float y, float z)
{
    if (index < static_cast<std::uint64_t>(mNormals.cols()) && index < static_cast<std::uint64_t>(mPositions.cols()))
        mNormals.col(index) << x, y, z;
}

} // namespace VeskBramor

// Reducing the dense cloud to a point count, a grid step or an octree size.
#include "VeskBramor/StereoPointCloud.h"

#include "VeskCore/NanoFlann/NanoFlannEigen.h"

#include <cmath>

namespace VeskBramor {

namespace {

// Widens to double and keeps the order, so weight i belongs to point i of the whole cloud.
Eigen::VectorXd weightsOf(const std::vector<float>& confidences)
{
    Eigen::VectorXd w(static_cast<Eigen::Index>(confidences.size()));
    for (std::size_t i = 0; i < confidences.size(); ++i)
        w(static_cast<Eigen::Index>(i)) = static_cast<double>(confidences[i]);
    return w;
}

} // namespace

// Densification points go first. With 1000 main and 9000 densification points, a target of 4000
// keeps the main points and 3000 of the others, while a target of 600 drops the densification
// points and thins the main ones to 600.
void StereoPointCloud::decimate(std::uint32_t targetCount)
{
    const Eigen::Index n = mPositions.cols();
    const Eigen::Index m = mDensificationPositions.cols();
    if (static_cast<std::uint32_t>(n + m) <= targetCount)
        return;
    if (static_cast<std::uint64_t>(n) < targetCount) {
        VeskCore::EigenKdTree reducer{Eigen::MatrixXd(mDensificationPositions.toMatrix())};
        reducer.reduce(targetCount - static_cast<std::uint32_t>(n));
        const std::vector<std::uint64_t>& kept = reducer.getIndices();
        const Eigen::Index k = static_cast<Eigen::Index>(kept.size());
        // Same frame as the old store, so the offsets can be copied as they are, without a second
        // rounding.
        QuantisedPositions positions(Matrix3Xd(), mDensificationPositions.frame());
        positions.resize(3, k);
        const bool withColors = mDensificationColors.cols() == m;
        Matrix3Xb colors(3, withColors ? k : 0);
        for (Eigen::Index a = 0; a < k; ++a) {
            const Eigen::Index j = static_cast<Eigen::Index>(kept[static_cast<std::size_t>(a)]);
            positions.offsets().col(a) = mDensificationPositions.offsets().col(j);
            if (withColors)
                colors.col(a) = mDensificationColors.col(j);
        }
        mDensificationPositions.swap(positions);
        mDensificationColors.swap(colors);
        mDensificationParents.clear();
        // Thinning upsets both the level sizes and the parent list, so the order is rebuilt from
        // fresh nearest-point searches. Main points do not change in this branch, and the average
        // spacing is left alone.
        reindex();
        updateDensificationParents(false);
        return;
    }
    mDensificationPositions.resize(3, 0);
    mDensificationColors.resize(3, 0);
    mDensificationParents.clear();
    VeskCore::EigenKdTree reducer{Eigen::MatrixXd(mPositions)};
    reducer.reduce(targetCount);
    const std::vector<std::uint64_t>& kept = reducer.getIndices();
    const Eigen::Index k = static_cast<Eigen::Index>(kept.size());
    // The indices refer to mPositions as it was when the reducer was built, so nothing may reorder
    // the main points in between.
    keepMainPoints(k, [&kept](Eigen::Index a) { return static_cast<Eigen::Index>(kept[std::size_t(a)]); });
    computeAverageSpacing();
}

// Indices count main points first, then densification points: with n = 100 and m = 50, index 120
// is densification point 20. Points follow the order of kept, and an index given twice gives the
// point twice.
void StereoPointCloud::rebuildFromWholeCloudIndices(const std::vector<std::uint64_t>& kept)
{
    const Eigen::Index n = mPositions.cols();
    const Eigen::Index m = mDensificationPositions.cols();
    const bool withNormals = mNormals.cols() == n;
    // Colours survive as a whole or not at all: unless both parts have one per point, both colour
    // matrices come out empty.
    const bool withColors = mColors.cols() + mDensificationColors.cols() == n + m && mColors.cols() == n;
    Eigen::Index keptMain = 0, keptDense = 0;
    for (std::uint64_t q : kept)
        (static_cast<Eigen::Index>(q) < n ? keptMain : keptDense) += 1;
    Matrix3Xd positions(3, keptMain);
    QuantisedPositions densification(Matrix3Xd(), mDensificationPositions.frame());
    densification.resize(3, keptDense);
    Matrix3Xf normals(3, withNormals ? keptMain : 0);
    Matrix3Xb colors(3, withColors ? keptMain : 0), densificationColors(3, withColors ? keptDense : 0);
    std::vector<VisibilityList> lists;
    lists.reserve(static_cast<std::size_t>(keptMain));
    Eigen::Index a = 0, b = 0;
    for (std::uint64_t q64 : kept) {
        const Eigen::Index q = static_cast<Eigen::Index>(q64);
        if (q < n) {
            positions.col(a) = mPositions.col(q);
            lists.push_back(static_cast<std::size_t>(q) < mVisibility.size() ? mVisibility[static_cast<std::size_t>(q)]
                                                                              : VisibilityList());
            if (withNormals)
                normals.col(a) = mNormals.col(q);
            if (withColors)
                colors.col(a) = mColors.col(q);
            ++a;
        } else if (q < n + m) {
            densification.offsets().col(b) = mDensificationPositions.offsets().col(q - n);
            if (withColors)
                densificationColors.col(b) = mDensificationColors.col(q - n);
            ++b;
        }
    }
    // Indices of n + m or more were counted as densification points but skipped in the loop, so
    // the unused columns are cut off here.
    positions.conservativeResize(3, a);
    densification.conservativeResize(3, b);
    mPositions.swap(positions);
    mNormals.swap(normals);
    mColors.swap(colors);
    mVisibility.swap(lists);
    mDensificationPositions.swap(densification);
    mDensificationColors.swap(densificationColors);
    // Old parents name main points by their former columns, so they are discarded and searched
    // anew.
    mDensificationParents.clear();
    reindex();
    updateDensificationParents(false);
    computeAverageSpacing();
}

void StereoPointCloud::decimateWeighted(std::uint32_t targetCount)
{
    const Eigen::Index total = mPositions.cols() + mDensificationPositions.cols();
    if (static_cast<std::uint64_t>(targetCount) >= static_cast<std::uint64_t>(total))
        return;
    VeskCore::EigenKdTree reducer{Eigen::MatrixXd(getAllPositions())};
    // Positions and confidences must list the main points first, because
    // rebuildFromWholeCloudIndices splits the indices at the main point count.
    reducer.subsample(targetCount, weightsOf(getAllConfidences()), 1024);
    rebuildFromWholeCloudIndices(reducer.getIndices());
}

void StereoPointCloud::decimateByOctree(std::int32_t octreeSize)
{
    if (octreeSize < 1)
        return;
    // Raises the size to the next power of two: 100 & 99 is 96, not 0, log2(100) is about 6.64,
    // and 1 << 7 gives 128. Powers of two, 1 included, pass unchanged.
    if ((octreeSize & (octreeSize - 1)) != 0)
        octreeSize = 1 << static_cast<int>(std::ceil(std::log2(static_cast<double>(octreeSize))));
    if (mPositions.cols() + mDensificationPositions.cols() == 0)
        return;
    VeskCore::EigenKdTree reducer{Eigen::MatrixXd(getAllPositions())};
    Eigen::Vector3d lo = Eigen::Vector3d::Zero(), hi = Eigen::Vector3d::Zero();
    if (!reducer.octreeSubsample(octreeSize, weightsOf(getAllConfidences()), lo, hi))
        return;
    rebuildFromWholeCloudIndices(reducer.getIndices());
}

void StereoPointCloud::decimateByDistance(double distance)
{
    // Written as a negated comparison so that NaN leaves here too.
    if (!(distance > 0))
        return; // no grid: the cloud stays as it is
    if (mPositions.cols() + mDensificationPositions.cols() == 0)
        return;
    std::vector<std::uint64_t> kept;
    const Eigen::VectorXd weights = weightsOf(getAllConfidences());
    // Without densification points the whole cloud is mPositions, so the same indices come out
    // without joining the two parts first.
    const bool cells = mDensificationPositions.cols() == 0
                           ? VeskCore::EigenKdTree::gridStepIndices(mPositions, distance, weights, kept)
                           : VeskCore::EigenKdTree::gridStepIndices(getAllPositions(), distance, weights, kept);
    if (!cells)
        return;
    rebuildFromWholeCloudIndices(kept);
}

} // namespace VeskBramor

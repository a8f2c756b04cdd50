/*
 * Joins main points and densification points into whole-cloud arrays and answers point lookups,
 * confidences and the average spacing. Main points come first, so with N of them densification
 * point j has index N + j, and the views, single-point getters and confidences share that order.
 * Normals of densification points are borrowed through their parent index, while confidence comes
 * from the visibility weights of main points. The spacing is cached in the object and worked out
 * from the main points on demand.
 */
#include "VeskBramor/StereoPointCloud.h"

#include <array>

#include "VeskCore/NanoFlann/NanoFlannEigen.h"

#include <cmath>
#include <limits>

namespace VeskBramor {

VESK_DEFINE_CLASS_ID(StereoPointCloud, "VeskBramor.StereoPointCloud");

StereoPointCloud::StereoPointCloud() = default;

StereoPointCloud::StereoPointCloud(const StereoPointCloud& other) = default;

StereoPointCloud::~StereoPointCloud()
{
    // Reverse declaration order, as the members would go anyway; the camera
    // references are released one by one.
    mDensificationParents.clear();
    mDensificationColors.resize(3, 0);
    mDensificationPositions.resize(3, 0);
    while (!mCameras.empty())
        mCameras.pop_back();
}

// Needs at least three main points, one list per main point, a camera and one non-empty list.
// Passing therefore makes indexing mVisibility by main point valid, but single lists may still be
// empty.
bool StereoPointCloud::hasVisibility() const
{
    const std::size_t n = static_cast<std::size_t>(mPositions.cols());
    if (n < 3 || mVisibility.size() != n || mCameras.empty())
        return false;
    for (const VisibilityList& list : mVisibility)
        if (!list.empty())
            return true;
    return false;
}

// ------------------------------------------------------------ whole-cloud views

StereoPointCloud::Matrix3Xd StereoPointCloud::getAllPositions() const
{
    const Eigen::Index n = mPositions.cols(), m = mDensificationPositions.cols();
    Matrix3Xd all(3, n + m);
    all.leftCols(n) = mPositions;
#pragma omp parallel for schedule(static) if (m > 65536)
    // Each iteration writes its own column, so the threads need no lock; up to 65536 points the
    // loop stays on one thread.
    for (Eigen::Index j = 0; j < m; ++j)
        all.col(n + j) = mDensificationPositions.col(j);
    return all;
}

// The frame is taken from the main points as they are at the time of the call, so set those first
// when replacing both.
void StereoPointCloud::setDensificationPositions(const Matrix3Xd& positions)
{
    // Without main points the points' own frame keeps their precision.
    mDensificationPositions =
        mPositions.cols() > 0 ? QuantisedPositions(positions, mainFrame()) : QuantisedPositions(positions);
}

StereoPointCloud::Matrix3Xb StereoPointCloud::getAllColors() const
{
    Matrix3Xb all(3, mColors.cols() + mDensificationColors.cols());
    all.leftCols(mColors.cols()) = mColors;
    all.rightCols(mDensificationColors.cols()) = mDensificationColors;
    return all;
}

// The width is normals plus parents, not positions, so columns match the whole-cloud index only
// while those arrays are as long as the point sets. With 3 normals and parents {2, -1}, column 3
// copies normal 2 and column 4 becomes (1, 0, 0).
StereoPointCloud::Matrix3Xf StereoPointCloud::getAllNormals() const
{
    const Eigen::Index k = mNormals.cols();
    const Eigen::Index p = static_cast<Eigen::Index>(mDensificationParents.size());
    Matrix3Xf all(3, k + p);
    all.leftCols(k) = mNormals;
    for (Eigen::Index j = 0; j < p; ++j) {
        const std::int32_t parent = mDensificationParents[static_cast<std::size_t>(j)];
        if (parent >= 0 && parent < k)
            all.col(k + j) = mNormals.col(parent);
        else
            all.col(k + j) = Eigen::Vector3f(1, 0, 0);
    }
    return all;
}

namespace {
// Sums the weights as fractions of full weight without a cap, so the result can exceed 1: weights
// 255 and 51 give 1.2. An empty list gives 0.
float confidenceOf(const StereoPointCloud::VisibilityList& list)
{
    float c = 0.0f;
    for (const StereoPointCloud::VisibilityEntry& e : list)
        c += static_cast<float>(e.weight) / 255.0f;
    return c;
}
} // namespace

std::vector<float> StereoPointCloud::getConfidence() const
{
    std::vector<float> out(mVisibility.size());
    for (std::size_t i = 0; i < mVisibility.size(); ++i)
        out[i] = confidenceOf(mVisibility[i]);
    return out;
}

// Densification points carry no visibility list, so they fill the tail with 0.
std::vector<float> StereoPointCloud::getAllConfidences() const
{
    std::vector<float> out = getConfidence();
    out.resize(out.size() + static_cast<std::size_t>(mDensificationPositions.cols()), 0.0f);
    return out;
}

float StereoPointCloud::getPointConfidence(std::uint32_t index) const
{
    if (index >= mVisibility.size())
        return 0.0f;
    return confidenceOf(mVisibility[index]);
}

// An index past the last point leaves out untouched, so the caller should initialise it. The
// counts are 64-bit so that n + m cannot wrap around in the comparison.
void StereoPointCloud::getPosition(std::uint32_t index, double out[3]) const
{
    const std::uint64_t n = static_cast<std::uint64_t>(mPositions.cols());
    const std::uint64_t m = static_cast<std::uint64_t>(mDensificationPositions.cols());
    if (index < n) {
        for (int r = 0; r < 3; ++r)
            out[r] = mPositions(r, index);
    } else if (index < n + m) {
        for (int r = 0; r < 3; ++r)
            out[r] = mDensificationPositions(r, static_cast<Eigen::Index>(index - n));
    }
}

void StereoPointCloud::getColor(std::uint32_t index, std::uint8_t out[3]) const
{
    const std::uint64_t n = static_cast<std::uint64_t>(mPositions.cols());
    const std::uint64_t m = static_cast<std::uint64_t>(mDensificationPositions.cols());
    if (index < n) {
        // Colours may be shorter than positions; a point without one leaves out as it was, just
        // like an index out of range.
        if (index < static_cast<std::uint64_t>(mColors.cols()))
            for (int r = 0; r < 3; ++r)
                out[r] = mColors(r, index);
    } else if (index < n + m) {
        const Eigen::Index j = static_cast<Eigen::Index>(index - n);
        if (j < mDensificationColors.cols())
            for (int r = 0; r < 3; ++r)
                out[r] = mDensificationColors(r, j);
    }
}

// ------------------------------------------------------------ spacing

double StereoPointCloud::getAverageSpacing()
{
    // A positive cached value is returned without looking at the points, so code that moves them
    // has to refresh it.
    if (mSpacingPending || mAverageSpacing <= 0)
        computeAverageSpacing();
    return mAverageSpacing;
}

// Averages the distance from each main point to its nearest other main point. Points at x = 0, 1
// and 3 have distances 1, 1 and 2, so the spacing is 4/3. Densification points play no part, and
// an empty cloud keeps the previous value.
void StereoPointCloud::computeAverageSpacing()
{
    mSpacingPending = false;
    const Eigen::Index n = mPositions.cols();
    if (n == 0)
        return;
    const VeskCore::NFKdTree<double, 3> tree(mPositions, 10);
    // Distances first, then one sum in index order: the same value for any
    // thread count.
    std::vector<double> spacing(static_cast<std::size_t>(n), 0.0);
#pragma omp parallel for schedule(static)
    for (Eigen::Index i = 0; i < n; ++i) {
        std::array<double, 2> d;
        std::array<std::size_t, 2> idx;
        const Eigen::Vector3d q = mPositions.col(i);
        // The query point is itself in the tree and takes the first place at distance 0, so the
        // second result is the real neighbour. Distances come back squared, hence the root. A lone
        // point finds no second result and keeps 0.
        if (VeskCore::computeKNN(tree, q.data(), d, idx, 2, 0.0f, true) >= 2)
            spacing[static_cast<std::size_t>(i)] = std::sqrt(d[1]);
    }
    double sum = 0.0;
    for (double s : spacing)
        sum += s;
    const double mean = sum / static_cast<double>(n);
    // The lower bound keeps the result positive even when all points coincide; a stored 0 would
    // make getAverageSpacing build the tree again on every call.
    mAverageSpacing = mean < std::numeric_limits<double>::epsilon() ? std::numeric_limits<double>::epsilon() : mean;
}

} // namespace VeskBramor

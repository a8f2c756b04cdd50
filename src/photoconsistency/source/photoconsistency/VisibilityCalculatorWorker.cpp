/*
 * Finds the neighbours of one camera by intersecting its point list with that of each other
 * camera, then keeps those that share enough points under a wide enough mean angle. run() writes
 * just the entry of its own camera, so workers for different cameras fill different lists. The
 * outer vector must have its full size beforehand, as run() returns at once for an index beyond
 * it.
 */
#include "photoconsistency/VisibilityCalculatorWorker.h"

#include "VeskCore/Math/DenseDecompositions.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
const double kPi = 3.14159265358979323846;
}

// The left 3 x 3 block must be invertible, which partialPivLu does not test; a matrix that is not
// 3 x 4 yields the origin.
Eigen::Vector3d computeCameraCenter(const Eigen::MatrixXd& projection)
{
    if (projection.rows() != 3 || projection.cols() != 4)
        return Eigen::Vector3d::Zero();
    // P = lambda K [R | t]: the left block is lambda K R and the last column
    // lambda K t, so -R^-1 t = -(KR)^-1 (Kt).
    const Eigen::Matrix3d m = projection.leftCols<3>();
    const Eigen::Vector3d p = projection.col(3);
    return -m.partialPivLu().solve(p);
}

VisibilityCalculatorWorker::VisibilityCalculatorWorker(const std::vector<Eigen::MatrixXd>& cameras,
                                                       const Eigen::MatrixXd& points,
                                                       const std::vector<std::vector<std::uint64_t>>& visibility,
                                                       std::uint64_t cameraIndex, std::uint64_t maxNeighbours,
                                                       std::vector<std::vector<std::uint64_t>>* neighbours)
    : mCameras(cameras), mVisibility(visibility), mPoints(points), mCameraIndex(cameraIndex),
      mMaxNeighbours(maxNeighbours), mNeighbours(neighbours)
{
    setAutoDelete(true);
}

void VisibilityCalculatorWorker::run()
{
    const std::uint64_t k = mCameraIndex;
    if (!mNeighbours || k >= mVisibility.size() || k >= mCameras.size() || k >= mNeighbours->size())
        return;
    const std::vector<std::uint64_t>& lk = mVisibility[k];
    const Eigen::Vector3d ek = computeCameraCenter(mCameras[k]);
    std::vector<std::pair<std::int64_t, double>> candidates;
    std::vector<std::uint64_t> shared;
    for (std::size_t i = 0; i < mVisibility.size() && i < mCameras.size(); ++i) {
        if (i == k || mVisibility[i].empty())
            continue;
        const std::vector<std::uint64_t>& li = mVisibility[i];
        shared.clear();
        std::size_t a = 0, b = 0;
        // One walk through both lists finds the common points, provided both are ascending: {1, 4,
        // 7} and {2, 4, 7, 9} share {4, 7}.
        while (a < lk.size() && b < li.size()) {
            if (lk[a] < li[b])
                ++a;
            else if (li[b] < lk[a])
                ++b;
            else {
                shared.push_back(lk[a]);
                ++a;
                ++b;
            }
        }
        const double n = static_cast<double>(shared.size());
        // A camera with 1000 points needs 51 shared ones; with 4000 points 101 are enough, through
        // the second test. The strict comparisons also refuse n = 0, so the mean below never
        // divides by zero.
        if (!(n > 0.05 * static_cast<double>(lk.size()) || n > 100))
            continue;
        const Eigen::Vector3d ei = computeCameraCenter(mCameras[i]);
        double sum = 0.0;
        for (std::uint64_t j : shared) {
            if (j >= static_cast<std::uint64_t>(mPoints.cols()))
                continue;
            const Eigen::Vector3d x = mPoints.col(static_cast<Eigen::Index>(j)).head<3>();
            const Eigen::Vector3d u = (x - ek).normalized();
            const Eigen::Vector3d v = (x - ei).normalized();
            // Rounding can push the dot product of two unit vectors just past 1, where acos gives
            // NaN; hence the clamp.
            sum += std::acos(std::max(-1.0, std::min(1.0, u.dot(v))));
        }
        if (sum / n > kPi / 180)
            candidates.emplace_back(static_cast<std::int64_t>(i), n);
    }
    // The sort is stable, so cameras that share equally many points stay in ascending index order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(mMaxNeighbours), candidates.size());
    for (std::size_t c = 0; c < take; ++c)
        (*mNeighbours)[k].push_back(static_cast<std::uint64_t>(candidates[c].first));
}

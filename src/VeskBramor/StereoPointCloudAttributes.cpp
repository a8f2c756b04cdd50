// Colours of the dense cloud's points from the photographs of the cameras
// that see them, and normals turned towards those cameras.
#include "VeskBramor/StereoPointCloud.h"

#include "VeskBramor/SmoothNormalEstimator.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"

#include <mutex>

namespace VeskBramor {

// Goes camera by camera: collects the points that camera sees, samples its photograph at all of
// them in one call, and adds the results to per-point sums that are averaged at the end.
// Densification points have no visibility of their own and use their parent's list.
void StereoPointCloud::computeColors()
{
    // The loops below index mVisibility by main point, which relies on the one-list-per-point rule
    // tested here.
    VESK_CHECK(hasVisibility(), , "Trying to call the method on a mesh without a valid visibility");
    const Eigen::Index n = mPositions.cols();
    const Eigen::Index m = mDensificationPositions.cols();
    const std::size_t total = static_cast<std::size_t>(n + m);
    std::vector<Eigen::Vector3f> sums(total, Eigen::Vector3f::Zero());
    std::vector<std::int32_t> counts(total, 0);
    std::vector<std::int32_t> failed(total, 0);
    std::mutex lock;
    const std::int64_t cameraCount = static_cast<std::int64_t>(std::min<std::size_t>(mCameras.size(), 65536));

#pragma omp parallel for schedule(dynamic, 1)
    // Cameras are handed out one at a time because the number of points each sees, and so its
    // cost, can differ widely.
    for (std::int64_t c = 0; c < cameraCount; ++c) {
        DozuViD::Camera* camera = mCameras[static_cast<std::size_t>(c)].get();
        if (!camera)
            continue;
        // Holds whole-cloud indices. With n = 100, densification point 5 with parent 7 enters as
        // 105 whenever this camera is in the list of main point 7.
        std::vector<std::size_t> index;
        for (Eigen::Index i = 0; i < n; ++i)
            for (const VisibilityEntry& e : mVisibility[static_cast<std::size_t>(i)])
                if (e.camera == c)
                    index.push_back(static_cast<std::size_t>(i));
        for (Eigen::Index j = 0; j < m; ++j) {
            const std::int32_t parent = static_cast<std::size_t>(j) < mDensificationParents.size()
                                            ? mDensificationParents[static_cast<std::size_t>(j)]
                                            : -1;
            // A missing or out-of-range parent gives no list to read, so the point is left out for
            // every camera.
            if (parent < 0 || parent >= n)
                continue;
            for (const VisibilityEntry& e : mVisibility[static_cast<std::size_t>(parent)])
                if (e.camera == c)
                    index.push_back(static_cast<std::size_t>(n + j));
        }
        if (index.empty())
            continue;
        Eigen::MatrixXf points(3, static_cast<Eigen::Index>(index.size()));
        for (std::size_t k = 0; k < index.size(); ++k) {
            const Eigen::Index w = static_cast<Eigen::Index>(index[k]);
            points.col(static_cast<Eigen::Index>(k)) =
                (w < n ? Eigen::Vector3d(mPositions.col(w)) : mDensificationPositions.col(w - n)).cast<float>();
        }
        const Eigen::MatrixXf samples = camera->sampleColors(points, mSettings, false, 1.0, 0);
        // Sampling runs outside the lock; only the adding up is serialised, since several cameras
        // can see the same point and would write the same sum.
        std::lock_guard<std::mutex> guard(lock);
        for (std::size_t k = 0; k < index.size(); ++k) {
            const Eigen::Index col = static_cast<Eigen::Index>(k);
            // -1 marks a projection outside the photograph or a photograph
            // that could not be undistorted: no colour, not a dark one.
            const bool valid = samples.rows() == 3 && col < samples.cols() && samples(0, col) >= 0 &&
                               samples(1, col) >= 0 && samples(2, col) >= 0;
            // Failures are counted apart from valid samples so that the final pass can tell a
            // point whose samples all failed from one that was never sampled.
            if (!valid) {
                ++failed[index[k]];
                continue;
            }
            sums[index[k]] += samples.col(col);
            ++counts[index[k]];
        }
    }

    // Copies are needed because both members are reset below to the current point counts, and the
    // old arrays may have had fewer columns.
    const Matrix3Xb oldColors = mColors;
    const Matrix3Xb oldDense = mDensificationColors;
    mColors = Matrix3Xb::Zero(3, n);
    mDensificationColors = Matrix3Xb::Zero(3, m);
    std::int64_t unsampled = 0;
    for (std::size_t w = 0; w < total; ++w) {
        const Eigen::Index i = static_cast<Eigen::Index>(w);
        const bool main = i < n;
        if (counts[w] == 0) {
            // Only failed samples: the point keeps the colour it had.
            if (failed[w] > 0) {
                ++unsampled;
                if (main && i < oldColors.cols())
                    mColors.col(i) = oldColors.col(i);
                else if (!main && i - n < oldDense.cols())
                    mDensificationColors.col(i - n) = oldDense.col(i - n);
            }
            continue;
        }
        Eigen::Matrix<std::uint8_t, 3, 1> rgb;
        for (int r = 0; r < 3; ++r) {
            const float mean = sums[w](r) / static_cast<float>(counts[w]);
            // The fraction is cut off, not rounded: samples 100 and 101 average 100.5 and store
            // 100.
            rgb(r) = static_cast<std::uint8_t>(static_cast<int>(mean) & 0xFF);
        }
        if (main)
            mColors.col(i) = rgb;
        else
            mDensificationColors.col(i - n) = rgb;
    }
    if (unsampled > 0)
        VeskCore::logLine("StereoPointCloud::computeColors: ", static_cast<long long>(unsampled),
                          " points have no valid colour sample and keep their colour.");
}

void StereoPointCloud::computeNormals(int neighbourCount)
{
    VESK_CHECK(hasVisibility(), , "Trying to call the method on a mesh without a valid visibility");
    VeskCore::logLine("Computing normals...");
    mNormals = estimateNormals(neighbourCount);
}

// Takes unoriented normals from the estimator, then lets the cameras that see each point vote on
// the side. Every usable camera has one vote whatever its weight. The cloud is not changed, so
// computeNormals can assign the finished result in one step.
StereoPointCloud::Matrix3Xf StereoPointCloud::estimateNormals(int neighbourCount) const
{
    const int k = neighbourCount < 3 ? 30 : neighbourCount;
    SmoothNormalEstimator estimator{Eigen::MatrixXd(mPositions)};
    estimator.estimate(0, k);
    Matrix3Xf normals = estimator.getNormals();
    const Eigen::Index n = mPositions.cols();
    // If the estimator returns another number of normals, zero vectors stand in, so the result
    // still has one column per main point.
    if (normals.cols() != n)
        normals = Matrix3Xf::Zero(3, n);
    // Callers can reach this without the visibility check, so the loop also stops at the end of
    // the lists; points beyond keep the estimator's sign.
    for (Eigen::Index i = 0; i < n && static_cast<std::size_t>(i) < mVisibility.size(); ++i) {
        const Eigen::Vector3f normal = normals.col(i);
        int away = 0, towards = 0;
        for (const VisibilityEntry& e : mVisibility[static_cast<std::size_t>(i)]) {
            // Entries with an unknown or empty camera, or below a centre that is not three numbers
            // long, cast no vote.
            if (e.camera >= mCameras.size() || !mCameras[e.camera])
                continue;
            const Eigen::VectorXd& c = mCameras[e.camera]->getCenter();
            if (c.size() != 3)
                continue;
            // The vector runs from camera to point, so a positive product means the normal faces
            // away. For a camera at the origin, a point at (0, 0, 5) and normal (0, 0, 1) the
            // product is 5, a vote for flipping. Subtracting in double before the cast keeps
            // precision when coordinates are large.
            const Eigen::Vector3f d = (Eigen::Vector3d(mPositions.col(i)) - Eigen::Vector3d(c)).cast<float>();
            (d.dot(normal) > 0 ? away : towards) += 1;
        }
        // A tie, or no votes at all, keeps the estimated direction.
        if (towards < away)
            normals.col(i) = -normal;
    }
    return normals;
}

} // namespace VeskBramor

/*
 * Takes a camera off the visibility lists of the mesh vertices it cannot see. run() turns the lens
 * distortion into a pixel margin, renders the whole mesh into a depth buffer of its own and tests
 * the vertices against it one by one. It only removes entries, so a camera absent from a list
 * stays absent. The constructor stores references and a pointer to the caller's arrays, and
 * results go straight into those lists.
 */
#include "VeskBramor/StereoMeshExactVisibilityWorker.h"

#include "DozuViD/CameraCalibration.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/Math/ZBuffer.h"
#include "VeskCore/Threads/Mutex.h"

#include <Eigen/LU>

#include <algorithm>
#include <cmath>

namespace VeskBramor {

namespace {
// The static local is created once, even if several threads arrive together, so all workers share
// the same mutex.
VeskCore::Mutex& visibilityMutex()
{
    static VeskCore::Mutex mutex;
    return mutex;
}
} // namespace

StereoMeshExactVisibilityWorker::StereoMeshExactVisibilityWorker(
    const VeskCore::Pointer0<DozuViD::Camera>& camera, std::int32_t cameraIndex, const Eigen::MatrixXd& vertices,
    const Eigen::VectorXi& triangles, const Eigen::MatrixXf& triangleNormals,
    std::vector<std::vector<std::uint16_t>>* visibility)
    : mCamera(camera), mCameraIndex(cameraIndex), mVertices(vertices), mTriangles(triangles),
      mTriangleNormals(triangleNormals), mVisibility(visibility)
{
}

StereoMeshExactVisibilityWorker::~StereoMeshExactVisibilityWorker() = default;

int StereoMeshExactVisibilityWorker::distortionMargin(const DozuViD::Camera& camera)
{
    const double w = camera.getWidth(), h = camera.getHeight();
    const auto calibration = camera.getCalibration();
    if (!calibration || calibration->getDistortion().size() == 0)
        return 0;
    const Eigen::MatrixXd K = camera.getK();
    if (K.rows() != 3 || K.cols() != 3)
        return 0;
    Eigen::MatrixXd corners(2, 4);
    // The comma initialiser fills row by row: x values first, then y values, giving the four image
    // corners as columns.
    corners << 0, 0, w, w, 0, h, 0, h;
    VeskCore::CvUtils::undistortPoints(corners, K, K.inverse(), calibration->getDistortion());
    const double hw = std::floor(w / 2), hh = std::floor(h / 2);
    double worst = 0;
    for (int c = 0; c < 4; ++c) {
        // Distance beyond the half width from the centre, 0 for a corner that stays inside. With w
        // = 4000 a corner moved to x = -6 gives |-6 - 2000| - 2000 = 6.
        const double ox = std::max(std::abs(corners(0, c) - hw) - hw, 0.0);
        const double oy = std::max(std::abs(corners(1, c) - hh) - hh, 0.0);
        const double over = std::sqrt(ox * ox + oy * oy);
        if (std::isfinite(over))
            worst = std::max(worst, over);
    }
    return marginFromOvershoot(worst);
}

int StereoMeshExactVisibilityWorker::marginFromOvershoot(double overshoot)
{
    // Written as a negation so that NaN also ends here with margin 0.
    if (!(overshoot > 0))
        return 0;
    // Capped before the cast so that a huge value still fits an int: 3.4 gives 3, 3.5 gives 4 and
    // 25 gives 10.
    return static_cast<int>(std::min(std::floor(overshoot + 0.5), 10.0));
}

void StereoMeshExactVisibilityWorker::run()
{
    if (!mCamera || !mVisibility)
        return;
    const int margin = distortionMargin(*mCamera);
    VeskCore::logLine("Computing visibility for camera ", mCamera->getName());
    VeskCore::ZBuffer buffer(mCamera->getProjectionMatrix(), mCamera->getWidth(), mCamera->getHeight());
    buffer.renderMesh(mVertices, mTriangles, mTriangleNormals, false);
    const std::uint16_t index = static_cast<std::uint16_t>(mCameraIndex);
    const Eigen::Index n = std::min<Eigen::Index>(mVertices.cols(), static_cast<Eigen::Index>(mVisibility->size()));
    for (Eigen::Index i = 0; i < n; ++i) {
        if (buffer.isVisible(mVertices(0, i), mVertices(1, i), mVertices(2, i), margin))
            continue;
        // Taken only after the depth test, so workers hold each other up only while editing a
        // list.
        VeskCore::MutexLocker lock(visibilityMutex());
        auto& list = (*mVisibility)[static_cast<std::size_t>(i)];
        list.erase(std::remove(list.begin(), list.end(), index), list.end());
    }
}

} // namespace VeskBramor

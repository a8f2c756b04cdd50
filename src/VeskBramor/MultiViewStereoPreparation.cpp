// The preparation steps of the depth-map phase: camera matrices, sparse
// points with the cameras that see them, the two boxes and the neighbours.
#include "VeskBramor/MultiViewStereo.h"

#include <limits>

#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Math/AABB.h"
#include "VeskCore/Settings/Settings.h"

namespace VeskBramor {

bool MultiViewStereo::preparePPMs()
{
    waitWhilePaused();
    VeskCore::logLine("Prepare PPMs...");
    if (mCameras.empty())
        return false;
    mPpms.clear();
    mPpms.reserve(mCameras.size());
    for (const auto& camera : mCameras) {
        VeskDorneth::ProjectionMatrix P =
            VeskDorneth::ProjectionMatrix::Constant(std::numeric_limits<double>::quiet_NaN());
        if (camera.get()) {
            const Eigen::MatrixXd& m = camera->getProjectionMatrix();
            if (m.rows() == 3 && m.cols() == 4)
                P = m;
        }
        mPpms.push_back(P);
    }
    return notAborted();
}

bool MultiViewStereo::preparePointData()
{
    waitWhilePaused();
    VeskCore::logLine("Prepare point data...");
    if (mCameras.empty())
        return false;
    mPointVisibilities.assign(mCameras.size(), VeskDorneth::IndexList());
    const std::size_t n = mSparseCloud.get() ? mSparseCloud->size() : 0;
    mSparsePoints.resize(3, static_cast<Eigen::Index>(n));
    for (std::size_t j = 0; j < n; ++j) {
        const DozuViD::Point* point = mSparseCloud->getPoint(static_cast<std::uint32_t>(j));
        const Eigen::Index col = static_cast<Eigen::Index>(j);
        if (!point || point->getPosition().size() < 3) {
            mSparsePoints.col(col).setConstant(std::numeric_limits<double>::quiet_NaN());
            continue;
        }
        const Eigen::MatrixXd& x = point->getPosition();
        mSparsePoints.col(col) = Eigen::Vector3d(x(0), x(1), x(2));
        if (point->getCameras().size() <= 1)
            continue;
        for (std::size_t i = 0; i < mCameras.size(); ++i)
            if (mCameras[i].get() && point->hasCamera(mCameras[i].get()))
                mPointVisibilities[i].push_back(j);
    }
    return notAborted();
}

bool MultiViewStereo::prepareBoundingBox()
{
    waitWhilePaused();
    VeskCore::logLine("Prepare bounding box...");
    if (!mSparseCloud.get())
        return false;
    const VeskCore::AABB saved = mSparseCloud->getBoundingBox();
    mSparseCloud->computeBoundingBox(Eigen::Matrix3d::Identity(), 1, 0.05f);
    const VeskCore::AABB robust = mSparseCloud->getBoundingBox();
    mSparseCloud->getBoundingBox() = saved;
    for (int a = 0; a < 3; ++a) {
        const double smin = saved.min.size() > a ? saved.min(a) : 0.0;
        const double smax = saved.max.size() > a ? saved.max(a) : 0.0;
        const double rmin = robust.min.size() > a ? robust.min(a) : smin;
        const double rmax = robust.max.size() > a ? robust.max(a) : smax;
        mSparseBox(a, 0) = smin;
        mSparseBox(a, 1) = smax;
        mExtendedBox(a, 0) = std::min(smin, rmin);
        mExtendedBox(a, 1) = std::max(smax, rmax);
    }
    return notAborted();
}

bool MultiViewStereo::computeNeighborCameras()
{
    const int k = mSettings ? mSettings->getInt("Stereo", "NumberOfNearestCameras") : 3;
    VeskDorneth::DornethVisibilityCalculator::compute(mNeighborData, mPpms, mSparsePoints, mPointVisibilities, k);
    return true;
}

} // namespace VeskBramor

#pragma once
// The visual hull of masked photographs: a cubic voxel grid over a box is
// carved so that a voxel stays when enough cameras see it inside their
// masks; an optional second pass keeps only the hull's shell. One point per
// kept voxel (its minimum corner).
#include <vector>

#include <Eigen/Core>

#include "VeskCore/DataTypes/BitArray3d.h"
#include "VeskCore/Math/AABB.h"
#include "VeskCore/memory/Pointer0.h"

namespace DozuViD {
class Camera;
}
namespace VeskCore {
class ProgressBar;
}

namespace VeskBramor {

class ShapeFromSilhouette {
public:
    using CameraList = std::vector<VeskCore::Pointer0<DozuViD::Camera>>;

    // Logs "Invalid ShapeFromSilhouette Input" for an empty list; drops the
    // cameras without an undistorted mask of their image's size.
    ShapeFromSilhouette(const CameraList& cameras, const VeskCore::AABB& box, VeskCore::ProgressBar* progress);

    // Carves bins^3 voxels; a voxel needs floor(cameras x (1 - looseness))
    // votes, at least 2 (and 2 whenever that count is below 3). Cameras
    // without both masks, and with discardPartialViews those whose mask
    // touches the image border, are dropped with a log line first. True
    // when a voxel is set.
    bool compute(int bins, double looseness, bool secondPass, bool discardPartialViews);

    // 3 x voxelCount, z outermost, then x, then y.
    Eigen::MatrixXd getPoints() const;

    int getVoxelCount() const { return mVoxelCount; }
    double getVoxelSize() const { return mVoxelSize; }
    // Set voxels x voxel volume (after the second pass: the shell only).
    double getVolume() const { return mVoxelCount * mVoxelSize * mVoxelSize * mVoxelSize; }
    bool hasHull() const { return mHasHull; }
    const CameraList& getCameras() const { return mCameras; }
    const VeskCore::BitArray3d& getGrid() const { return mGrid; }
    const Eigen::Vector3d& getOrigin() const { return mOrigin; }

private:
    VeskCore::ProgressBar* mProgress;
    CameraList mCameras;
    VeskCore::AABB mBox;
    bool mHasHull = false;
    int mVoxelCount = 0;
    VeskCore::BitArray3d mGrid;
    Eigen::Vector3d mOrigin = Eigen::Vector3d::Zero();
    Eigen::Vector3d mCorner = Eigen::Vector3d::Zero();
    double mVoxelSize = 0.0;
    int mBins = 0;
};

} // namespace VeskBramor

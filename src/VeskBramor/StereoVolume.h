#pragma once
// Volumetric fusion of the per-view depth data: a regular grid over the
// sparse cloud's box (resolution cells along its longest side) takes one
// vote per valid depth sample of every camera; a cell's confidence is the
// sum over its cameras of each camera's best score; cells above a threshold
// (given, or estimated from the sparse points) become points at the
// score-weighted mean of their samples. At a finer level only cells within
// one cell of a previous level's point take votes, and blocks of the grid
// without such a cell are skipped.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "VeskBramor/OutOfCoreGridHandler.h"
#include "VeskBramor/VolumePoint.h"
#include "VeskCore/ObjectSystems/Object.h"
#include "VeskCore/memory/Pointer0.h"

namespace DozuViD {
class Camera;
class PointCloud;
} // namespace DozuViD
namespace VeskCore {
class ProgressBar;
class Settings;
} // namespace VeskCore

namespace VeskBramor {

class StereoVolume : public VeskCore::Object {
public:
    static const VeskCore::ClassId sClassId;
    // Marks a cell near a previous-level point; also the bound a confidence
    // must exceed.
    static constexpr float kSeedValue = 1.1920929e-7f;

    using CameraList = std::vector<VeskCore::Pointer0<DozuViD::Camera>>;

    // Box corners of the sparse cloud; resolution: cells along the longest
    // side. Camera index = position in the list (at most 65,536 cameras).
    StereoVolume(const Eigen::Vector3d& boxMin, const Eigen::Vector3d& boxMax, std::uint64_t resolution,
                 const CameraList& cameras, VeskCore::Settings* settings, VeskCore::ProgressBar* progress);
    ~StereoVolume() override;
    const VeskCore::ClassId* getClassId() const override;

    // Fuses the depth-data files of tempPath (named by depthDataFileName)
    // block by block. Empty on abort or when no file could be read.
    std::vector<VolumePoint> computePoints(const VeskCore::Settings* settings,
                                           const VeskCore::Pointer0<DozuViD::PointCloud>& sparseCloud,
                                           const std::string& tempPath, const std::atomic<bool>* abortFlag,
                                           const std::atomic<bool>* pauseFlag,
                                           const std::vector<VolumePoint>& previousPoints);

    std::uint64_t getBlockCount() const { return mGrid ? mGrid->getBlockCount() : 0; }
    float getCellSize() const { return mCellSize; }
    float getScale() const { return mScale; }
    const Eigen::Vector3f& getBoxMin() const { return mBoxMin; }
    std::uint64_t gridSize(int axis) const { return mGridSize[axis]; }
    const OutOfCoreGridHandler* grid() const { return mGrid.get(); }
    OutOfCoreGridHandler* grid() { return mGrid.get(); }

    // The steps of computePoints, for one block.
    bool seedFromPoints(const std::vector<VolumePoint>& previousPoints, std::uint64_t block);
    bool loadVolumeData(const std::string& tempPath, const std::atomic<bool>* abortFlag,
                        const std::atomic<bool>* pauseFlag, std::uint64_t block);
    // Reads one camera's file and casts its samples; false (with the
    // warning logged) when the file is missing, damaged or not the camera's.
    bool addDepthData(const std::string& path, std::uint16_t cameraIndex, std::uint64_t block);
    void addSample(const Eigen::Vector3f& position, float score, std::uint16_t cameraIndex, std::uint64_t block);
    std::vector<VolumePoint> computeInliers(const VeskCore::Settings* settings, const DozuViD::PointCloud* sparseCloud,
                                            std::uint64_t block);
    float getNeighborhoodMean(const Eigen::Vector3d& position, int radius, std::uint64_t block, int& singleCount,
                              int& multiCount) const;
    std::vector<VolumePoint> getPoints(float threshold, int minCameras) const;
    void setHasPreviousLevel(bool value) { mHasPreviousLevel = value; }

private:
    // The cell of a position; a coordinate below -1 wraps to a huge value.
    void cellOf(const Eigen::Vector3f& position, std::uint64_t cell[3]) const;

    std::unique_ptr<OutOfCoreGridHandler> mGrid;
    Eigen::Vector3f mBoxMin, mBoxSize, mBoxMax;
    std::vector<DozuViD::Camera*> mCameras;
    CameraList mCameraRefs;
    float mScale = 1.0f;
    float mCellSize = 1.0f;
    VeskCore::Settings* mSettings;
    bool mHasPreviousLevel = false;
    VeskCore::ProgressBar* mProgress;
    std::uint64_t mGridSize[3] = {0, 0, 0};
};

} // namespace VeskBramor

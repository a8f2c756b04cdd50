#pragma once
// Multi-view stereo: oriented cameras and the sparse cloud of an orientation
// in, depth-data files (depth-map phase) and fused dense points (fusion
// phase) out. Each phase runs on its own instance on the engine thread.
#include <atomic>
#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "VeskBramor/DepthMapParameters.h"
#include "VeskBramor/VeskDorneth/Dorneth/DornethVisibilityCalculator.h"
#include "VeskCore/memory/Pointer0.h"

namespace VeskCore {
class ProgressBar;
class Settings;
} // namespace VeskCore
namespace DozuViD {
class Camera;
class PointCloud;
} // namespace DozuViD

namespace VeskBramor {

class MultiViewStereo {
public:
    using CameraList = std::vector<VeskCore::Pointer0<DozuViD::Camera>>;

    // Logs "Invalid MultiViewStereo Input" when the camera list is empty or
    // the sparse cloud has no point; the object is built anyway.
    MultiViewStereo(VeskCore::Settings* settings, VeskCore::ProgressBar* progress, const CameraList& cameras,
                    const VeskCore::Pointer0<DozuViD::PointCloud>& sparseCloud, bool silhouette);
    ~MultiViewStereo();
    MultiViewStereo(const MultiViewStereo&) = delete;
    MultiViewStereo& operator=(const MultiViewStereo&) = delete;

    // Preparation of the depth-map phase, in this order. Each is false when
    // it cannot run or the abort flag is set at its end.
    bool preparePPMs();
    bool preparePointData();
    bool prepareBoundingBox();
    bool computeNeighborCameras();

    // Reports at the start of the depth-map phase: the listed devices and,
    // with Stereo/VerboseOutput, the stereo settings and the sparse box.
    bool reportCudaDevices();
    bool reportSettings();

    // Flags written by other threads, polled without locks.
    void abort() { mAbortFlag.store(true); }
    void setPaused(bool paused) { mPauseFlag.store(paused); }
    bool isAborted() const { return mAbortFlag.load(); }
    std::atomic<bool>* abortFlag() { return &mAbortFlag; }
    std::atomic<bool>* pauseFlag() { return &mPauseFlag; }

    VeskCore::Settings* getSettings() const { return mSettings; }
    VeskCore::ProgressBar* getProgressBar() const { return mProgress; }
    const CameraList& getCameras() const { return mCameras; }
    VeskCore::Pointer0<DozuViD::PointCloud> getPointCloud() const { return mSparseCloud; }
    bool isFromSilhouette() const { return mSilhouette; }

    // Preparation data, read-only once prepared.
    const VeskDorneth::ProjectionMatrices& getPPMs() const { return mPpms; }
    const Eigen::Matrix3Xd& getSparsePoints() const { return mSparsePoints; }
    const std::vector<VeskDorneth::IndexList>& getPointVisibilities() const { return mPointVisibilities; }
    const StereoBox& getSparseBox() const { return mSparseBox; }
    const StereoBox& getExtendedBox() const { return mExtendedBox; }
    const VeskDorneth::DornethVisibilityCalculator& getNeighborData() const { return mNeighborData; }

private:
    // Waits while paused (1000 ms polls).
    void waitWhilePaused() const;
    // Logs "Ovt Dorneth aborted!" and is false when the abort flag is set.
    bool notAborted() const;

    VeskCore::Settings* mSettings = nullptr;
    VeskCore::ProgressBar* mProgress = nullptr;
    CameraList mCameras;
    VeskCore::Pointer0<DozuViD::PointCloud> mSparseCloud;
    std::atomic<bool> mAbortFlag{false};
    std::atomic<bool> mPauseFlag{false};
    bool mSilhouette = false;

    VeskDorneth::ProjectionMatrices mPpms;
    Eigen::Matrix3Xd mSparsePoints;
    std::vector<VeskDorneth::IndexList> mPointVisibilities;
    StereoBox mSparseBox = StereoBox::Zero();
    StereoBox mExtendedBox = StereoBox::Zero();
    VeskDorneth::DornethVisibilityCalculator mNeighborData;
};

} // namespace VeskBramor

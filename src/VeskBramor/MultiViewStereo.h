#pragma once
// Multi-view stereo: oriented cameras and the sparse cloud of an orientation
// in, depth-data files (depth-map phase) and fused dense points (fusion
// phase) out. Each phase runs on its own instance on the engine thread.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "VeskBramor/DepthMapParameters.h"
#include "VeskBramor/MultiViewStereoWorker.h"
#include "VeskBramor/StereoFusion.h"
#include "VeskBramor/StereoVolume.h"
#include "VeskBramor/VolumePoint.h"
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
    // The fused points under the dense engine's name.
    using ResultPoint = VolumePoint;

    // What a depth-map phase did with the listed cameras.
    struct DepthMapPhaseSummary {
        int computed = 0; // workers created
        int reused = 0;   // valid files kept (Stereo/Resume)
        int damaged = 0;  // damaged or mismatched files found and computed again (Stereo/Resume)
        // Wall seconds: the preparation (reports, projection matrices, sparse
        // points, box, neighbours), then the workers' steps summed over the
        // views (images loaded, matching, label choice).
        double preparationSeconds = 0.0;
        double imageSeconds = 0.0;
        double matchingSeconds = 0.0;
        double labelSeconds = 0.0;
    };

    // Logs "Invalid MultiViewStereo Input" when the camera list is empty or
    // the sparse cloud has no point; the object is built anyway.
    MultiViewStereo(VeskCore::Settings* settings, VeskCore::ProgressBar* progress, const CameraList& cameras,
                    const VeskCore::Pointer0<DozuViD::PointCloud>& sparseCloud, bool silhouette);
    ~MultiViewStereo();
    MultiViewStereo(const MultiViewStereo&) = delete;
    MultiViewStereo& operator=(const MultiViewStereo&) = delete;

    // The depth-map phase for the listed cameras (indices into the camera
    // list; others are ignored): progress, reports, preparation, then one
    // worker per oriented camera on the hybrid pool. With Stereo/Resume a
    // camera whose depth-data file is valid is skipped; a damaged or
    // mismatched file is reported and computed again. True when every step
    // ran without abort.
    bool computeDepthMaps(const std::vector<std::uint64_t>& cameraIndices);
    bool computeDepthMap(std::uint64_t cameraIndex);
    // Depth maps of every camera, then the fusion; true with points.
    bool computeAll();
    // The fusion phase: false when aborted or without points.
    bool computePointCloud();
    std::vector<VolumePoint> getPoints() const { return mPoints; }
    // The names the dense engine uses.
    bool run(const std::vector<std::uint64_t>& cameraIndices) { return computeDepthMaps(cameraIndices); }
    bool finalize() { return computePointCloud(); }
    std::vector<VolumePoint> getResultPoints() const { return getPoints(); }

    // Whether the camera's depth-data file in tempPath is complete and fits
    // its image (the reason when not).
    static bool hasDepthData(const std::string& tempPath, std::size_t cameraIndex, const DozuViD::Camera& camera,
                             std::string* reason = nullptr);

    // The steps of the phases.
    bool startProgress(std::size_t count);
    bool runDepthMapWorkers(const std::vector<std::uint64_t>& cameraIndices);
    bool fuseDepthMaps();
    std::vector<std::vector<VolumePoint>>& partitionPoints(std::vector<std::vector<VolumePoint>>& partitions,
                                                           const std::vector<VolumePoint>& points, int bins,
                                                           int tileBins, std::uint32_t& largestTile) const;
    void removeOutliers(std::vector<VolumePoint>& points, bool finalPass) const;
    void writePointsPly(const std::vector<VolumePoint>& points, const std::string& path) const;
    void writePointsBinary(const std::vector<VolumePoint>& points, const std::string& path) const;

    // The MRF data computation the workers run per level (by default
    // DornethMrfDataCalculatorWorker::computeLevelData).
    void setDataComputation(DornethMrfDataCalculatorWorker::DataComputation data) { mDataComputation = std::move(data); }
    const DepthMapPhaseSummary& getDepthMapSummary() const { return mDepthMapSummary; }
    const StereoFusionSummary& getFusionSummary() const { return mFusionSummary; }
    // The volume of the fusion level that was kept (null before the fusion).
    VeskCore::Pointer0<StereoVolume> getVolume() const { return mVolume; }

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

    DornethMrfDataCalculatorWorker::DataComputation mDataComputation = &DornethMrfDataCalculatorWorker::computeLevelData;
    DepthMapPhaseSummary mDepthMapSummary;
    VeskCore::Pointer0<StereoVolume> mVolume;
    std::vector<VolumePoint> mPoints;
    StereoFusionSummary mFusionSummary;
};

} // namespace VeskBramor

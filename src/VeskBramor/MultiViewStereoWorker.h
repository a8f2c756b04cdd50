#pragma once
// The depth data of one view: a hybrid-pool worker with one "compute pre"
// and one "compute post" step per pyramid level, coarse to fine. "compute
// pre" computes depth candidates with scores (the MRF data of the level);
// "compute post" picks one per pixel (an MRF at the coarsest level, the
// first candidate's score at finer ones), seeds the next level and at the
// finest writes the view's depth-data file.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "Cuda/HybridWorker.h"
#include "MobCuda/MobImage.h"
#include "VeskBramor/DepthMapParameters.h"
#include "VeskBramor/VeskDorneth/Dorneth/DornethVisibilityCalculator.h"
#include "VeskCore/BitArray2d.h"
#include "VeskCore/memory/Pointer0.h"

namespace VeskCore {
class ProgressBar;
class Settings;
} // namespace VeskCore
namespace DozuViD {
class Camera;
} // namespace DozuViD
namespace VeskDorneth {
class HistogramPool;
} // namespace VeskDorneth

namespace VeskBramor {

class DornethMrfDataCalculatorWorker : public Cuda::HybridWorker {
public:
    using CameraList = std::vector<VeskCore::Pointer0<DozuViD::Camera>>;
    using ImageSize = std::pair<int, int>;

    // Wall time of the workers' steps, in nanoseconds summed over the views:
    // loading the images, the MRF data computation (matching) and the label
    // choice. Shared by the workers of one phase.
    struct StepTimes {
        std::atomic<std::int64_t> images{0};
        std::atomic<std::int64_t> matching{0};
        std::atomic<std::int64_t> labels{0};
    };

    // What the MRF data computation of one level hands back.
    struct LevelData {
        int status = 1; // 0 done, 1 invalid input or stopped, 2 out of memory, 3 regions too small
        MobImage<float> scoreVolume;
        MobImage<float> depthVolume;
        float imageScale = 1.0f;
    };
    // The MRF data computation of one level of this worker's view, given the
    // level's parameters, the neighbours, the sparse points (empty after the
    // coarsest level) and the previous level's depths (empty at the first).
    using DataComputation =
        std::function<LevelData(DornethMrfDataCalculatorWorker& worker, const DepthMapViewParameters& parameters,
                                const VeskDorneth::IndexList& neighbours, const Eigen::Matrix3Xd& points,
                                const MobImage<float>& priorDepth)>;

    // The worker of one camera; its levels' data come from the MRF data
    // computation (VeskDorneth::DornethMrfDataCalculator) on the step's device.
    DornethMrfDataCalculatorWorker(VeskCore::ProgressBar* progress, VeskCore::Settings* settings,
                                   std::uint64_t cameraIndex, const CameraList* cameras,
                                   const VeskDorneth::ProjectionMatrices* projectionMatrices,
                                   const VeskDorneth::DornethVisibilityCalculator* neighbourData,
                                   const Eigen::Matrix3Xd* sparsePoints, const StereoBox* boundingBox,
                                   const DepthMapParameters& parameters, int deviceCount,
                                   const std::atomic<bool>* abortFlag, const std::atomic<bool>* pauseFlag);
    // The same with another data computation.
    DornethMrfDataCalculatorWorker(VeskCore::ProgressBar* progress, VeskCore::Settings* settings,
                                   std::uint64_t cameraIndex, const CameraList* cameras,
                                   const VeskDorneth::ProjectionMatrices* projectionMatrices,
                                   const VeskDorneth::DornethVisibilityCalculator* neighbourData,
                                   const Eigen::Matrix3Xd* sparsePoints, const StereoBox* boundingBox,
                                   const DepthMapParameters& parameters, int deviceCount,
                                   const std::atomic<bool>* abortFlag, const std::atomic<bool>* pauseFlag,
                                   DataComputation data);
    ~DornethMrfDataCalculatorWorker() override;

    // The MRF data computation of one level with DornethMrfDataCalculator.
    static LevelData computeLevelData(DornethMrfDataCalculatorWorker& worker, const DepthMapViewParameters& parameters,
                                      const VeskDorneth::IndexList& neighbours, const Eigen::Matrix3Xd& points,
                                      const MobImage<float>& priorDepth);

    unsigned computePre();
    unsigned computePost();
    // Where the steps add their times (none by default).
    void setStepTimes(StepTimes* times) { mStepTimes = times; }
    // The depth histograms the phase's views share (none: one per view).
    void setHistogramPool(VeskDorneth::HistogramPool* pool) { mHistogramPool = pool; }
    VeskDorneth::HistogramPool* histogramPool() const { return mHistogramPool; }

    // Grey images of the view and the neighbours at the working resolution
    // (no-data -1000 where masked); false when one cannot be made.
    bool loadImages(std::uint64_t cameraIndex, const VeskDorneth::IndexList& neighbours);
    void releaseImages();
    // "[CPU n] " or "[GPU n] " and the text, one log line.
    void logMessage(const std::string& text) const;

    // Grey JPEG pictures of a level's depths before and after the label
    // choice in tempPath: <name>_lev<level>_pre.jpg and _post.jpg at level 0,
    // <name>_lev<level>.jpg (after) at the others.
    static void saveDebugImages(int level, const std::string& tempPath, const std::string& cameraName,
                                const MobImage<float>& scoreVolume, const MobImage<float>& depthVolume,
                                const MobImage<unsigned char>& labels);
    // The mask resampled to width x height by nearest pixel.
    static VeskCore::BitArray2d resampleMask(const VeskCore::BitArray2d& mask, int width, int height);

    // The working state, for the data computation.
    std::uint64_t cameraIndex() const { return mCameraIndex; }
    const DepthMapParameters& parameters() const { return mParameters; }
    int workingResolution() const { return mParameters.maxResolution; }
    int levelCount() const { return mParameters.additionalPyramidLevels + 1; }
    int remainingLevels() const { return mRemainingLevels; }
    int deviceCount() const { return mDeviceCount; }
    const std::vector<MobImage<float>>& images() const { return mImages; }
    const std::vector<ImageSize>& imageSizes() const { return mImageSizes; }
    const VeskDorneth::ProjectionMatrices& projectionMatrices() const { return *mProjectionMatrices; }
    const StereoBox& boundingBox() const { return *mBoundingBox; }
    const std::atomic<bool>* abortFlag() const { return mAbortFlag; }
    const std::atomic<bool>* pauseFlag() const { return mPauseFlag; }
    VeskCore::ProgressBar* progress() const { return mProgress; }
    const MobImage<float>& priorDepth() const { return mPriorDepth; }
    std::string cameraName() const;
    // The depth-data file of this view.
    std::string depthDataPath() const;

private:
    bool aborted() const;
    void waitWhilePaused() const;
    int level() const { return mParameters.additionalPyramidLevels - mRemainingLevels; }
    void logMemoryWarning() const;

    VeskCore::ProgressBar* mProgress;
    VeskCore::Settings* mSettings;
    std::uint64_t mCameraIndex;
    const CameraList* mCameras;
    const VeskDorneth::ProjectionMatrices* mProjectionMatrices;
    const VeskDorneth::DornethVisibilityCalculator* mNeighbourData;
    const Eigen::Matrix3Xd* mSparsePoints;
    const StereoBox* mBoundingBox;
    DepthMapParameters mParameters;
    int mDeviceCount;
    const std::atomic<bool>* mAbortFlag;
    const std::atomic<bool>* mPauseFlag;
    std::vector<MobImage<float>> mImages;
    std::vector<ImageSize> mImageSizes;
    MobImage<float> mScoreVolume;
    MobImage<float> mDepthVolume;
    float mImageScale = 1.0f;
    int mRemainingLevels = 0;
    MobImage<float> mPriorDepth;
    DataComputation mData;
    StepTimes* mStepTimes = nullptr;
    VeskDorneth::HistogramPool* mHistogramPool = nullptr;
};

} // namespace VeskBramor

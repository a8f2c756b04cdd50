#pragma once
// Depth candidates of one view at one pyramid level and a score for each:
// the data term of the depth-map refinement. The view is cut into square
// regions sized to the free memory; each region runs window means,
// per-neighbour epipolar sampling, sample filling and correlation, the depth
// histogram and the choice of candidates. A region that runs out of memory
// makes the whole view start over with smaller regions.
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "MobCuda/MobDeviceImage.h"
#include "MobCuda/MobImage.h"
#include "VeskBramor/DepthMapParameters.h"
#include "VeskBramor/StageProfiler.h"
#include "VeskBramor/VeskDorneth/ImageRegion.h"

namespace VeskCore {
class ProgressBar;
}

namespace VeskDorneth {

class DepthHistogram;
class HistogramPool;

class DornethMrfDataCalculator {
public:
    using CameraMatrix = Eigen::Matrix<double, 3, 4>;
    using ImageSize = std::pair<int, int>;

    enum Status : int {
        Computed = 0,
        InvalidInput = 1, // also when aborted before the regions
        NotEnoughMemory = 2,
        RegionTooSmall = 3,
    };

    DornethMrfDataCalculator();
    ~DornethMrfDataCalculator();
    DornethMrfDataCalculator(const DornethMrfDataCalculator&) = delete;
    DornethMrfDataCalculator& operator=(const DornethMrfDataCalculator&) = delete;

    void setProgressBar(VeskCore::ProgressBar* progress) { mProgress = progress; }
    VeskBramor::StageProfiler& getProfiler() { return mProfiler; }
    // Where compute takes its depth histogram from (none: its own).
    void setHistogramPool(HistogramPool* pool) { mHistogramPool = pool; }

    // imageSizes, images (at the working resolution) and cameraMatrices (full
    // resolution pixels) are indexed by camera. The outcome is getStatus().
    void compute(const std::vector<ImageSize>& imageSizes, const std::vector<MobImage<float>>& images,
                 std::int64_t viewIndex, const std::vector<CameraMatrix>& cameraMatrices,
                 const VeskBramor::DepthMapViewParameters& parameters, const std::vector<std::uint64_t>& neighbours,
                 const Eigen::MatrixXd& points, MobImage<float> priorDepth,
                 const Eigen::Matrix<double, 3, 2>& boundingBox, const std::atomic<bool>* abortFlag,
                 const std::atomic<bool>* pauseFlag, unsigned int deviceCount, int device);

    // compute from the cameras' full-resolution images: the view's and the
    // neighbours' images are reduced to the working size first.
    void computeFromFullImages(const std::vector<MobImage<float>>& fullImages, std::int64_t viewIndex,
                               const std::vector<CameraMatrix>& cameraMatrices,
                               const VeskBramor::DepthMapViewParameters& parameters,
                               const std::vector<std::uint64_t>& neighbours, const Eigen::MatrixXd& points,
                               MobImage<float> priorDepth, const Eigen::Matrix<double, 3, 2>& boundingBox,
                               const std::atomic<bool>* abortFlag, const std::atomic<bool>* pauseFlag,
                               unsigned int deviceCount, int device);

    // W x H x 1 x L: candidate scores (channel L - 1 the unknown candidate)
    // and depths (0 where there is none).
    MobImage<float> getScoreVolume() const { return mScoreVolume; }
    MobImage<float> getDepthVolume() const { return mDepthVolume; }
    float getScale() const { return mScale; }
    int getStatus() const { return mStatus; }

    // The region grid from the free memory, the neighbours' image sizes and
    // the device's region factor; throws "min region size reached".
    void computeRegionSize(const std::vector<std::uint64_t>& neighbours,
                           const VeskBramor::DepthMapViewParameters& parameters);
    int getRegionSide() const { return mRegionSide; }
    int getRegionsAcross() const { return mRegionsAcross; }
    int getRegionsDown() const { return mRegionsDown; }
    float getBinDensity() const { return mBinDensity; }
    float getLargestRange() const { return mLargestRange; }
    float getLongestEpipolarSegment() const { return mLongestEpipolarSegment; }
    const MobImage<float>& getRangeImage() const { return mRangeImage; }

private:
    void initData();
    void initImages();
    void computeDepthRange(const MobImage<float>& priorDepth, const Eigen::MatrixXd& points);
    void computeBinDensity();
    bool computeRegions();
    void processRegions();
    void processRegion(const ImageRegion& region);
    void distributeCandidates(const MobImage<float>& votes, const MobImage<float>& offsets,
                              const MobImage<unsigned int>& binSpan, const ImageRegion& region);
    void waitWhilePaused() const;
    bool aborted() const { return mAbortFlag && mAbortFlag->load(); }

    MobImage<float> mScoreVolume;
    MobImage<float> mDepthVolume;
    MobImage<float> mRangeImage;
    float mLargestRange = 1000.0f;
    float mScale = 1.0f;
    float mLongestEpipolarSegment = 1000.0f;
    int mRegionSide = 0;
    int mRegionsAcross = 0;
    int mRegionsDown = 0;
    std::vector<ImageSize> mImageSizes;
    std::vector<MobImage<float>> mImages;
    std::vector<MobDeviceImage<float>> mDeviceImages;
    std::vector<CameraMatrix> mCameraMatrices;
    MobDeviceImage<float> mDeviceLineParameterBuffer;
    MobDeviceImage<unsigned int> mDeviceSampleCountBuffer;
    MobDeviceImage<float> mDeviceSampleBuffer;
    std::vector<MobImage<float>> mLineParameterImages;
    std::vector<MobImage<unsigned int>> mSampleCountImages;
    std::vector<MobImage<float>> mSampleImages;
    // The neighbours' corner quads for rotated windows on the host, made by
    // the first region of a pass.
    std::vector<MobImage<float>> mNeighbourCorners;
    // Kept across the regions of a level so its buffers are reused; taken
    // from the pool, when one is set, for the computation.
    std::unique_ptr<DepthHistogram> mHistogram;
    HistogramPool* mHistogramPool = nullptr;
    Eigen::Matrix<double, 3, 2> mBoundingBox = Eigen::Matrix<double, 3, 2>::Zero();
    float mBinDensity = 0.0f;
    int mStatus = InvalidInput;
    unsigned int mDeviceCount = 0;
    int mDevice = -1;
    VeskBramor::StageProfiler mProfiler{3};
    VeskCore::ProgressBar* mProgress = nullptr;

    // The inputs of the running compute.
    std::int64_t mView = 0;
    std::vector<std::uint64_t> mNeighbours;
    VeskBramor::DepthMapViewParameters mParameters;
    const std::atomic<bool>* mAbortFlag = nullptr;
    const std::atomic<bool>* mPauseFlag = nullptr;
};

} // namespace VeskDorneth

/*
 * Computes the depth map of one camera from a coarse image level up to the finest, as alternating
 * computePre and computePost steps queued by the constructor. computePre loads the grey images,
 * calls the data computation and leaves score and depth volumes in members; computePost turns them
 * into one label per pixel. Below the finest level those labels become the prior depths of the
 * next computePre, and at the finest they are saved with the volumes. mParameters is working state
 * that changes between levels, so the steps must run in the queued order. Both steps poll the
 * abort and pause flags between their stages.
 */
#include "VeskBramor/MultiViewStereoWorker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "DozuViD/Camera.h"
#include "DozuViD/MultiMatch/UndistortImage.h"
#include "DozuViD/PhotoFile.h"
#include "MobCuda/MobCuda.h"
#include "MobCuda/MobDeviceImage.h"
#include "UntitledProject/MobCudaMRF.h"
#include "UntitledProject/MobMRF.h"
#include "VeskBramor/DepthDataFile.h"
#include "VeskBramor/FormatText.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/Settings.h"
#include "VeskCore/Threads/Threads.h"

namespace VeskBramor {

namespace {

// Marks pixels without image data. It lies far below zero, so it cannot be confused with a dark
// grey value.
constexpr float kNoPixel = -1000.0f;

// Adds the time since start to total (when given) and restarts the clock.
void addTime(std::atomic<std::int64_t>* total, std::chrono::steady_clock::time_point& start)
{
    // The clock is read once, and the same instant ends this interval and starts the next, so
    // consecutive calls leave no gap. Relaxed order is enough because the totals are plain sums
    // that publish no other data.
    const auto now = std::chrono::steady_clock::now();
    if (total)
        total->fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count(),
                         std::memory_order_relaxed);
    start = now;
}

} // namespace

DornethMrfDataCalculatorWorker::DornethMrfDataCalculatorWorker(
    VeskCore::ProgressBar* progress, VeskCore::Settings* settings, std::uint64_t cameraIndex, const CameraList* cameras,
    const VeskDorneth::ProjectionMatrices* projectionMatrices,
    const VeskDorneth::DornethVisibilityCalculator* neighbourData, const Eigen::Matrix3Xd* sparsePoints,
    const StereoBox* boundingBox, const DepthMapParameters& parameters, int deviceCount,
    const std::atomic<bool>* abortFlag, const std::atomic<bool>* pauseFlag, DataComputation data)
    : mProgress(progress), mSettings(settings), mCameraIndex(cameraIndex), mCameras(cameras),
      mProjectionMatrices(projectionMatrices), mNeighbourData(neighbourData), mSparsePoints(sparsePoints),
      mBoundingBox(boundingBox), mParameters(parameters), mDeviceCount(deviceCount), mAbortFlag(abortFlag),
      mPauseFlag(pauseFlag), mData(std::move(data))
{
    setAutoDelete(true);
    int maxSide = 0;
    // A missing camera leaves maxSide at 0, so the resolution below falls back to minResolution.
    if (mCameras && cameraIndex < mCameras->size() && (*mCameras)[cameraIndex].get()) {
        const DozuViD::Camera& camera = *(*mCameras)[cameraIndex];
        maxSide = static_cast<int>(std::max(camera.getWidth(), camera.getHeight()));
    }
    // A maxResolution of 0 means no limit. Otherwise the longer image side is capped by it, but
    // the result is never below minResolution.
    int res = mParameters.maxResolution == 0 ? maxSide : std::min(maxSide, mParameters.maxResolution);
    res = std::max(res, mParameters.minResolution);
    int levels = 0;
    // Halves the resolution once per extra level while it stays at or above the minimum. With a
    // side of 4000, a minimum of 640 and 3 extra levels wanted, it goes 4000, 2000, 1000 and
    // stops, since 500 is too small: two extra levels remain.
    while (levels < mParameters.additionalPyramidLevels && res / 2 >= mParameters.minResolution) {
        res /= 2;
        ++levels;
    }
    // From here on maxResolution is the resolution of the current level, starting at the coarsest,
    // and additionalPyramidLevels is the number of levels really used. level() depends on the
    // latter and on mRemainingLevels, which start equal and so give level 0.
    mParameters.maxResolution = res;
    mParameters.additionalPyramidLevels = levels;
    mRemainingLevels = levels;
    // One pair of steps per level, the coarsest included, hence the <=. Two extra levels queue six
    // steps.
    for (int l = 0; l <= levels; ++l) {
        addStep("compute pre", &DornethMrfDataCalculatorWorker::computePre);
        addStep("compute post", &DornethMrfDataCalculatorWorker::computePost);
    }
}

DornethMrfDataCalculatorWorker::~DornethMrfDataCalculatorWorker()
{
    releaseImages();
}

std::string DornethMrfDataCalculatorWorker::cameraName() const
{
    if (mCameras && mCameraIndex < mCameras->size() && (*mCameras)[mCameraIndex].get())
        return (*mCameras)[mCameraIndex]->getName();
    return std::string();
}

std::string DornethMrfDataCalculatorWorker::depthDataPath() const
{
    // Without a camera the file name is still built, from the index and -1 in place of the camera.
    const DozuViD::Camera* camera =
        mCameras && mCameraIndex < mCameras->size() ? (*mCameras)[mCameraIndex].get() : nullptr;
    return camera ? depthDataFileName(mParameters.tempPath, static_cast<std::size_t>(mCameraIndex), *camera)
                  : depthDataFileName(mParameters.tempPath, static_cast<std::size_t>(mCameraIndex), -1);
}

bool DornethMrfDataCalculatorWorker::aborted() const
{
    return mAbortFlag && mAbortFlag->load(std::memory_order_relaxed);
}

void DornethMrfDataCalculatorWorker::waitWhilePaused() const
{
    if (mPauseFlag)
        VeskCore::Threads::waitWhile(mPauseFlag, 1000);
}

void DornethMrfDataCalculatorWorker::logMessage(const std::string& text) const
{
    // Negative ids stand for CPU workers and are shown counted from 0: id -1 is logged as "[CPU
    // 0]" and -3 as "[CPU 2]", while id 1 is "[GPU 1]".
    const int id = deviceId();
    VeskCore::Logger& log = VeskCore::Logger::instance();
    log.beginLine();
    log << (id >= 0 ? "[GPU " : "[CPU ") << (id >= 0 ? id : -id - 1) << "] " << text;
    log.endLine(true);
}

void DornethMrfDataCalculatorWorker::logMemoryWarning() const
{
    logMessage("Warning: " + cameraName() +
               " not computed. Probably there is not enough memory available on the system. Aborting...");
}

// Fills mScoreVolume and mDepthVolume for the current level. The member state of the level changes
// only after the data computation has succeeded, so a GpuFailed return leaves the parameters and
// prior depths as they were and the same level can be computed again.
unsigned DornethMrfDataCalculatorWorker::computePre()
{
    if (aborted())
        return Aborted;
    waitWhilePaused();
    const int lev = level();
    const std::string name = cameraName();
    if (lev == 0) {
        logMessage("Computing DepthMap for " + name);
        if (mProgress)
            mProgress->updateGlobal(formatText("DepthMap for %s", name.c_str()).c_str());
    }
    VeskDorneth::IndexList neighbours;
    if (mNeighbourData && mCameraIndex < mNeighbourData->neighbors.size())
        neighbours = mNeighbourData->getNeighborCameras(mCameraIndex);
    // Without neighbours there is nothing to match against, so the step ends before any image is
    // loaded. This also guarantees that mNeighbourData is not null further down, because only it
    // can fill the list.
    if (neighbours.empty())
        return 1;

    Eigen::Matrix3Xd points;
    if (lev == 0) {
        const VeskDorneth::IndexList indices = mNeighbourData->collectViewPoints(mCameraIndex, neighbours);
        // Sized for all indices first; those beyond the sparse points are skipped, and the matrix
        // is then cut to the columns filled. Five indices with one out of range give four columns.
        // The final cut must be conservativeResize, since a plain resize would not keep the
        // values.
        points.resize(3, static_cast<Eigen::Index>(indices.size()));
        Eigen::Index column = 0;
        for (std::uint64_t j : indices) {
            if (mSparsePoints && static_cast<Eigen::Index>(j) < mSparsePoints->cols())
                points.col(column++) = mSparsePoints->col(static_cast<Eigen::Index>(j));
        }
        points.conservativeResize(3, column);
        if (mParameters.verboseOutput) {
            VeskCore::Logger& log = VeskCore::Logger::instance();
            log.beginLine();
            log << "Camera neighbors: ";
            log.endLine(true);
            for (std::uint64_t n : neighbours) {
                log.beginLine();
                log << (mCameras && n < mCameras->size() && (*mCameras)[n].get() ? (*mCameras)[n]->getName()
                                                                                  : std::string());
                log.endLine(true);
            }
        }
    }

    auto clock = std::chrono::steady_clock::now();
    const bool loaded = loadImages(mCameraIndex, neighbours);
    addTime(mStepTimes ? &mStepTimes->images : nullptr, clock);
    if (!loaded) {
        releaseImages();
        logMessage("Warning: " + name + " not computed. Aborting...");
        return Aborted;
    }

    // The default status is 1, so a worker without a data computation takes the failure path below
    // instead of passing on empty volumes.
    LevelData result;
    if (mData) {
        try {
            // The prior depths are empty at level 0 and afterwards hold what computePost chose at
            // the level before.
            result = mData(*this, DepthMapViewParameters::fromParameters(mParameters), neighbours, points,
                           mPriorDepth);
        } catch (const std::exception&) {
            // Any standard exception, a failed allocation among them, is treated as out of memory.
            // The result is replaced so that no half-filled volume is kept.
            result = LevelData();
            result.status = 2;
        }
    }
    addTime(mStepTimes ? &mStepTimes->matching : nullptr, clock);
    // Tested before the status, because a computation that was stopped also reports a nonzero
    // status. In the other order a user's cancel on a GPU would be taken for a device failure and
    // return GpuFailed.
    if (aborted()) {
        releaseImages();
        logMessage("Warning: " + name + " cancelled. Aborting...");
        return Aborted;
    }
    if (result.status == 2) {
        releaseImages();
        logMemoryWarning();
        return Aborted;
    }
    // Statuses 1 and 3 arrive here. On a GPU they ask for a restart, while on the CPU nothing is
    // left to fall back on and the view is given up.
    if (result.status != 0) {
        releaseImages();
        if (deviceId() >= 0) {
            logMessage("Can't compute " + name + " on the selected CUDA device. Restarting...");
            return GpuFailed;
        }
        logMemoryWarning();
        return Aborted;
    }
    mScoreVolume = result.scoreVolume;
    mDepthVolume = result.depthVolume;
    mImageScale = result.imageScale;
    // computePost needs only the volumes, so the images need not stay in memory during the label
    // choice. The next level loads its own at twice the resolution.
    releaseImages();
    if (aborted())
        return Aborted;
    waitWhilePaused();
    // These three settings act at the coarsest level only. They are cleared after success, so a
    // repeated level 0 still sees the original values.
    if (lev == 0) {
        mParameters.nearZuZPoints = 0;
        mParameters.nearZuZRadius = 0.0f;
        mParameters.minWindowVariance = 0.0f;
    }
    return 0;
}

// Picks one label per pixel from volumes stored pixel by pixel: candidate k of pixel p is at p * K
// + k. The last label, K - 1, means that the pixel has no depth.
unsigned DornethMrfDataCalculatorWorker::computePost()
{
    if (aborted())
        return Aborted;
    waitWhilePaused();
    const int lev = level();
    const std::string name = cameraName();
    const int W = static_cast<int>(mScoreVolume.width()), H = static_cast<int>(mScoreVolume.height());
    const int K = static_cast<int>(mScoreVolume.channels());
    // The loops below index both volumes with the same W, H and K, so differing shapes would read
    // past the end of one of them.
    const bool sameShape = !mScoreVolume.empty() && !mDepthVolume.empty() && mDepthVolume.width() == mScoreVolume.width() &&
                           mDepthVolume.height() == mScoreVolume.height() && mDepthVolume.channels() == mScoreVolume.channels();
    if (!sameShape || K < 1) {
        logMessage("Warning: " + name + " not computed. Aborting...");
        return Aborted;
    }
    const std::size_t pixels = static_cast<std::size_t>(W) * H;
    MobImage<unsigned char> labels;
    auto clock = std::chrono::steady_clock::now();

    if (lev == 0) {
        try {
            // A copy is scaled because the real depths in mDepthVolume are still needed for the
            // prior, the saved file and a restart after a device failure.
            MobImage<float> depthNorm = MobImage<float>::clone(mDepthVolume);
            // The limits start crossed over. If no depth is positive, hi - lo stays negative and
            // the scaling is skipped, as it is when all depths are equal, which avoids a division
            // by zero.
            float lo = std::numeric_limits<float>::max(), hi = -std::numeric_limits<float>::max();
            float* d = depthNorm.data();
            for (std::size_t p = 0; p < pixels; ++p)
                for (int k = 0; k < K - 1; ++k) {
                    const float v = d[p * K + k];
                    if (v > 0.0f) {
                        lo = std::min(lo, v);
                        hi = std::max(hi, v);
                    }
                }
            if (hi - lo > 0.0f) {
                const float span = hi - lo;
                for (std::size_t p = 0; p < pixels; ++p)
                    for (int k = 0; k < K - 1; ++k) {
                        // Maps the positive depths to 0.001 up to 1.001. The offset keeps the
                        // smallest one above zero, so it stays distinct from the entries without
                        // depth, which are left alone. With lo 2 and hi 6, a depth of 3 becomes
                        // 0.251.
                        float& v = d[p * K + k];
                        if (v > 0.0f)
                            v = (v - lo) / span + 0.001f;
                    }
            }
            MobImage<float> dataCost(static_cast<unsigned>(W), static_cast<unsigned>(H), 1, static_cast<unsigned>(K),
                                     -1.0f);
            const float* s = mScoreVolume.data();
            float* c = dataCost.data();
            const float weight = mParameters.mrfDataTermWeight;
            // A good score must be cheap, so candidates cost (1 - score) * weight: score 0.75 with
            // weight 4 costs 1. The last channel is already a cost and is only weighted.
            for (std::size_t p = 0; p < pixels; ++p) {
                for (int k = 0; k < K - 1; ++k)
                    c[p * K + k] = (1.0f - s[p * K + k]) * weight;
                c[p * K + K - 1] = s[p * K + K - 1] * weight;
            }
            logMessage("Refining DepthMap.");
            const float smooth = mParameters.mrfUnknownSmoothTerm;
            float energyStart = 0.0f, energyEnd = 0.0f;
            if (deviceId() < 0) {
                MobMRF mrf(W, H, K);
                mrf.setDataCost(dataCost);
                mrf.setIterations(mParameters.mrfIterations);
                mrf.setSmoothFunction(2, depthNorm, &smooth, 1);
                mrf.resetLabels();
                // The energies are only reported.
                const bool energies = mParameters.verboseOutput;
                if (energies)
                    energyStart = mrf.computeEnergy();
                mrf.optimize();
                if (energies)
                    energyEnd = mrf.computeEnergy();
                labels = mrf.getLabels();
            } else {
                // The device images are declared before the MRF and so outlive it, as objects of a
                // block are destroyed in reverse order.
                const MobDeviceImage<float> deviceCost(dataCost, true), deviceGuide(depthNorm, true);
                MobCudaMRF mrf(W, H, K);
                mrf.setDataCost(deviceCost);
                mrf.setIterations(mParameters.mrfIterations);
                mrf.setSmoothFunction(2, deviceGuide, &smooth, 1);
                mrf.resetLabels();
                if (mParameters.verboseOutput)
                    energyStart = mrf.computeEnergy();
                mrf.optimize();
                if (mParameters.verboseOutput)
                    energyEnd = mrf.computeEnergy();
                const MobDeviceImage<unsigned char> deviceLabels = mrf.getLabels();
                labels = MobImage<unsigned char>(static_cast<unsigned>(W), static_cast<unsigned>(H), 1, 1, 255);
                // Device rows are pitch bytes apart and may end in padding, while the host image
                // has tight rows of W bytes. A plain copy of W * H bytes would shift the rows
                // whenever the pitch is larger than W.
                MobCuda::checkError(Platform::Device::memcpy2D(
                    labels.data(), static_cast<std::size_t>(W), deviceLabels.data(), deviceLabels.pitch(),
                    static_cast<std::size_t>(W), static_cast<std::size_t>(H), Platform::Device::CopyKind::DeviceToHost));
            }
            if (mParameters.verboseOutput) {
                logMessage(formatText("Energy at start: %Lf", static_cast<long double>(energyStart)));
                logMessage(formatText("Energy at end: %Lf", static_cast<long double>(energyEnd)));
            }
        } catch (const std::exception&) {
            // Neither the volumes nor the level counters have changed yet, so the label choice can
            // be repeated elsewhere after GpuFailed.
            if (deviceId() >= 0) {
                logMessage("Can't compute " + name + " on the selected CUDA device. Restarting...");
                return GpuFailed;
            }
            logMemoryWarning();
            return Aborted;
        }
    } else {
        // Finer levels need no optimisation: a positive score of the first candidate gives label
        // 0, otherwise the pixel gets the last label, without depth.
        labels = MobImage<unsigned char>(static_cast<unsigned>(W), static_cast<unsigned>(H), 1, 1, 255);
        const float* s = mScoreVolume.data();
        for (std::size_t p = 0; p < pixels; ++p)
            labels.data()[p] = static_cast<unsigned char>(s[p * K] > 0.0f ? 0 : K - 1);
    }
    addTime(mStepTimes ? &mStepTimes->labels : nullptr, clock);
    logMessage("Optimization completed.");
    if (aborted())
        return Aborted;
    waitWhilePaused();

    const bool finest = mRemainingLevels == 0;
    if (!finest) {
        // The depths of the chosen labels guide the next level, with -1 where there is none. With
        // K = 4, labels 0 to 2 take their depth and label 3 gives -1.
        mPriorDepth = MobImage<float>(static_cast<unsigned>(W), static_cast<unsigned>(H), 1, 1, -1.0f);
        const float* d = mDepthVolume.data();
        for (std::size_t p = 0; p < pixels; ++p) {
            const int l = labels.data()[p];
            mPriorDepth.data()[p] = l < K - 1 ? d[p * K + l] : -1.0f;
        }
    } else if (!saveDepthData(depthDataPath(), mScoreVolume, mDepthVolume, labels, mImageScale)) {
        logMessage("Failed to export data.");
    }
    if (mParameters.verboseOutput)
        saveDebugImages(lev, mParameters.tempPath, name, mScoreVolume, mDepthVolume, labels);
    if (aborted())
        return Aborted;
    waitWhilePaused();
    // Set after the current volumes were used; it takes effect in the next computePre, when the
    // view parameters are built again.
    mParameters.labels = 2;
    if (!finest) {
        // The counter and the resolution must change together: the counter moves level() on by one
        // and the doubling undoes one halving of the constructor. An odd side loses its remainder,
        // so 2001 halved to 1000 comes back as 2000.
        --mRemainingLevels;
        mParameters.maxResolution *= 2;
    } else {
        mScoreVolume.release();
        mDepthVolume.release();
    }
    return 0;
}

VeskCore::BitArray2d DornethMrfDataCalculatorWorker::resampleMask(const VeskCore::BitArray2d& mask, int width,
                                                                  int height)
{
    VeskCore::BitArray2d out(static_cast<std::uint32_t>(std::max(0, width)),
                             static_cast<std::uint32_t>(std::max(0, height)));
    const int mw = static_cast<int>(mask.getWidth()), mh = static_cast<int>(mask.getHeight());
    if (mw == 0 || mh == 0)
        return out;
    // The factors are target size over mask size, so dividing a target coordinate by them leads
    // back into the mask. From a mask 400 wide to a width of 100, sx is 0.25 and x = 10 reads
    // column 40.
    const float sx = static_cast<float>(width) / static_cast<float>(mw);
    const float sy = static_cast<float>(height) / static_cast<float>(mh);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const long u = std::lround(static_cast<float>(x) / sx);
            const long v = std::lround(static_cast<float>(y) / sy);
            const bool inside = u >= 0 && v >= 0 && u < mw && v < mh;
            out.set(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                    inside && mask.get(static_cast<std::uint32_t>(u), static_cast<std::uint32_t>(v)) != 0);
        }
    return out;
}

// Loads the images for one level at mParameters.maxResolution. Both vectors get one entry per
// camera, so camera indices can be used directly, and cameras that are not involved keep an empty
// image. On false the images loaded so far remain, and computePre releases them.
bool DornethMrfDataCalculatorWorker::loadImages(std::uint64_t cameraIndex, const VeskDorneth::IndexList& neighbours)
{
    const bool useMasking = mSettings && mSettings->getBool("Stereo", "UseMasking");
    const std::size_t count = mCameras ? mCameras->size() : 0;
    mImages.assign(count, MobImage<float>());
    mImageSizes.assign(count, ImageSize(0, 0));
    for (std::size_t i = 0; i < count; ++i) {
        const bool wanted = i == cameraIndex || std::find(neighbours.begin(), neighbours.end(), i) != neighbours.end();
        if (!wanted)
            continue;
        DozuViD::Camera* camera = (*mCameras)[i].get();
        if (!camera)
            return false;
        VeskCore::Pointer0<DozuViD::UndistortImage> image =
            camera->createUndistortedImage(mSettings, static_cast<unsigned>(mParameters.maxResolution), 1, true, 2);
        if (!image.get() || !image->getGrayData() || image->getWidth() == 0 || image->getHeight() == 0)
            return false;
        const unsigned w = image->getWidth(), h = image->getHeight();
        mImages[i] = MobImage<float>(image->getGrayData(), w, h, 1, 1, true, kNoPixel);
        // Records the camera's own size, not that of the reduced image made above.
        mImageSizes[i] = ImageSize(static_cast<int>(camera->getWidth()), static_cast<int>(camera->getHeight()));
        if (useMasking && camera->hasUndistortedMask()) {
            // The mask may differ in size from the reduced image, so it is brought to w x h before
            // it is applied pixel by pixel.
            const VeskCore::BitArray2d mask =
                resampleMask(camera->getUndistortedMask(), static_cast<int>(w), static_cast<int>(h));
            float* data = mImages[i].data();
            for (unsigned y = 0; y < h; ++y)
                for (unsigned x = 0; x < w; ++x)
                    if (!mask.get(x, y))
                        data[static_cast<std::size_t>(y) * w + x] = kNoPixel;
        }
        image = nullptr;
    }
    return true;
}

void DornethMrfDataCalculatorWorker::releaseImages()
{
    // Frees the pixels but keeps the entries; the next loadImages replaces the whole vector.
    for (MobImage<float>& image : mImages)
        image.release();
}

void DornethMrfDataCalculatorWorker::saveDebugImages(int level, const std::string& tempPath,
                                                     const std::string& cameraName, const MobImage<float>& scoreVolume,
                                                     const MobImage<float>& depthVolume,
                                                     const MobImage<unsigned char>& labels)
{
    const unsigned W = scoreVolume.width(), H = scoreVolume.height(), K = scoreVolume.channels();
    // Volumes or labels that are empty or do not match in size produce no pictures, as the loops
    // below use one index for all three.
    if (scoreVolume.empty() || depthVolume.empty() || labels.empty() || depthVolume.width() != W ||
        depthVolume.height() != H || depthVolume.channels() != K || labels.width() != W || labels.height() != H)
        return;
    const std::size_t pixels = static_cast<std::size_t>(W) * H;
    std::vector<float> pre(pixels, 0.0f), post(pixels, 0.0f);
    const float* s = scoreVolume.data();
    const float* d = depthVolume.data();
    // pre takes the first candidate and post the chosen one, each only where its score is
    // positive. Pixels without depth stay 0, as do those with the last label in post.
    for (std::size_t p = 0; p < pixels; ++p) {
        const unsigned l = labels.data()[p];
        VESK_ASSERT(l < K, "Label out of range.");
        if (l >= K)
            continue;
        if (l < K - 1 && s[p * K + l] > 0.0f)
            post[p] = d[p * K + l];
        if (s[p * K] > 0.0f)
            pre[p] = d[p * K];
    }
    // For float, min() is the smallest positive normal value and not the most negative one, so the
    // tests against it pick out pixels that have a depth.
    const float tiny = std::numeric_limits<float>::min();
    float preMin = std::numeric_limits<float>::max(), preMax = -std::numeric_limits<float>::max();
    float postMin = preMin, postMax = preMax;
    for (std::size_t p = 0; p < pixels; ++p) {
        if (!(pre[p] > tiny))
            continue;
        preMin = std::min(preMin, pre[p]);
        preMax = std::max(preMax, pre[p]);
        // The range of post is gathered only where pre has a depth too, so a post value elsewhere
        // can lie outside it.
        if (post[p] > tiny) {
            postMin = std::min(postMin, post[p]);
            postMax = std::max(postMax, post[p]);
        }
    }
    VESK_ASSERT(postMin <= postMax && postMax >= 0, "Min-Max Invalid Value in PostDepthMap Generation");
    VESK_ASSERT(preMin <= preMax && preMax >= 0, "Min-Max Invalid Value in PreDepthMap Generation");
    auto picture = [&](const std::vector<float>& v, float lo, float hi) {
        MobImage<unsigned char> out(W, H, 1, 1, 255);
        for (std::size_t p = 0; p < pixels; ++p) {
            // Stretches lo to hi over 0 to 255: with lo 2 and hi 6, depth 3 gives 63.75 and is
            // stored as 63. Values below lo are raised to 0, and the cap at 255 is needed because
            // converting a larger float to a byte is undefined.
            const float t = std::max(0.0f, (v[p] - lo) / (hi - lo)) * 255.0f;
            // No depth, an empty range or equal depths: black.
            out.data()[p] = t >= 0.0f && t < 256.0f ? static_cast<unsigned char>(t) : (t >= 256.0f ? 255 : 0);
        }
        return out;
    };
    std::string safe = cameraName;
    // Slashes in a camera name would otherwise be read as folders in the path.
    std::replace(safe.begin(), safe.end(), '/', '_');
    std::replace(safe.begin(), safe.end(), '\\', '_');
    // tempPath is put in front as it stands, so it must end with a separator for the pictures to
    // land inside that folder.
    const std::string base = tempPath + safe + "_lev" + std::to_string(level);
    if (level == 0) {
        DozuViD::PhotoFile::savePlanar(picture(pre, preMin, preMax), base + "_pre.jpg");
        DozuViD::PhotoFile::savePlanar(picture(post, postMin, postMax), base + "_post.jpg");
    } else {
        // One picture is enough here: computePost gives label 0 exactly where the first score is
        // positive, so with more than one label pre and post are the same.
        DozuViD::PhotoFile::savePlanar(picture(post, postMin, postMax), base + ".jpg");
    }
}

} // namespace VeskBramor

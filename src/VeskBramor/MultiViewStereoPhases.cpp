// The two phases of multi-view stereo: the depth maps of the listed cameras
// on the hybrid pool, and their fusion into points.
#include "VeskBramor/MultiViewStereo.h"

#include <algorithm>
#include <chrono>

#include "Cuda/HybridPool.h"
#include "DozuViD/Camera.h"
#include "DozuViD/PointCloud.h"
#include "VeskBramor/DepthDataFile.h"
#include "VeskBramor/StereoFusion.h"
#include "VeskBramor/VeskDorneth/HistogramPool.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/Settings.h"
#include "VeskCore/Threads/Threads.h"

namespace VeskBramor {

namespace {

// Views computed at once on the CPU: each holds its images and volumes.
constexpr int kMaxCpuViews = 4;

} // namespace

bool MultiViewStereo::hasDepthData(const std::string& tempPath, std::size_t cameraIndex, const DozuViD::Camera& camera,
                                   std::string* reason)
{
    return checkDepthData(depthDataFileName(tempPath, cameraIndex, camera), camera, reason) == DepthDataStatus::Valid;
}

bool MultiViewStereo::computeDepthMaps(const std::vector<std::uint64_t>& cameraIndices)
{
    mDepthMapSummary = DepthMapPhaseSummary();
    const auto step = [this](bool (MultiViewStereo::*f)()) { return notAborted() && (this->*f)(); };
    if (!notAborted() || !startProgress(cameraIndices.size()))
        return false;
    const auto start = std::chrono::steady_clock::now();
    if (!step(&MultiViewStereo::reportCudaDevices) || !step(&MultiViewStereo::reportSettings) ||
        !step(&MultiViewStereo::preparePPMs) || !step(&MultiViewStereo::preparePointData) ||
        !step(&MultiViewStereo::prepareBoundingBox) || !step(&MultiViewStereo::computeNeighborCameras))
        return false;
    mDepthMapSummary.preparationSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return notAborted() && runDepthMapWorkers(cameraIndices);
}

bool MultiViewStereo::computeDepthMap(std::uint64_t cameraIndex)
{
    return computeDepthMaps(std::vector<std::uint64_t>{cameraIndex});
}

bool MultiViewStereo::computeAll()
{
    std::vector<std::uint64_t> all(mCameras.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    return computeDepthMaps(all) && !mAbortFlag.load() && fuseDepthMaps() && !mPoints.empty();
}

bool MultiViewStereo::startProgress(std::size_t count)
{
    waitWhilePaused();
    const int binsMin = mSettings ? mSettings->getInt("Stereo", "NumberOfBinsMin") : 0;
    const int bins = mSettings ? mSettings->getInt("Stereo", "NumberOfBins") : 0;
    const long long floor = std::max(binsMin, 64);
    const long long top = std::max<long long>(bins, floor);
    unsigned levels = 0;
    for (long long b = floor; b <= top; b *= 2)
        ++levels;
    if (mProgress) {
        mProgress->resetTicks(0, "About to start...");
        mProgress->resetGlobalTicks(static_cast<unsigned>(count) + levels, "");
    }
    return notAborted();
}

bool MultiViewStereo::runDepthMapWorkers(const std::vector<std::uint64_t>& cameraIndices)
{
    waitWhilePaused();
    if (!mSettings)
        return false;
    std::vector<std::uint64_t> pending(cameraIndices);
    std::sort(pending.begin(), pending.end(), std::greater<std::uint64_t>());
    const bool resume = mSettings->getBool("Stereo", "Resume");
    const DepthMapParameters parameters = DepthMapParameters::read(*mSettings, mExtendedBox, mSparseBox);

    // Outlive the pool, whose workers add to them and share them.
    DornethMrfDataCalculatorWorker::StepTimes times;
    VeskDorneth::HistogramPool histograms;
    Cuda::HybridPool pool;
    pool.setMode(1);
    pool.addGpuDevices(mSettings->getString("Cuda", "DeviceList"), "1.3");
    if (pool.getGpuCount() == 0) {
        // A view's own loops keep few threads busy: without a GPU, views run
        // side by side, each on its share of the threads. A view's depth map
        // does not depend on its threads.
        const int slots = std::max<int>(
            1, std::min<int>({VeskCore::Threads::workerThreads(), kMaxCpuViews, static_cast<int>(cameraIndices.size())}));
        for (int k = 0; k < slots; ++k)
            pool.addCpuDevice();
    }
    const int deviceCount = pool.getCpuCount() + static_cast<int>(pool.getGpuCount());
    pool.setJobLimit(deviceCount);

    std::vector<DornethMrfDataCalculatorWorker*> workers;
    for (std::uint64_t i = 0; i < mCameras.size() && !pending.empty(); ++i) {
        if (pending.back() != i)
            continue;
        while (!pending.empty() && pending.back() == i)
            pending.pop_back();
        const DozuViD::Camera* camera = mCameras[i].get();
        if (!camera || !camera->isOriented())
            continue;
        if (resume) {
            const std::string path = depthDataFileName(parameters.tempPath, i, *camera);
            std::string reason;
            const DepthDataStatus status = checkDepthData(path, *camera, &reason);
            if (status == DepthDataStatus::Valid) {
                ++mDepthMapSummary.reused;
                continue;
            }
            if (status != DepthDataStatus::Missing) {
                // An interrupted or foreign file does not count as done.
                VeskCore::logLine("Warning: " + path + " of camera " + camera->getName() + " is damaged (" + reason +
                        "); its depth map is computed again.");
                ++mDepthMapSummary.damaged;
            }
        }
        if (!mDataComputation) {
            VeskCore::logLine("No depth-map computation is available.");
            return false;
        }
        workers.push_back(new DornethMrfDataCalculatorWorker(mProgress, mSettings, i, &mCameras, &mPpms, &mNeighborData,
                                                             &mSparsePoints, &mExtendedBox, parameters, deviceCount,
                                                             &mAbortFlag, &mPauseFlag, mDataComputation));
        ++mDepthMapSummary.computed;
    }
    for (DornethMrfDataCalculatorWorker* w : workers) {
        w->setStepTimes(&times);
        w->setHistogramPool(&histograms);
        pool.pushTask(w);
    }
    pool.run();
    mDepthMapSummary.imageSeconds = 1e-9 * static_cast<double>(times.images.load());
    mDepthMapSummary.matchingSeconds = 1e-9 * static_cast<double>(times.matching.load());
    mDepthMapSummary.labelSeconds = 1e-9 * static_cast<double>(times.labels.load());
    return notAborted();
}

bool MultiViewStereo::computePointCloud()
{
    if (mAbortFlag.load())
        return false;
    return fuseDepthMaps() && !mPoints.empty();
}

bool MultiViewStereo::fuseDepthMaps()
{
    StereoFusion fusion(mSettings, mProgress, mCameras, mSparseCloud, &mAbortFlag, &mPauseFlag);
    const bool ok = fusion.fuseDepthMaps();
    mPoints = std::move(fusion.points());
    mVolume = fusion.volume();
    mFusionSummary = fusion.summary();
    return ok;
}

std::vector<std::vector<VolumePoint>>& MultiViewStereo::partitionPoints(std::vector<std::vector<VolumePoint>>& partitions,
                                                                        const std::vector<VolumePoint>& points, int bins,
                                                                        int tileBins, std::uint32_t& largestTile) const
{
    StereoFusion fusion(mSettings, mProgress, mCameras, mSparseCloud, &mAbortFlag, &mPauseFlag);
    return fusion.partitionPoints(partitions, points, bins, tileBins, largestTile);
}

void MultiViewStereo::removeOutliers(std::vector<VolumePoint>& points, bool finalPass) const
{
    StereoFusion fusion(mSettings, mProgress, mCameras, mSparseCloud, &mAbortFlag, &mPauseFlag);
    fusion.setVolume(mVolume);
    fusion.removeOutliers(points, finalPass);
}

void MultiViewStereo::writePointsPly(const std::vector<VolumePoint>& points, const std::string& path) const
{
    StereoFusion(mSettings, mProgress, mCameras, mSparseCloud, &mAbortFlag, &mPauseFlag).writePointsPly(points, path);
}

void MultiViewStereo::writePointsBinary(const std::vector<VolumePoint>& points, const std::string& path) const
{
    StereoFusion(mSettings, mProgress, mCameras, mSparseCloud, &mAbortFlag, &mPauseFlag).writePointsBinary(points, path);
}

} // namespace VeskBramor

// The multi-view-stereo stage of the facade: depth maps, then fusion into
// the dense cloud, optionally in the frame of a reconstruction box; shape
// from silhouette in place of, or as the seed of, multi-view stereo.
#include "VeskBramor/BramorEngine.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>

#include "DozuViD/Point.h"
#include "VeskBramor/MultiViewStereo.h"
#include "VeskBramor/ResultCountsText.h"
#include "VeskBramor/ShapeFromSilhouette.h"
#include "VeskCore/Logger.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "VeskCore/Settings/Settings.h"

namespace {

// Gives the identity list that selects every camera: n = 3 yields {0, 1, 2}, and n = 0 an empty
// list.
std::vector<std::uint64_t> allIndices(std::size_t n)
{
    std::vector<std::uint64_t> indices(n);
    for (std::size_t i = 0; i < n; ++i)
        indices[i] = i;
    return indices;
}

} // namespace

// finalizeMultiViewStereo calls this while its stage object still exists, because the points
// argument comes straight from that object.
VeskCore::Pointer0<VeskBramor::StereoPointCloud>
BramorEngine::cloudFromStereoPoints(const std::vector<VeskBramor::VolumePoint>& points, const CameraList& cameras,
                                    const VeskCore::Settings* settings, bool withColors, bool withNormals)
{
    return new VeskBramor::StereoPointCloud(points, cameras, settings, withColors, withNormals);
}

// Publishes the running stage so that abort, pause and resume can reach it from another thread;
// null withdraws it. The owner must withdraw a stage before deleting it.
void BramorEngine::setStageStereo(VeskBramor::MultiViewStereo* stereo)
{
    std::lock_guard<std::mutex> lock(mStageMutex);
    mMultiViewStereo = stereo;
    if (stereo) {
        // Catches up on requests made before the stage existed. Without this, an abort that came
        // between two stages would set the flag but never reach the new stage object.
        if (mAborted.load())
            stereo->abort();
        stereo->setPaused(mPaused.load());
    }
}

void BramorEngine::abort()
{
    // The flag is set before the lock is taken. If setStageStereo gets the mutex first, the stage
    // is already published and is told below; if it comes later, it sees the flag itself. Either
    // way the request arrives.
    mAborted = true;
    std::lock_guard<std::mutex> lock(mStageMutex);
    // The lock is held during the call, so the stage cannot be deleted meanwhile: its owner has to
    // pass through setStageStereo(nullptr), which waits for the same mutex.
    if (mMultiViewStereo)
        mMultiViewStereo->abort();
}

void BramorEngine::pause()
{
    // Kept in the engine as well as in the stage, so a pause requested between stages is applied
    // when the next one is published.
    mPaused = true;
    std::lock_guard<std::mutex> lock(mStageMutex);
    if (mMultiViewStereo)
        mMultiViewStereo->setPaused(true);
}

void BramorEngine::resume()
{
    mPaused = false;
    std::lock_guard<std::mutex> lock(mStageMutex);
    if (mMultiViewStereo)
        mMultiViewStereo->setPaused(false);
}

// Closes the summary of a run. An abort takes precedence over success and failure, and an
// InvalidInput set earlier by the caller is kept instead of being turned into Failed. The return
// value is ok unchanged, so after an abort the termination, not the result, tells what happened.
bool BramorEngine::endSummary(bool ok, const std::string& failure, const std::string& success)
{
    using T = VeskCore::RunSummary::Termination;
    if (mAborted)
        mSummary.end(T::Aborted, "aborted");
    else if (!ok)
        mSummary.end(mSummary.termination == T::InvalidInput ? T::InvalidInput : T::Failed, failure);
    else
        mSummary.end(T::Success, success);
    return ok;
}

namespace {

// The two steps of a dense-cloud run with their times and counts.
template <class DepthMaps, class Fusion>
bool denseCloudRun(VeskCore::RunSummary& summary, std::size_t cameras, const VeskCore::Settings* settings,
                   const DozuViD::PointCloud* sparse, DepthMaps depthMaps,
                   const std::vector<std::pair<std::string, std::int64_t>>& depthMapCounts, Fusion fusion,
                   const std::function<const VeskBramor::StereoPointCloud*()>& cloud, std::string& failure)
{
    summary = VeskCore::RunSummary();
    summary.task = "Dense cloud";
    if (!settings || !sparse) {
        summary.termination = VeskCore::RunSummary::Termination::InvalidInput;
        failure = !settings ? "no settings" : "no sparse point cloud";
        depthMaps(); // finds the same and clears the results
        return false;
    }
    const auto start = std::chrono::steady_clock::now();
    auto from = start;
    // A lap timer: each call returns the seconds since the previous one and restarts. If depth
    // maps end after 12 s and fusion after 15 s, the laps are 12 and 3, while start still gives
    // the total of 15.
    const auto since = [&from] {
        const auto now = std::chrono::steady_clock::now();
        const double s = std::chrono::duration<double>(now - from).count();
        from = now;
        return s;
    };
    const bool silhouette = settings->getBool("Stereo", "UseShapeFromSilhouette");
    const bool mapped = depthMaps();
    VeskCore::StageSummary& stage = summary.addStage(silhouette ? "visual hull" : "depth maps", since());
    stage.count("photographs", std::int64_t(cameras));
    // depthMapCounts refers to the engine's member, which computeDepthMaps fills while it runs, so
    // it may be read only after depthMaps() has returned. A visual hull has no such counts.
    if (!silhouette)
        stage.counts.insert(stage.counts.end(), depthMapCounts.begin(), depthMapCounts.end());
    bool ok = mapped;
    if (mapped) {
        ok = fusion();
        // The cloud is fetched through a callback after the fusion, since the fusion replaces the
        // engine's pointer; one taken before the run would be stale. It is null after a failed
        // fusion, which is then counted as 0 points.
        const VeskBramor::StereoPointCloud* result = cloud();
        summary.addStage("fusion", since())
            .count("points", result ? std::int64_t(result->getNumPoints()) : 0)
            .count("densification points", result ? std::int64_t(result->getNumDensificationPoints()) : 0);
        if (!ok)
            failure = "the fusion of the depth maps failed";
    } else {
        failure = silhouette ? "the visual hull holds no point" : "the depth maps could not be computed";
    }
    summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok;
}

// Accepts a null cloud, because the callers build this text before endSummary decides whether it
// is needed. With 12 cameras and no cloud it reads "0 points from 12 photographs".
std::string pointsText(const VeskBramor::StereoPointCloud* cloud, std::size_t cameras)
{
    return (cloud ? VeskBramor::cloudCountsText(*cloud) : std::string("0 points")) + " from " +
           std::to_string(cameras) + " photographs";
}

} // namespace

// Hands both steps the same box, as the cloud that the first leaves behind or the second fuses is
// mapped back to the world with it. The lambdas capture locals by reference, which is sound
// because denseCloudRun calls them before it returns.
bool BramorEngine::runMultiViewStereo(const VeskCore::OrientedBox& box, VeskCore::ProgressBar* progress,
                                      bool withColors, bool withNormals)
{
    std::string failure;
    const bool ok = denseCloudRun(
        mSummary, mCameras.size(), mSettings, mPointCloud.get(),
        [&] { return computeDepthMaps(allIndices(mCameras.size()), box, progress); }, mDepthMapCounts,
        [&] { return finalizeMultiViewStereo(box, progress, withColors, withNormals); },
        [this] { return mStereoPointCloud.get(); }, failure);
    return endSummary(ok, failure, pointsText(mStereoPointCloud.get(), mCameras.size()));
}

bool BramorEngine::runMultiViewStereo(VeskCore::ProgressBar* progress, bool withColors, bool withNormals)
{
    std::string failure;
    const bool ok = denseCloudRun(
        mSummary, mCameras.size(), mSettings, mPointCloud.get(),
        [&] { return computeDepthMaps(allIndices(mCameras.size()), progress); }, mDepthMapCounts,
        [&] { return finalizeMultiViewStereo(progress, withColors, withNormals); },
        [this] { return mStereoPointCloud.get(); }, failure);
    return endSummary(ok, failure, pointsText(mStereoPointCloud.get(), mCameras.size()));
}

bool BramorEngine::computeDepthMaps(const std::vector<std::uint64_t>& cameraIndices, const VeskCore::OrientedBox& box,
                                    VeskCore::ProgressBar* progress)
{
    mStereoPointCloudReady = false;
    mStereoPointCloud = nullptr;
    // A local object, so it stays in force until the inner call has returned and also ends if that
    // call throws. A silhouette cloud made inside remains in the box's frame until
    // finalizeMultiViewStereo maps it to the world.
    BoxFrame frame(*this, box);
    return computeDepthMaps(cameraIndices, progress);
}

bool BramorEngine::computeDepthMaps(std::uint64_t cameraIndex, const VeskCore::OrientedBox& box,
                                    VeskCore::ProgressBar* progress)
{
    return computeDepthMaps(std::vector<std::uint64_t>{cameraIndex}, box, progress);
}

bool BramorEngine::computeDepthMaps(std::uint64_t cameraIndex, VeskCore::ProgressBar* progress)
{
    return computeDepthMaps(std::vector<std::uint64_t>{cameraIndex}, progress);
}

// Old results are dropped before the input checks, so a failed call cannot leave the cloud of an
// earlier run behind. With UseShapeFromSilhouette this step already produces the final cloud;
// otherwise it runs the stage object and leaves the cloud null for finalizeMultiViewStereo to
// fill.
bool BramorEngine::computeDepthMaps(const std::vector<std::uint64_t>& cameraIndices, VeskCore::ProgressBar* progress)
{
    mDepthMapCounts.clear();
    mStereoPointCloudReady = false;
    mStereoPointCloud = nullptr;
    if (!mSettings || !mPointCloud)
        return false;
    if (mSettings->getBool("Stereo", "UseShapeFromSilhouette")) {
        mFromSilhouette = true;
        VeskBramor::ShapeFromSilhouette hull(mCameras, mPointCloud->getBoundingBox(), progress);
        hull.compute(mSettings->getInt("Stereo", "NumberOfBins"), mSettings->getDouble("Stereo", "ShapeFromSilhouetteLooseness"),
                     true, true);
        const Eigen::MatrixXd points = hull.getPoints();
        // An empty hull is a failure and leaves the cloud null, so the fusion step is not run.
        if (points.cols() == 0)
            return false;
        mStereoPointCloud = new VeskBramor::StereoPointCloud(points, mCameras, mSettings, true, true, 400000);
        return true;
    }
    VeskCore::Pointer0<DozuViD::PointCloud> sparse = mPointCloud;
    // Records each camera-to-point link added for the seed. The cameras are the engine's own and
    // outlive the seed cloud, so the links have to be undone on the normal and the throwing exit
    // alike.
    std::vector<std::pair<DozuViD::Camera*, DozuViD::Point*>> links;
    if (mSettings->getBool("Stereo", "UseShapeFromSilhouetteForInitialization")) {
        VeskBramor::ShapeFromSilhouette hull(mCameras, mPointCloud->getBoundingBox(), progress);
        hull.compute(mSettings->getInt("Stereo", "NumberOfBins"), mSettings->getDouble("Stereo", "ShapeFromSilhouetteLooseness"),
                     true, true);
        const Eigen::MatrixXd points = hull.getPoints();
        // Without a hull the sparse cloud seeds the run.
        if (points.cols() > 0) {
            VeskCore::EigenKdTree tree(points);
            // The hull is thinned before the seed cloud is built, so the visibility used below
            // belongs to the reduced points and matches them by column.
            tree.reduce(20000);
            const VeskCore::Pointer0<VeskBramor::StereoPointCloud> seed(
                new VeskBramor::StereoPointCloud(tree.getPoints(), mCameras, mSettings, true, true, 400000));
            VeskCore::Pointer0<DozuViD::PointCloud> temporary(new DozuViD::PointCloud);
            for (Eigen::Index i = 0; i < seed->positions().cols(); ++i) {
                DozuViD::Point* p = new DozuViD::Point;
                p->getPosition() = seed->positions().col(i);
                // The visibility list may be shorter than the positions; points beyond its end
                // join the seed without cameras.
                if (static_cast<std::size_t>(i) < seed->visibility().size())
                    for (const auto& entry : seed->visibility()[static_cast<std::size_t>(i)]) {
                        if (entry.camera >= mCameras.size())
                            continue;
                        DozuViD::Camera* camera = mCameras[entry.camera].get();
                        camera->addPoint(p);
                        p->addCamera(camera);
                        links.emplace_back(camera, p);
                    }
                temporary->addPoint(p);
            }
            // The seed keeps the bounding box of the engine's sparse cloud instead of one derived
            // from its own points.
            temporary->getBoundingBox() = mPointCloud->getBoundingBox();
            sparse = temporary;
        }
    }
    VeskCore::logLine("Starting Ovt Dorneth");
    VeskBramor::MultiViewStereo* stereo =
        new VeskBramor::MultiViewStereo(mSettings, progress, mCameras, sparse, mFromSilhouette);
    // Published before the computation starts, so that abort and pause work during it.
    setStageStereo(stereo);
    bool ok = false;
    try {
        ok = stereo->computeDepthMaps(cameraIndices);
    } catch (...) {
        // Withdrawn first and deleted second; in the other order an abort from another thread
        // could call into a deleted object.
        setStageStereo(nullptr);
        delete stereo;
        // The rethrow skips the cleanup at the end of the method, so the links are undone here
        // too.
        for (const auto& link : links)
            link.first->removePoint(link.second);
        throw;
    }
    // An aborted run has said so ("aborted!"): the log names what happened once.
    if (!ok && !stereo->isAborted())
        VeskCore::logLine("Ovt Dorneth failed.");
    // A reference into the stage object, so the times must be copied out before the delete below.
    const VeskBramor::MultiViewStereo::DepthMapPhaseSummary& steps = stereo->getDepthMapSummary();
    // Rounds to the nearest millisecond: 0.0126 s becomes 12.6 + 0.5 = 13.1 and is cut to 13.
    const auto ms = [](double seconds) { return std::int64_t(1000.0 * seconds + 0.5); };
    // The workers' steps run side by side: their times add up every thread's.
    mDepthMapCounts = {{"ms preparation", ms(steps.preparationSeconds)},
                       {"ms images in all threads", ms(steps.imageSeconds)},
                       {"ms matching in all threads", ms(steps.matchingSeconds)},
                       {"ms label choice in all threads", ms(steps.labelSeconds)}};
    setStageStereo(nullptr);
    delete stereo;
    // The shared cameras keep no link to the temporary seed points.
    for (const auto& link : links)
        link.first->removePoint(link.second);
    return ok;
}

// In silhouette mode the cloud exists already and is moved to the world in place, so call this
// once per computed cloud: a second call would map it again. withColors and withNormals have no
// effect there, as that cloud was built with both.
bool BramorEngine::finalizeMultiViewStereo(const VeskCore::OrientedBox& box, VeskCore::ProgressBar* progress,
                                           bool withColors, bool withNormals)
{
    if (mSettings && mSettings->getBool("Stereo", "UseShapeFromSilhouette") && mStereoPointCloud) {
        cloudToWorld(*mStereoPointCloud, box);
        mStereoPointCloudReady = true;
        return true;
    }
    mStereoPointCloudReady = false;
    mStereoPointCloud = nullptr;
    bool ok = false;
    {
        BoxFrame frame(*this, box);
        ok = finalizeMultiViewStereo(progress, withColors, withNormals);
    }
    if (ok && mStereoPointCloud)
        cloudToWorld(*mStereoPointCloud, box);
    return ok;
}

bool BramorEngine::finalizeMultiViewStereo(VeskCore::ProgressBar* progress, bool withColors, bool withNormals)
{
    if (mSettings && mSettings->getBool("Stereo", "UseShapeFromSilhouette") && mStereoPointCloud) {
        mStereoPointCloudReady = true;
        return true;
    }
    mStereoPointCloudReady = false;
    mStereoPointCloud = nullptr;
    if (!mSettings || !mPointCloud)
        return false;
    VeskCore::logLine("Finalizing Ovt Dorneth");
    // The object that computed the depth maps has been deleted by now. This new one gets the
    // engine's own sparse cloud, even if the depth maps were started from a silhouette seed.
    VeskBramor::MultiViewStereo* stereo =
        new VeskBramor::MultiViewStereo(mSettings, progress, mCameras, mPointCloud, mFromSilhouette);
    setStageStereo(stereo);
    bool ok = false;
    try {
        ok = stereo->computePointCloud();
        if (ok) {
            // The points are turned into a cloud while the stage is alive, and the ready flag
            // follows the assignment. If the computation fails, the cloud stays null and the flag
            // false.
            mStereoPointCloud = cloudFromStereoPoints(stereo->getPoints(), mCameras, mSettings, withColors, withNormals);
            mStereoPointCloudReady = true;
            VeskCore::logLine("Ovt Dorneth completed successfully.");
        } else if (!stereo->isAborted()) {
            VeskCore::logLine("Ovt Dorneth failed.");
        }
    } catch (...) {
        setStageStereo(nullptr);
        delete stereo;
        throw;
    }
    setStageStereo(nullptr);
    delete stereo;
    return ok;
}

/*
 * Runs the orientation of a set of photographs from matching to a georeferenced point cloud. There
 * are three entries: runPipeline() does everything, runTriangulation() starts from known
 * orientations, and runFromMatches() starts from given view matches. Each calls beginRun() first,
 * which renews the settings overlay, the summary and the clocks, records its stages with
 * addStage(), and leaves through endRun(), which clears the overlay and writes the outcome.
 * runPipeline() also sorts the photographs by content and lends them ids in that order for the
 * run, then restores both.
 */
#include "DozuViD/Miravel.h"
#include "DozuViD/PhotoFile.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <Eigen/Dense>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/Clusterization/ConstrainedBa.h"
#include "DozuViD/MiravelDefaults.h"
#include "DozuViD/MiravelSettingsOverlay.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "DozuViD/ViewMatch.h"
#include "DozuViD/internal/MiravelKeys.h"
#include "MobCuda/MobCuda.h"
#include "Platform/Device/DeviceRuntime.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Math/Absolute.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/RandomDraws.h"
#include "VeskCore/Threads/Threads.h"

namespace DozuViD {

using VeskCore::Pointer0;

Miravel::Miravel(const CameraList& cameras, const VeskCore::Settings* settings, VeskCore::ProgressBar* progress)
    : mSettings(settings), mProgress(progress), mRunSettings(new MiravelSettingsOverlay(settings))
{
    mCameras.reserve(cameras.size());
    for (const Pointer0<Camera>& camera : cameras) {
        // Null entries are dropped here, so the loops over mCameras elsewhere can dereference each
        // camera without a test.
        if (!camera)
            continue;
        if (!camera->getCalibration()) {
            VeskCore::logLine("Warning: ", camera->getName(), " cannot be processed (Camera Calibration Missing).");
        } else if (!camera->isImageValid()) {
            VeskCore::logLine("Warning: ", camera->getName(), " cannot be processed (Image does not exist).");
        } else {
            mCameras.push_back(camera);
            VeskCore::logLine(camera->getName(), " added for processing.");
        }
    }
    VESK_ASSERT(settings != nullptr, "Invalid Settings!");
}

Miravel::~Miravel()
{
    // The explicit order releases the cloud before the cameras and the matches, whatever order the
    // members are declared in.
    mPointCloud = nullptr;
    mCameras.clear();
    mViewMatches.clear();
}

// This is the overlay of the current run, not the caller's settings. beginRun() replaces the
// object, so a pointer taken before a run must be fetched again.
VeskCore::Settings* Miravel::settings() const { return mRunSettings.get(); }

namespace {

std::string tooFewPhotographs(std::size_t n)
{
    return std::to_string(n) + (n == 1 ? " photograph" : " photographs") + "; at least 2 are needed";
}

// The steady clock does not jump when the system time is adjusted, so differences between two
// calls are true durations.
double secondsNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The places of the photographs sorted by a hash of their files' bytes (ties and
// unreadable files in the given order): every decision that goes by a
// photograph's place (pairs to match and their direction, cluster order,
// ties) is then the same whatever order or names the photographs come in.
std::vector<std::size_t> contentOrder(const Miravel::CameraList& cameras)
{
    std::vector<std::pair<std::uint64_t, std::size_t>> keys;
    keys.reserve(cameras.size());
    std::vector<char> buffer(std::size_t(1) << 20);
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        std::uint64_t hash = 0;
        std::ifstream in(cameras[i]->getImagePath(), std::ios::binary);
        // The last read of a file usually comes up short and sets the fail state, but its bytes
        // are counted by gcount() and hashed before the loop condition ends the loop. A file that
        // cannot be opened skips the loop and keeps hash 0.
        while (in) {
            in.read(buffer.data(), std::streamsize(buffer.size()));
            const std::size_t n = static_cast<std::size_t>(in.gcount());
            // Bytes are hashed in words of 8, and the last word is padded with zeros: 20 bytes
            // make three words, the third with 4 bytes of data. The buffer size is a multiple of
            // 8, so full buffers leave no partial word in the middle of a file.
            for (std::size_t k = 0; k < n; k += 8) {
                std::uint64_t word = 0;
                std::memcpy(&word, buffer.data() + k, std::min<std::size_t>(8, n - k));
                hash = VeskCore::mix64(hash ^ word);
            }
        }
        keys.emplace_back(hash, i);
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::size_t> order;
    order.reserve(keys.size());
    for (const auto& key : keys)
        order.push_back(key.second);
    return order;
}

// A track lists its cameras by id and every sum over it follows that order,
// so for the run the cameras carry their ids sorted and handed out in the
// run's order. Returns each camera's own id, in the list's order; empty (and
// the ids stay) when two cameras share an id or one already observes points,
// whose tracks are ordered by the ids as they are.
std::vector<std::int32_t> lendIdsInOrder(const Miravel::CameraList& cameras)
{
    std::vector<std::int32_t> own;
    own.reserve(cameras.size());
    // Both refusals come before the first setId(), so an empty result means that no id was
    // touched.
    for (const Pointer0<Camera>& camera : cameras) {
        if (camera->isOriented())
            return {};
        own.push_back(camera->getId());
    }
    std::vector<std::int32_t> sorted = own;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
        return {};
    // Cameras with ids 7, 3 and 5 in the run's order receive 3, 5 and 7, and 7, 3, 5 is returned
    // for giving them back.
    for (std::size_t i = 0; i < cameras.size(); ++i)
        cameras[i]->setId(sorted[i]);
    return own;
}

// Gives the cameras their own ids back, and everything the run left that
// names a camera by id follows: the cloud's tracks list their cameras in the
// order of those ids again, and the keypoints name their camera by it.
void returnIds(const Miravel::CameraList& cameras, const std::vector<std::int32_t>& own, PointCloud* cloud)
{
    if (own.empty())
        return;
    // Maps each lent id to the camera's own one. The lent id must be read before setId()
    // overwrites it.
    std::unordered_map<std::int32_t, std::int32_t> ownOf;
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        ownOf[cameras[i]->getId()] = own[i];
        cameras[i]->setId(own[i]);
    }
    // A set, because a keypoint can be reached through its camera and through a point, and must be
    // renamed only once. With own ids 7, 3, 5 lent as 3, 5, 7, a second pass would turn 3 into 7
    // and then 7 into 5.
    std::unordered_set<FeaturePointFrame*> keypoints;
    for (const Pointer0<Camera>& camera : cameras)
        keypoints.insert(camera->getFeaturePoints().begin(), camera->getFeaturePoints().end());
    if (cloud)
        for (Point* point : cloud->getPoints()) {
            if (!point)
                continue;
            // Built afresh: the map's order is that of the lent ids.
            Point::ObservationMap reordered(point->getObservations().begin(), point->getObservations().end());
            point->getObservations().swap(reordered);
            keypoints.insert(point->getFeaturePoints().begin(), point->getFeaturePoints().end());
        }
    for (FeaturePointFrame* keypoint : keypoints) {
        if (!keypoint)
            continue;
        // A keypoint with a camera pointer takes that camera's restored id; the table serves those
        // without one. An id missing from the table stays as it is.
        const auto found = ownOf.find(keypoint->getCameraId());
        if (keypoint->getCamera())
            keypoint->setCameraId(keypoint->getCamera()->getId());
        else if (found != ownOf.end())
            keypoint->setCameraId(found->second);
    }
}

} // namespace

void Miravel::beginRun()
{
    mRunSettings.reset(new MiravelSettingsOverlay(mSettings));
    mSummary = VeskCore::RunSummary();
    mSummary.task = "Orientation";
    mIntrinsicsRefusals.clear();
    // Both clocks start together, so the first stage also counts the preparation before it.
    mRunStart = mStageStart = secondsNow();
}

// Closes the stage that has just finished: its time runs from the previous call, or from
// beginRun(), until now. It therefore has to be called after the work it names. The returned entry
// takes the counts.
VeskCore::StageSummary& Miravel::addStage(const char* name)
{
    const double now = secondsNow();
    VeskCore::StageSummary& stage = mSummary.addStage(name, now - mStageStart);
    mStageStart = now;
    return stage;
}

// Clears the overlay, then writes time and outcome into the summary. An abort outranks both
// success and failure. The failure text is used only when ok is false, so callers may pass it
// unconditionally, and ok is handed back so that they can return the call directly.
bool Miravel::endRun(bool ok, const std::string& failure)
{
    endRun();
    using T = VeskCore::RunSummary::Termination;
    mSummary.seconds = secondsNow() - mRunStart;
    const std::size_t points = mPointCloud ? mPointCloud->size() : 0;
    // InvalidInput set by the caller before this call is kept; other failures become Failed.
    if (mAbort)
        mSummary.end(T::Aborted, "aborted");
    else if (!ok)
        mSummary.end(mSummary.termination == T::InvalidInput ? T::InvalidInput : T::Failed, failure);
    else {
        std::string refusals;
        for (const std::string& line : mIntrinsicsRefusals)
            refusals += "; " + line;
        mSummary.end(T::Success, std::to_string(getOrientedCameras().size()) + " of " +
                                     std::to_string(mCameras.size()) + " photographs oriented, " +
                                     std::to_string(points) + " points" +
                                     (mGeoreferenceStatus == GeoreferenceStatus::NotRequested
                                          ? std::string()
                                          : std::string("; ") + georeferenceStatusText(mGeoreferenceStatus)) +
                                     refusals);
    }
    return ok;
}

void Miravel::endRun()
{
    // What the stages handed each other lives only as long as the run.
    mRunSettings->clear();
}

bool Miravel::checkpoint() const
{
    if (mAbort)
        return false;
    // A pause holds the calling thread here. The abort flag is read again afterwards because it
    // may have been set while waiting.
    VeskCore::Threads::waitWhile(&mPause, 1000);
    return !mAbort;
}

PointCloud* Miravel::getPointCloud() const { return mPointCloud.get(); }

std::vector<Camera*> Miravel::getOrientedCameras() const
{
    std::vector<Camera*> result;
    result.reserve(mCameras.size());
    for (const Pointer0<Camera>& camera : mCameras)
        if (camera->isOriented())
            result.push_back(camera.get());
    return result;
}

int Miravel::automaticMatchViews(int m)
{
    // One view per 50 photographs, rounded half up, plus 3: 120 photographs give 2 + 3 = 5, 125
    // give 3 + 3 = 6, and none give 3.
    return static_cast<int>(std::floor(static_cast<float>(m) / 50.0f + 0.5f)) + 3;
}

const char* Miravel::georeferenceStatusText(GeoreferenceStatus status)
{
    switch (status) {
    case GeoreferenceStatus::NotRequested:
        return "No georeferencing requested";
    case GeoreferenceStatus::ConstrainedAdjustment:
        return "Georeferenced by constrained adjustment";
    case GeoreferenceStatus::ControlPoints:
        return "Georeferenced by control points";
    case GeoreferenceStatus::CameraPositions:
        return "Georeferenced by camera positions";
    case GeoreferenceStatus::Failed:
        return "Georeferencing failed";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

// Logs the listed devices and selects nothing itself.
void Miravel::reportDevices() const
{
    const std::string list = MiravelKeys::text(settings(), "Cuda", "DeviceList", "0 1 2 3");
    std::istringstream in(list);
    std::string token;
    const int count = MobCuda::deviceCount();
    bool any = false;
    while (in >> token) {
        // The whole token must be a number within the device count: "1a", "-1" and an id equal to
        // the count are skipped without a message.
        char* end = nullptr;
        const long id = std::strtol(token.c_str(), &end, 10);
        if (end == token.c_str() || *end != '\0' || id < 0 || id >= count)
            continue;
        Platform::Device::DeviceProperties properties;
        if (Platform::Device::getDeviceProperties(&properties, static_cast<int>(id)) != 0)
            continue;
        if (!any)
            VeskCore::logLine("Selected CUDA Device(s): ");
        any = true;
        VeskCore::logLine("    ", static_cast<const char*>(properties.name));
        VeskCore::logLine("    ClockRate: ", 0, " Khz - ", "Memory: ",
                          static_cast<std::uint64_t>(properties.totalGlobalMem >> 20), " Mb - ", "Cuda Capabilities: ",
                          properties.major, ".", properties.minor);
    }
    if (!any)
        VeskCore::logLine("No Cuda Device selected. Computation will run on CPU.");
}

bool Miravel::runPipeline()
{
    // The run sees the photographs in the order of their contents; the
    // caller's order comes back with the result.
    const CameraList given = mCameras;
    // order[i] is the caller's index of the photograph at place i of the run. With order 2, 0, 1
    // the run's first photograph is the caller's third.
    const std::vector<std::size_t> order = contentOrder(given);
    std::vector<std::int32_t> givenIndex(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        mCameras[i] = given[order[i]];
        givenIndex[i] = static_cast<std::int32_t>(order[i]);
    }
    // Must follow the reordering, since the ids are handed out along mCameras.
    const std::vector<std::int32_t> own = lendIdsInOrder(mCameras);
    bool ok = false;
    // An exception must not leave the caller with lent ids or a reordered list, so both are
    // restored before it is passed on.
    try {
        ok = runPipelineInContentOrder();
    } catch (...) {
        returnIds(mCameras, own, mPointCloud.get());
        mCameras = given;
        throw;
    }
    // own runs parallel to the content order, so the ids go back before the caller's order is
    // restored; swapped, cameras would receive each other's ids.
    returnIds(mCameras, own, mPointCloud.get());
    mCameras = given;
    // The merges name the photographs by their place in the caller's list.
    const auto place = [&](std::int32_t id) {
        // Turns a place in the run into a place in the caller's list. Values outside the list,
        // such as negative ones, pass through unchanged.
        return id >= 0 && std::size_t(id) < givenIndex.size() ? givenIndex[std::size_t(id)] : id;
    };
    for (MergeRecord& merge : mMergeHistory) {
        merge.first = place(merge.first);
        merge.second = place(merge.second);
    }
    return ok;
}

bool Miravel::runPipelineInContentOrder()
{
    beginRun();
    VeskCore::logLine("Starting Ovt Miravel. ");
    reportDevices();
    mSuccess = false;
    mGeoreferenceStatus = GeoreferenceStatus::NotRequested;
    const VeskCore::Settings* s = settings();
    // Converting a negative double to an unsigned integer is undefined, so a negative limit is
    // raised to 0 first.
    PhotoFile::setMaxPixels(static_cast<std::uint64_t>(std::max(0.0, MiravelDefaults::getDouble(s, "MaxPhotoPixels"))));
    if (mProgress)
        mProgress->resetGlobalTicks(MiravelDefaults::getBool(s, "TwoStepsReconstruction") ? 8 : 7, "Ovt Miravel");
    if (mCameras.size() < 2) {
        VeskCore::logLine("Aborting Miravel: Too few images");
        // Marked before endRun(), which would otherwise report Failed.
        mSummary.termination = VeskCore::RunSummary::Termination::InvalidInput;
        return endRun(false, tooFewPhotographs(mCameras.size()));
    }
    VeskCore::logLine("Multimatching phase");
    // Imported matches replace the matching step. They are not exported again, although the Matlab
    // export below is offered in both cases.
    const bool importing = MiravelKeys::flag(s, "Temp", "ImportMatching");
    bool ok = true;
    if (!importing)
        ok = runMultimatchFull();
    if (ok && MiravelKeys::flag(s, "Temp", "ExportMatching") && !importing)
        ok = exportMatching();
    if (ok && MiravelKeys::flag(s, "Temp", "ExportMatchingForMatlab"))
        ok = exportMatchingForMatlab();
    if (ok && importing)
        ok = importMatching();
    // Recorded before the test of ok, so a failed matching also shows its time and counts in the
    // summary.
    addStage("matching").count("photographs", std::int64_t(mCameras.size())).count("view pairs", std::int64_t(mViewMatches.size()));
    if (!ok)
        return endRun(false, "the matching of the photographs failed");
    if (mProgress)
        mProgress->updateGlobal("Extracting Structure and Motion");
    ok = reconstructHierarchically();
    addStage("reconstruction")
        .count("oriented", std::int64_t(getOrientedCameras().size()))
        .count("points", mPointCloud ? std::int64_t(mPointCloud->size()) : 0);
    if (!ok)
        return endRun(false, "no reconstruction could be built from the matches");
    // A failed georeferencing does not fail the run: the cameras are oriented, so it ends
    // successfully with a warning, and the status tells the difference.
    const bool georeferenced = georeference();
    if (mGeoreferenceStatus != GeoreferenceStatus::NotRequested)
        addStage("georeferencing")
            .count("control points", std::int64_t(mPointConstraints.size()))
            .count("camera positions", std::int64_t(mCameraConstraints.size()));
    mSuccess = true;
    if (georeferenced)
        VeskCore::logLine("Ovt Miravel ended successfully. ");
    else
        VeskCore::logLine("Warning: Ovt Miravel oriented the cameras, but the georeferencing failed.");
    return endRun(true, "");
}

// Matches and triangulates with the orientations the cameras already have. Unlike runPipeline(),
// it keeps the caller's order and ids and does no georeferencing.
bool Miravel::runTriangulation(bool adjust)
{
    beginRun();
    mSuccess = false;
    if (mProgress)
        mProgress->resetGlobalTicks(6, "Ovt Miravel");
    if (mCameras.size() < 2) {
        VeskCore::logLine("Aborting Miravel: Too few images");
        mSummary.termination = VeskCore::RunSummary::Termination::InvalidInput;
        return endRun(false, tooFewPhotographs(mCameras.size()));
    }
    const VeskCore::Settings* s = settings();
    const bool importing = MiravelKeys::flag(s, "Temp", "ImportMatching");
    bool ok = true;
    if (!importing)
        ok = runMultimatchKnownPoses();
    if (ok && MiravelKeys::flag(s, "Temp", "ExportMatching") && !importing)
        ok = exportMatching();
    if (ok && importing)
        ok = importMatching();
    addStage("matching").count("photographs", std::int64_t(mCameras.size())).count("view pairs", std::int64_t(mViewMatches.size()));
    if (ok) {
        if (mProgress)
            mProgress->updateGlobal("Triangulating points");
        ok = triangulateTracks(adjust);
        addStage("triangulation").count("points", mPointCloud ? std::int64_t(mPointCloud->size()) : 0);
    }
    mSuccess = ok;
    return endRun(ok, "the triangulation of the known orientations failed");
}

// Skips the matching and reconstructs from the given list, which replaces the one held from an
// earlier run. The cameras stay in the caller's order, and no georeferencing follows.
bool Miravel::runFromMatches(const ViewMatchList& matches)
{
    beginRun();
    mViewMatches = matches;
    mSuccess = false;
    if (mProgress)
        mProgress->resetGlobalTicks(2, "Ovt Miravel");
    if (mCameras.size() < 2) {
        VeskCore::logLine("Aborting Miravel: Too few images");
        mSummary.termination = VeskCore::RunSummary::Termination::InvalidInput;
        return endRun(false, tooFewPhotographs(mCameras.size()));
    }
    if (mProgress)
        mProgress->updateGlobal("Computing Reconstruction");
    const bool ok = reconstructHierarchically();
    addStage("reconstruction")
        .count("oriented", std::int64_t(getOrientedCameras().size()))
        .count("points", mPointCloud ? std::int64_t(mPointCloud->size()) : 0);
    mSuccess = ok;
    return endRun(ok, "no reconstruction could be built from the matches");
}

// --- georeferencing -------------------------------------------------------

bool Miravel::georeference()
{
    // Tries the constrained adjustment, then a transform from control points, then one from camera
    // positions; the first success ends the search and a failure falls through to the next. With
    // fewer than three constraints of either kind nothing was requested, and the result is true.
    const VeskCore::Settings* s = settings();
    bool requested = false;
    if (mPointConstraints.size() >= 3) {
        requested = true;
        if (MiravelDefaults::getBool(s, "ConstrainedBAEnabled") && mPointCloud && constrainedAdjustment()) {
            mGeoreferenceStatus = GeoreferenceStatus::ConstrainedAdjustment;
            return true;
        }
        VeskCore::logLine("Transforming world using Control Points constraints");
        // Each column pairs the given world coordinates, rows 0 to 2, with the reconstructed ones,
        // rows 3 to 5. Skipped constraints leave the tail of the matrix unset, so filled must go
        // along with it.
        Eigen::MatrixXd columns(6, static_cast<Eigen::Index>(mPointConstraints.size()));
        int filled = 0;
        for (const PointConstraint& constraint : mPointConstraints) {
            if (constraint.observations.size() < 2 || std::isnan(constraint.x) || std::isnan(constraint.y) ||
                std::isnan(constraint.z))
                continue;
            std::vector<Eigen::MatrixXd> projections, points;
            for (const PointConstraintObservation& o : constraint.observations) {
                Camera* camera = o.camera.get();
                if (!camera || !camera->isOriented() || !camera->getCalibration())
                    continue;
                // The measured pixel contains lens distortion, while the projection matrix is a
                // plain pinhole model, so the distortion is removed before triangulating.
                double u = o.x, v = o.y;
                const Eigen::MatrixXd K = camera->getK();
                VeskCore::CvUtils::undistortPoint(u, v, K, K.inverse(),
                                                  camera->getCalibration()->getDistortion());
                Eigen::MatrixXd x(2, 1);
                x << u, v;
                points.push_back(x);
                projections.push_back(camera->getProjectionMatrix());
            }
            // One ray does not fix a point in depth; observations in cameras without an
            // orientation have already dropped out, so the count is tested again.
            if (points.size() < 2)
                continue;
            Eigen::MatrixXd X;
            VeskCore::CvUtils::triangulatePoint(projections, points, X, 20);
            if (X.size() < 3 || !X.allFinite())
                continue;
            columns.col(filled) << constraint.x, constraint.y, constraint.z, X(0), X(1), X(2);
            ++filled;
        }
        // Three points that are not on one line are the least that fix rotation, scale and shift.
        // Falling short here still leaves the camera positions to try.
        if (filled < 3) {
            VeskCore::logLine("Not enough valid point constraints");
        } else if (transformWorld(columns, filled)) {
            mGeoreferenceStatus = GeoreferenceStatus::ControlPoints;
            return true;
        }
    }
    if (mCameraConstraints.size() >= 3) {
        requested = true;
        VeskCore::logLine("Transforming world using Camera constraints");
        Eigen::MatrixXd columns(6, static_cast<Eigen::Index>(mCameraConstraints.size()));
        int filled = 0;
        // Camera centres need no triangulation: the reconstructed centre is paired directly with
        // the given position.
        for (const CameraConstraint& constraint : mCameraConstraints) {
            Camera* camera = constraint.camera.get();
            if (!camera || !camera->isOriented() || camera->getCenter().size() < 3)
                continue;
            const Eigen::VectorXd& c = camera->getCenter();
            columns.col(filled) << constraint.x, constraint.y, constraint.z, c(0), c(1), c(2);
            ++filled;
        }
        if (filled < 3) {
            VeskCore::logLine("Not enough valid constraints");
        } else if (transformWorld(columns, filled)) {
            mGeoreferenceStatus = GeoreferenceStatus::CameraPositions;
            return true;
        }
    }
    // Constraints were given but no method succeeded, which is the one case reported as a failure.
    if (requested) {
        mGeoreferenceStatus = GeoreferenceStatus::Failed;
        return false;
    }
    return true;
}

bool Miravel::constrainedAdjustment()
{
    const VeskCore::Settings* s = settings();
    ConstrainedBa::CameraVector oriented;
    for (const Pointer0<Camera>& camera : mCameras)
        if (camera->isOriented())
            oriented.push_back(camera);
    // The inner block destroys the adjustment object before the view matches are cleaned up below.
    bool ok = false;
    {
        ConstrainedBa adjustment(oriented, &mPointCloud->getPoints(), mPointConstraints, mProgress);
        adjustment.setIterations(MiravelDefaults::getInt(s, "ConstrainedBAMinBAIterations"),
                                 MiravelDefaults::getInt(s, "ConstrainedBAMaxBAIterations"),
                                 MiravelDefaults::getInt(s, "ConstrainedBAGlobalBAIterations"));
        adjustment.setAdjustInternals(MiravelDefaults::getBool(s, "ConstrainedBAAdjustInternals"));
        adjustment.setAdjustRadialDistortion(MiravelDefaults::getBool(s, "ConstrainedBAAdjustRDist"));
        adjustment.setAdjustTangentialDistortion(MiravelDefaults::getBool(s, "ConstrainedBAAdjustTangential"));
        adjustment.setReprojectionThreshold(MiravelDefaults::getDouble(s, "ReprojectionThreshold"));
        adjustment.setMaxTiePoints(MiravelDefaults::getInt(s, "ConstrainedBAMaxTiePoints"));
        adjustment.run();
        ok = adjustment.isSuccessful();
    }
    // Points the adjustment deleted leave the view matches' lists.
    const std::set<Point*> kept(mPointCloud->getPoints().begin(), mPointCloud->getPoints().end());
    for (const Pointer0<ViewMatch>& v : mViewMatches)
        v->getPoints().remove_if([&kept](Point* p) { return kept.count(p) == 0; });
    if (ok)
        mPointCloud->computeBoundingBox(Eigen::MatrixXd::Identity(3, 3), 1, 0.05f);
    return ok;
}

bool Miravel::transformWorld(Eigen::MatrixXd correspondences, int columns)
{
    // The matrix was passed by value, so cutting it to the filled columns leaves the caller's copy
    // alone; the kept columns hold their values.
    correspondences.conservativeResize(6, columns);
    VeskCore::Absolute absolute(true);
    if (!absolute.compute(correspondences)) {
        VeskCore::logLine("Warning: the world transform could not be estimated.");
        return false;
    }
    const Eigen::Matrix4d T = absolute.getMatrix();
    // Points move as X' = T X, so cameras must become P T^-1 for P X to stay the same: images of
    // the points do not change.
    const Eigen::Matrix4d Tinv = T.inverse();
    // A singular T has no finite inverse. Testing here, before the first camera is changed, keeps
    // a failed transform from moving part of the scene.
    if (!T.allFinite() || !Tinv.allFinite())
        return false;
    for (const Pointer0<Camera>& camera : mCameras) {
        if (!camera->isOriented())
            continue;
        Eigen::MatrixXd P = camera->getProjectionMatrix() * Tinv;
        // A scale in T changes the length of the third row's first three entries: with a scale of
        // 2 a unit row shrinks to 0.5. Dividing by the length makes it 1 again, and the projection
        // stays the same because P is homogeneous. The negated test below also skips a length that
        // is not a number.
        const double n = P.block<1, 3>(2, 0).norm();
        if (!(n > 0.0))
            continue;
        P /= n;
        camera->setPose(P);
    }
    if (mPointCloud) {
        // The same T moves the points by its linear part and shift, which keeps them consistent
        // with the cameras changed above. The bounding box is then computed anew, as the old one
        // belongs to the former frame.
        const Eigen::Matrix3d A = T.topLeftCorner<3, 3>();
        const Eigen::Vector3d b = T.block<3, 1>(0, 3);
        for (Point* point : mPointCloud->getPoints()) {
            const Eigen::MatrixXd& p = point->getPosition();
            if (p.size() < 3)
                continue;
            const Eigen::Vector3d q = A * Eigen::Vector3d(p(0), p(1), p(2)) + b;
            point->setPosition(q(0), q(1), q(2));
        }
        mPointCloud->computeBoundingBox(Eigen::MatrixXd::Identity(3, 3), 1, 0.05f);
    }
    return true;
}

} // namespace DozuViD

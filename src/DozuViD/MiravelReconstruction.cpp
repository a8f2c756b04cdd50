// The reconstruction stage of the engine: pruning of the view matches, the
// optional intrinsics pre-run, global and incremental orientation, the
// finalisation of the largest cluster and the colouring of its points.
#include "DozuViD/Miravel.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <Eigen/Dense>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Clusterization/Linkage.h"
#include "DozuViD/Clusterization/ViewCluster.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/GlobalPipeline/GlobalReconstruction.h"
#include "DozuViD/MiravelDefaults.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "DozuViD/ViewMatch.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/Settings.h"
#include "VeskCore/Threads/Threads.h"

namespace DozuViD {

using VeskCore::Pointer0;

namespace {

using CalibrationHandle = Pointer0<CameraCalibration>;

struct CalibrationFlags {
    bool usePrecalibration;
    bool adjustInternal;
    bool autocalibrated;
};

void deleteClusters(std::list<ViewCluster*>& clusters)
{
    for (ViewCluster* cluster : clusters)
        delete cluster;
    clusters.clear();
}

Eigen::VectorXd distortionOf(const Camera& camera)
{
    return camera.getCalibration() ? camera.getCalibration()->getDistortion() : Eigen::VectorXd::Zero(5);
}

// Drops the view matches that got no distance; false when the run is
// aborted.
bool pruneViewMatches(Miravel& engine)
{
    Miravel::ViewMatchList& viewMatches = engine.getViewMatches();
    const double unset = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i < viewMatches.size();) {
        viewMatches[i]->updateDistance();
        if (viewMatches[i]->getDistance() == unset)
            viewMatches.erase(viewMatches.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
        if (!engine.checkpoint())
            return false;
    }
    return true;
}

// Connects every two cameras that see one track.
void connectCameras(const std::vector<Point*>& points)
{
    for (Point* point : points) {
        const Point::ObservationMap& observations = point->getObservations();
        for (auto a = observations.begin(); a != observations.end(); ++a)
            for (auto b = std::next(a); b != observations.end(); ++b)
                if (a->first != b->first) {
                    a->first->addConnectedCamera(b->first);
                    b->first->addConnectedCamera(a->first);
                }
    }
}

// Sets what follows for the run from the calibrations the reconstruction
// may refine; true when a pre-run is to estimate the intrinsics of the
// precalibrated ones.
bool surveyCalibrations(const Miravel::CameraList& cameras, VeskCore::Settings* s)
{
    bool anyAdjustable = false, anyPrecalibrated = false, anyAutocalibrated = false;
    for (const Pointer0<Camera>& camera : cameras) {
        const CalibrationHandle c = camera->getCalibration();
        if (!c || !c->getAdjustInternalParameters())
            continue;
        anyAdjustable = true;
        anyPrecalibrated = anyPrecalibrated || c->getUsePrecalibration();
        anyAutocalibrated = anyAutocalibrated || c->isAutocalibrated();
    }
    if (anyAutocalibrated)
        s->setValue("Miravel", "NCamerasToAdjustFocalLength",
                    std::min(MiravelDefaults::getInt(s, "NCamerasToAdjustFocalLength"), 3));
    const bool twoStep = MiravelDefaults::getBool(s, "TwoStepsReconstruction") && anyPrecalibrated;
    if (MiravelDefaults::getBool(s, "AdjustInternalParametersOnFinalBa") && !anyAdjustable)
        s->setValue("Miravel", "AdjustInternalParametersOnFinalBa", false);
    return twoStep;
}

// Every track's observations in the calibrated cameras distorted with the
// camera's calibration (in parallel), or undistorted.
void convertObservations(const std::vector<Point*>& points, const Miravel::CameraList& cameras, bool distort)
{
    const std::int64_t count = static_cast<std::int64_t>(points.size());
#pragma omp parallel for schedule(static, 1024) if (distort)
    for (std::int64_t i = 0; i < count; ++i) {
        Point* point = points[static_cast<std::size_t>(i)];
        for (const Pointer0<Camera>& camera : cameras) {
            Eigen::MatrixXd x;
            if (!point->getObservation(camera.get(), x) || !camera->getCalibration())
                continue;
            const CalibrationHandle c = camera->getCalibration();
            if (distort)
                VeskCore::CvUtils::distortPoints(x, camera->getK(), c->getKInverse(), c->getDistortion());
            else
                VeskCore::CvUtils::undistortPoints(x, camera->getK(), c->getKInverse(), c->getDistortion());
            point->addObservation(camera.get(), x);
        }
    }
}

// Each precalibrated shared calibration takes the refined copy of the
// cluster that scores best for it (reconstructed tracks per camera, summed
// over the cluster's cameras of that calibration).
void keepBestCalibrations(const std::list<ViewCluster*>& clusters, const VeskCore::Settings* s)
{
    std::map<CameraCalibration*, std::uint64_t> best;
    for (ViewCluster* cluster : clusters) {
        std::uint64_t reconstructed = 0;
        for (Point* point : cluster->getPoints())
            if (point->hasClusterPosition(cluster))
                ++reconstructed;
        const std::uint64_t score = cluster->getCameras().empty() ? 0 : reconstructed / cluster->getCameras().size();
        std::map<CameraCalibration*, std::pair<std::uint64_t, CalibrationHandle>> table;
        std::vector<CalibrationHandle> order;
        for (const Pointer0<Camera>& camera : cluster->getCameras()) {
            const CalibrationHandle local = camera->getCalibration();
            const CalibrationHandle shared = cluster->getSharedCalibration(local);
            if (!shared)
                continue;
            auto it = table.find(shared.get());
            if (it == table.end()) {
                it = table.emplace(shared.get(), std::make_pair(std::uint64_t(0), local)).first;
                order.push_back(shared);
            }
            it->second.first += score;
        }
        for (const CalibrationHandle& shared : order) {
            const std::uint64_t sc = table[shared.get()].first;
            const CalibrationHandle& local = table[shared.get()].second;
            if (shared->getUsePrecalibration()) {
                auto b = best.find(shared.get());
                if (b == best.end() || b->second < sc) {
                    best[shared.get()] = sc;
                    *shared = *local;
                }
            }
            if (MiravelDefaults::getBool(s, "VerboseOutput") && sc > 0) {
                const Eigen::MatrixXd& K = local->getK();
                const Eigen::VectorXd& d = local->getDistortion();
                VeskCore::logLine("N.Points: ", sc);
                VeskCore::logLine("Focal Length: ", K(0, 0), " ", K(1, 1));
                VeskCore::logLine("Principal Point: ", K(0, 2), " ", K(1, 2));
                VeskCore::logLine("Radial Distortion: ", d(0), " ", d(1), " ", d(4), " ", d(2), " ", d(3));
            }
        }
    }
}

// The cameras of a metric pre-run cluster, posed by it.
using Seed = std::vector<Pointer0<Camera>>;

// Whether a cluster is metric with three cameras or more (what seeds the
// main run).
bool anyMetricSeed(const std::list<ViewCluster*>& clusters)
{
    return std::any_of(clusters.begin(), clusters.end(),
                       [](const ViewCluster* c) { return c->isEuclidean() && c->size() >= 3; });
}

// The estimated (self-calibrated) calibrations are taken as known, the
// start of metric merges, while it lives.
class EstimatesTakenAsKnown {
public:
    explicit EstimatesTakenAsKnown(const std::vector<CalibrationHandle>& calibrations) : mCalibrations(calibrations)
    {
        for (const CalibrationHandle& c : mCalibrations)
            c->setAutocalibrated(false);
    }
    ~EstimatesTakenAsKnown()
    {
        for (const CalibrationHandle& c : mCalibrations)
            c->setAutocalibrated(true);
    }
    EstimatesTakenAsKnown(const EstimatesTakenAsKnown&) = delete;
    EstimatesTakenAsKnown& operator=(const EstimatesTakenAsKnown&) = delete;

private:
    std::vector<CalibrationHandle> mCalibrations;
};

// Every camera takes its shared calibration back from the clusters' copies;
// the adjustable self-calibrated ones among them, each once.
std::vector<CalibrationHandle> takeSharedCalibrationsBack(const std::list<ViewCluster*>& clusters)
{
    std::vector<CalibrationHandle> estimated;
    for (ViewCluster* cluster : clusters)
        for (const Pointer0<Camera>& camera : cluster->getCameras()) {
            const CalibrationHandle shared = cluster->getSharedCalibration(camera->getCalibration());
            if (shared)
                camera->setCalibration(shared);
            const CalibrationHandle c = camera->getCalibration();
            if (c && c->getAdjustInternalParameters() && c->isAutocalibrated() &&
                std::find(estimated.begin(), estimated.end(), c) == estimated.end())
                estimated.push_back(c);
        }
    return estimated;
}

// The pre-run for the intrinsics: the tracks are reconstructed on distorted
// observations, the precalibrated calibrations keep the best refined
// values, every clustered camera takes its shared calibration back, and the
// observations are undistorted with the new values for the main run, which
// starts from the pre-run's metric clusters of three cameras or more
// (seeds, their poses kept by the cameras). False when the run is aborted.
bool estimateIntrinsics(Miravel& engine, const Miravel::CameraList& cameras, const std::vector<Point*>& points,
                        std::vector<Seed>& seeds, std::vector<Linkage::MergeStep>& merges)
{
    VeskCore::Settings* s = engine.settings();
    VeskCore::ProgressBar* progress = engine.progress();
    convertObservations(points, cameras, true);
    s->setValue("Miravel", "AdjustablePreReconstructionStep", true);
    std::unique_ptr<Linkage> linkage(new Linkage(engine.abortFlag(), engine.getViewMatches(), cameras, {}, s));
    std::list<ViewCluster*> clusters = linkage->run(progress);
    if (!engine.isAborted() && !anyMetricSeed(clusters)) {
        // No pair's self-calibration held (a ring of views aimed at one
        // point, say, leaves every pair near-degenerate): the estimated
        // intrinsics start a run of metric merges that refines them as it
        // grows, instead of the main run holding the estimate.
        const std::vector<CalibrationHandle> estimated = takeSharedCalibrationsBack(clusters);
        if (!estimated.empty()) {
            VeskCore::logLine("The self-calibration upgraded no cluster of three views or more: the pre-run starts "
                              "again from the estimated intrinsics and refines them as it grows.");
            for (Point* point : points)
                point->clearClusterPositions();
            linkage.reset();
            deleteClusters(clusters);
            const EstimatesTakenAsKnown known(estimated);
            linkage.reset(new Linkage(engine.abortFlag(), engine.getViewMatches(), cameras, {}, s));
            clusters = linkage->run(progress);
        }
    }
    if (progress)
        progress->updateGlobal("Hierarchical Clustering");
    for (ViewCluster* cluster : clusters)
        if (cluster->getCameras().size() > 1)
            cluster->finalAdjust(true);
    keepBestCalibrations(clusters, s);
    takeSharedCalibrationsBack(clusters);
    for (ViewCluster* cluster : clusters)
        if (cluster->isEuclidean() && cluster->size() >= 3)
            seeds.emplace_back(cluster->getCameras().begin(), cluster->getCameras().end());
    for (Point* point : points)
        point->clearClusterPositions();
    merges = linkage->getMergeHistory();
    linkage.reset();
    deleteClusters(clusters);
    VeskCore::logLine("--- Starting second run with known parameters ---");
    convertObservations(points, cameras, false);
    return !engine.isAborted();
}

// The reconstruction works without the calibration flags; the project's
// calibrations get the user's choices back with restore.
class ClearedCalibrationFlags {
public:
    explicit ClearedCalibrationFlags(const Miravel::CameraList& cameras)
    {
        for (const Pointer0<Camera>& camera : cameras) {
            const CalibrationHandle c = camera->getCalibration();
            if (!c)
                continue;
            mSaved.emplace(c.get(), std::make_pair(c, CalibrationFlags{c->getUsePrecalibration(),
                                                                       c->getAdjustInternalParameters(),
                                                                       c->isAutocalibrated()}));
            c->setUsePrecalibration(false);
            c->setAdjustInternalParameters(false);
            c->setAutocalibrated(false);
        }
    }
    void restore() const
    {
        for (const auto& entry : mSaved) {
            CameraCalibration* c = entry.second.first.get();
            c->setUsePrecalibration(entry.second.second.usePrecalibration);
            c->setAdjustInternalParameters(entry.second.second.adjustInternal);
            c->setAutocalibrated(entry.second.second.autocalibrated);
        }
    }

private:
    std::map<CameraCalibration*, std::pair<CalibrationHandle, CalibrationFlags>> mSaved;
};

// Whether the main run is to start from the pre-run's seeds: one seed of
// every camera, or seeds that all reached the size at which the pre-run
// fixes the intrinsics. A pre-run that stopped with smaller pieces (views
// it could not join) leaves the main run to start afresh, which may join
// them on another path.
bool seedsComplete(const std::vector<Seed>& seeds, std::size_t cameras, const VeskCore::Settings* s)
{
    if (seeds.size() == 1 && seeds.front().size() == cameras)
        return true;
    const std::size_t full = static_cast<std::size_t>(std::max(MiravelDefaults::getInt(s, "NCamerasToFixIntrinsics"), 2));
    return !seeds.empty() &&
           std::all_of(seeds.begin(), seeds.end(), [full](const Seed& seed) { return seed.size() >= full; });
}

// The pre-run's seeds as metric clusters (their poses adjusted with the
// intrinsics fixed; a seed whose adjustment fails is left out), then one
// cluster per other camera; a cluster is numbered by its first camera's
// place in the list. Empty when the seeds do not do (seedsComplete) or none
// holds.
std::list<ViewCluster*> seededClusters(Miravel& engine, const Miravel::CameraList& cameras,
                                       const std::vector<Seed>& seeds)
{
    const VeskCore::Settings* s = engine.settings();
    if (!seedsComplete(seeds, cameras.size(), s))
        return {};
    std::map<const Camera*, std::int32_t> place;
    for (std::size_t i = 0; i < cameras.size(); ++i)
        place.emplace(cameras[i].get(), static_cast<std::int32_t>(i));
    std::list<ViewCluster*> clusters;
    std::set<const Camera*> seeded;
    for (const Seed& seed : seeds) {
        std::int32_t id = std::numeric_limits<std::int32_t>::max();
        for (const Pointer0<Camera>& camera : seed)
            id = std::min(id, place.count(camera.get()) ? place[camera.get()] : id);
        std::unique_ptr<ViewCluster> cluster(new ViewCluster(engine.getViewMatches(), seed, id, s));
        std::int32_t iterations[4] = {0, 0, 0, 0};
        if (!cluster->adjustFromPoses(iterations, 3)) {
            VeskCore::logLine("A pre-run cluster of ", static_cast<std::uint64_t>(seed.size()),
                              " cameras did not adjust: its cameras start on their own.");
            continue;
        }
        if (engine.isAborted())
            break;
        for (const Pointer0<Camera>& camera : seed)
            seeded.insert(camera.get());
        clusters.push_back(cluster.release());
    }
    if (clusters.empty())
        return clusters;
    VeskCore::logLine("The run starts from ", static_cast<std::uint64_t>(clusters.size()),
                      " oriented clusters of the pre-run.");
    for (std::size_t i = 0; i < cameras.size(); ++i)
        if (!seeded.count(cameras[i].get()))
            clusters.push_back(
                new ViewCluster(engine.getViewMatches(), cameras[i], static_cast<std::int32_t>(i), s));
    clusters.sort([](const ViewCluster* a, const ViewCluster* b) { return a->getId() < b->getId(); });
    return clusters;
}

// The global orientation when it is on and there are enough cameras, then
// the incremental one (linkage) when the global one gave nothing, or when
// asked to follow a global one that left more than one cluster. Clusters
// seeded by the pre-run replace the global orientation and start the
// incremental one.
std::list<ViewCluster*> orientViews(Miravel& engine, const Miravel::CameraList& cameras,
                                    std::list<ViewCluster*> clusters, std::unique_ptr<Linkage>& linkage)
{
    VeskCore::Settings* s = engine.settings();
    if (!clusters.empty()) {
        if (clusters.size() == 1)
            return clusters;
        linkage.reset(new Linkage(engine.abortFlag(), engine.getViewMatches(), cameras, clusters, s));
        return linkage->run(engine.progress());
    }
    const int globalMinimum = MiravelDefaults::getInt(s, "GlobalReconstructionMinCameras");
    if (MiravelDefaults::getBool(s, "GlobalReconstruction") && static_cast<int>(cameras.size()) < globalMinimum)
        VeskCore::logLine("Global orientation asked for, but it needs at least ", globalMinimum, " cameras and there are ",
                          cameras.size(), ": running the incremental orientation.");
    if (MiravelDefaults::getBool(s, "GlobalReconstruction") && static_cast<int>(cameras.size()) >= globalMinimum) {
        std::unique_ptr<GlobalReconstruction> global(
            new GlobalReconstruction(engine.getViewMatches(), cameras, s, &engine, engine.abortFlag()));
        const GlobalReconstruction::ClusterList result = global->reconstruct(engine.progress());
        clusters.assign(result.begin(), result.end());
    }
    const bool incremental =
        clusters.empty() || (MiravelDefaults::getBool(s, "IncrementalAfterGlobalReconstruction") && clusters.size() != 1);
    if (incremental) {
        linkage.reset(new Linkage(engine.abortFlag(), engine.getViewMatches(), cameras, clusters, s));
        clusters = linkage->run(engine.progress());
    }
    return clusters;
}

// Whether the global orientation is to refine the intrinsics in place of the
// pre-run: every camera's calibration is an estimate to refine, and the
// pre-run would reconstruct every camera (it stops growing its clusters at
// NCamerasToFixIntrinsics, and beyond that size its pieces cost less than
// one adjustment of the whole scene with the intrinsics free).
bool refinesIntrinsicsGlobally(const Miravel::CameraList& cameras, const VeskCore::Settings* s)
{
    if (static_cast<int>(cameras.size()) > MiravelDefaults::getInt(s, "NCamerasToFixIntrinsics"))
        return false;
    return std::all_of(cameras.begin(), cameras.end(), [](const Pointer0<Camera>& camera) {
        const CalibrationHandle c = camera->getCalibration();
        return c && c->getAdjustInternalParameters() && c->getUsePrecalibration();
    });
}

// The calibrations' values as the import made them, put back (with the
// observations undistorted by them again) when the global route hands the
// run to the pre-run.
class CalibrationSnapshot {
public:
    explicit CalibrationSnapshot(const Miravel::CameraList& cameras)
    {
        for (const Pointer0<Camera>& camera : cameras) {
            const CalibrationHandle c = camera->getCalibration();
            if (c && !mSaved.count(c.get()))
                mSaved.emplace(c.get(), std::make_pair(c, *c));
        }
    }
    void restore(const std::vector<Point*>& points, const Miravel::CameraList& cameras) const
    {
        convertObservations(points, cameras, true);
        for (const auto& entry : mSaved)
            *entry.second.first = entry.second.second;
        convertObservations(points, cameras, false);
    }

private:
    std::map<CameraCalibration*, std::pair<CalibrationHandle, CameraCalibration>> mSaved;
};

// The global orientation from the initial intrinsics, which its own
// adjustments then refine in place of the pre-run: rough poses from the
// first adjustment with the intrinsics held (GlobalReconstruction), then one
// adjustment with focal length, principal point and the distortion the
// calibrations free (on the raw observations, as the pre-run's last
// adjustment), which ends by triangulating every track again with the
// refined values and filtering them; the final adjustment follows in
// finishCluster. The cluster of every camera; empty, with a log line saying
// why, when the data leave it without a result or with cameras left out
// (refined tells whether the intrinsics had changed by then).
std::list<ViewCluster*> orientGloballyFromEstimate(Miravel& engine, const Miravel::CameraList& cameras,
                                                   const std::vector<Point*>& points, bool& refined)
{
    VeskCore::Settings* s = engine.settings();
    refined = false;
    // The views a global orientation leaves out go to the pre-run untouched.
    const bool incrementalAfter = MiravelDefaults::getBool(s, "IncrementalAfterGlobalReconstruction");
    s->setValue("Miravel", "IncrementalAfterGlobalReconstruction", false);
    GlobalReconstruction global(engine.getViewMatches(), cameras, s, &engine, engine.abortFlag());
    global.setAdjustmentPasses(1);
    const GlobalReconstruction::ClusterList result = global.reconstruct(engine.progress());
    s->setValue("Miravel", "IncrementalAfterGlobalReconstruction", incrementalAfter);
    std::list<ViewCluster*> clusters(result.begin(), result.end());
    const std::size_t n = cameras.size();
    auto fallBack = [&clusters, n](const char* why, std::size_t oriented) {
        VeskCore::logLine("The global orientation from the estimated intrinsics ", why, " (", oriented, " of ", n,
                          " cameras oriented): the pre-run estimates them.");
        deleteClusters(clusters);
        return std::list<ViewCluster*>();
    };
    if (engine.isAborted())
        return clusters;
    if (clusters.empty())
        return fallBack("gave no result", 0);
    if (clusters.size() != 1 || clusters.front()->size() != n)
        return fallBack("left cameras out", clusters.front()->size());

    ViewCluster& cluster = *clusters.front();
    const int minIterations = MiravelDefaults::getInt(s, "MinBAIterations");
    const int maxIterations = MiravelDefaults::getInt(s, "MaxBAIterations");
    const double r = MiravelDefaults::getDouble(s, "ReprojectionThreshold");
    const double q = MiravelDefaults::getDouble(s, "ReprojectionThresholdBeforeRatio");
    ViewCluster::ClusterAdjustmentOptions options;
    options.intermediate = true;
    options.threshold = r * r;
    options.preThreshold = q * q * r * r;
    options.adjustFocal = options.adjustPrincipalPoint = true;
    options.adjustRadial = options.adjustK3 = cluster.allAdjustRadialDistortion();
    options.adjustTangential = options.adjustRadial && cluster.allAdjustTangentialDistortion();
    options.minIterations = minIterations;
    options.maxIterations = 2 * maxIterations;
    options.restrictToAdjustedViews = options.recordAllPositions = true;
    refined = true;
    convertObservations(points, cameras, true);
    std::int32_t iterations = 0;
    const bool adjusted = cluster.bundleAdjustCluster(options, iterations);
    convertObservations(points, cameras, false);
    if (engine.isAborted())
        return clusters;
    if (!adjusted || cluster.size() != n)
        return fallBack("did not adjust the intrinsics", adjusted ? cluster.size() : 0);
    VeskCore::logLine("The global orientation refined the intrinsics from their estimate: no pre-run.");
    // The step the pre-run would have ticked.
    if (engine.progress())
        engine.progress()->updateGlobal("Hierarchical Clustering");
    return clusters;
}

// The cluster with the most cameras (the first of them) and its camera
// count; null (size 0) when every cluster is empty.
ViewCluster* largestCluster(const std::list<ViewCluster*>& clusters, std::int32_t& size)
{
    ViewCluster* chosen = nullptr;
    size = 0;
    for (ViewCluster* cluster : clusters)
        if (static_cast<std::int32_t>(cluster->getCameras().size()) > size) {
            size = static_cast<std::int32_t>(cluster->getCameras().size());
            chosen = cluster;
        }
    return chosen;
}

// Nothing reconstructed (single views only): the clusters' tracks lose
// their keypoints and cameras, the cameras their connections.
void detachSingleViewTracks(const std::list<ViewCluster*>& clusters)
{
    for (ViewCluster* cluster : clusters) {
        for (Point* point : cluster->getPoints()) {
            point->deleteFeaturePoints();
            for (const Pointer0<Camera>& camera : cluster->getCameras()) {
                point->removeCamera(camera.get());
                camera->removePoint(point);
            }
        }
        for (const Pointer0<Camera>& camera : cluster->getCameras())
            camera->clearConnectedCameras();
    }
}

// A camera whose centre the final adjustment places only to within more
// than this fraction of the span of the cameras' centres, at this many
// standard deviations (after a similarity alignment), is left out. The
// centre's error exceeds twice the root of its covariance's trace with a
// chance of 0.7 % when the covariance is round, at most 5 % whatever its
// shape.
constexpr double kPlacementSpanFraction = 0.01;
constexpr double kPlacementDeviations = 2.0;

// The cameras of the cluster that its final adjustment cannot place within
// kPlacementSpanFraction of the cameras' span leave it, each with a line
// that names it; their poses no longer count as oriented. When fewer than
// two cameras would remain all stay, and the lines say so.
std::vector<std::string> leaveOutUnplacedCameras(ViewCluster& chosen)
{
    std::vector<std::string> lines;
    const std::map<const Camera*, double>& deviations = chosen.getCentreDeviations();
    std::vector<Eigen::Vector3d> centres;
    for (const Pointer0<Camera>& camera : chosen.getCameras()) {
        const Eigen::VectorXd& c = camera->getCenter();
        if (c.size() >= 3)
            centres.emplace_back(c(0), c(1), c(2));
    }
    double span = 0.0;
    for (const Eigen::Vector3d& a : centres)
        for (const Eigen::Vector3d& b : centres)
            span = std::max(span, (a - b).norm());
    if (!(span > 0.0))
        return lines;
    std::vector<Pointer0<Camera>> unplaced;
    std::vector<double> shares;
    for (const Pointer0<Camera>& camera : chosen.getCameras()) {
        const auto it = deviations.find(camera.get());
        const double share = it == deviations.end() ? 0.0 : kPlacementDeviations * it->second / span;
        if (it != deviations.end())
            VeskCore::logLine("Centre deviation of ", camera->getName(), ": ", 100.0 * it->second / span,
                              " % of the cameras' span");
        if (share > kPlacementSpanFraction) {
            unplaced.push_back(camera);
            shares.push_back(share);
        }
    }
    if (unplaced.empty())
        return lines;
    const bool keep = chosen.getCameras().size() < unplaced.size() + 2;
    for (std::size_t i = 0; i < unplaced.size(); ++i) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "%.0f standard deviations of its centre are %.2f %% of the cameras' span, more than %.0f %%",
                      kPlacementDeviations, 100.0 * shares[i], 100.0 * kPlacementSpanFraction);
        lines.push_back(unplaced[i]->getName() + (keep ? " kept though " : " left out: ") + text);
        VeskCore::logLine(lines.back());
    }
    if (keep)
        return lines;
    for (const Pointer0<Camera>& camera : unplaced) {
        chosen.getCameras().remove(camera);
        camera->clearPoints();
        camera->clearConnectedCameras();
    }
    return lines;
}

// The photograph's best match count with the cameras of oriented and the
// camera it has it with (null when it has no view match with one).
std::pair<std::int32_t, const Camera*> bestMatch(const Camera* camera,
                                                 const std::unordered_set<const Camera*>& oriented,
                                                 const Miravel::ViewMatchList& viewMatches)
{
    std::pair<std::int32_t, const Camera*> best(0, nullptr);
    for (const Pointer0<ViewMatch>& v : viewMatches) {
        const Camera* other = v->firstCamera() == camera    ? v->secondCamera()
                              : v->secondCamera() == camera ? v->firstCamera()
                                                            : nullptr;
        if (other && oriented.count(other) && (!best.second || v->getMatchCount() > best.first))
            best = {v->getMatchCount(), other};
    }
    return best;
}

// For the photographs that never joined the chosen cluster (not among
// joined), lines that name them with the reason: one line per other cluster
// of several cameras, which could not be joined, and one per single
// photograph with its best match count with the cluster's photographs.
std::vector<std::string> unjoinedCameras(const Miravel::CameraList& cameras, const std::list<ViewCluster*>& clusters,
                                         const ViewCluster& chosen, const std::unordered_set<const Camera*>& joined,
                                         const Miravel::ViewMatchList& viewMatches)
{
    std::unordered_set<const Camera*> oriented;
    for (const Pointer0<Camera>& camera : chosen.getCameras())
        oriented.insert(camera.get());
    std::unordered_map<const Camera*, const ViewCluster*> clusterOf;
    for (const ViewCluster* cluster : clusters)
        for (const Pointer0<Camera>& camera : cluster->getCameras())
            clusterOf[camera.get()] = cluster;
    std::vector<std::string> lines;
    std::unordered_set<const ViewCluster*> named;
    for (const Pointer0<Camera>& camera : cameras) {
        if (joined.count(camera.get()))
            continue;
        const auto found = clusterOf.find(camera.get());
        const ViewCluster* cluster = found == clusterOf.end() ? nullptr : found->second;
        if (cluster && cluster->getCameras().size() > 1) {
            if (!named.insert(cluster).second)
                continue;
            std::vector<std::string> members;
            for (const Pointer0<Camera>& other : cameras) {
                const auto it = clusterOf.find(other.get());
                if (it != clusterOf.end() && it->second == cluster)
                    members.push_back(other->getName());
            }
            // By name, as the user looks for them.
            std::sort(members.begin(), members.end());
            std::string names;
            for (const std::string& member : members)
                names += (names.empty() ? "" : ", ") + member;
            lines.push_back(names + " not oriented: a separate group of " +
                            std::to_string(cluster->getCameras().size()) +
                            " photographs that could not be joined to the oriented ones");
        } else {
            const std::pair<std::int32_t, const Camera*> best = bestMatch(camera.get(), oriented, viewMatches);
            lines.push_back(camera->getName() + " not oriented: " +
                            (best.second ? "its matches to the oriented photographs did not place it (at most " +
                                               std::to_string(best.first) + ", with " + best.second->getName() + ")"
                                         : std::string("too few matches to the oriented photographs (no pair with "
                                                       "one kept)")));
        }
        VeskCore::logLine(lines.back());
    }
    return lines;
}

// The final adjustment when the settings ask for it, the cameras it cannot
// place left out (leaveOutUnplacedCameras: its lines), then the clean-up of
// the cluster's tracks by length and reprojection error.
std::vector<std::string> finishCluster(ViewCluster& chosen, const VeskCore::Settings* s)
{
    std::vector<std::string> lines;
    const bool finalAdjustment = (MiravelDefaults::getBool(s, "LocalBa") && MiravelDefaults::getBool(s, "FinalBa")) ||
                                 MiravelDefaults::getBool(s, "GlobalReconstruction");
    if (finalAdjustment) {
        VeskCore::logLine("Performing Final BA Step on Cluster");
        if (chosen.finalAdjust(false))
            lines = leaveOutUnplacedCameras(chosen);
    }
    const int m = MiravelDefaults::getInt(s, "FinalMinimumTrackLength");
    const double e = MiravelDefaults::getDouble(s, "FinalMaxReprojectionError");
    chosen.filterPoints(m, e * e);
    return lines;
}

// Every camera loses its connections; the cameras of the other clusters
// also their points.
void releaseCameras(const std::list<ViewCluster*>& clusters, const ViewCluster* chosen)
{
    for (ViewCluster* cluster : clusters)
        for (const Pointer0<Camera>& camera : cluster->getCameras()) {
            if (cluster != chosen)
                camera->clearPoints();
            camera->clearConnectedCameras();
        }
}

// The candidates of the cloud: the long and short tracks merged by index,
// the long-track entry first.
std::vector<Point*> candidateTracks(ViewCluster& chosen)
{
    std::vector<Point*> candidates;
    candidates.reserve(chosen.getPoints().size() + chosen.getShortTrackPoints().size());
    std::vector<Point*> a = chosen.getPoints(), b = chosen.getShortTrackPoints();
    auto byIndex = [](const Point* x, const Point* y) { return x->getIndex() < y->getIndex(); };
    std::stable_sort(a.begin(), a.end(), byIndex);
    std::stable_sort(b.begin(), b.end(), byIndex);
    std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(candidates), byIndex);
    candidates.erase(std::unique(candidates.begin(), candidates.end(),
                                 [](const Point* x, const Point* y) { return x->getIndex() == y->getIndex(); }),
                     candidates.end());
    return candidates;
}

// The cluster's cameras list afresh (their masks undistorted) the candidates
// with a position in the cluster that they observe; the other cameras leave
// those tracks. The tracks of the cloud, at their cluster positions.
std::vector<Point*> placeTracks(ViewCluster& chosen, const std::vector<Point*>& candidates)
{
    std::set<Camera*> members;
    for (const Pointer0<Camera>& camera : chosen.getCameras()) {
        members.insert(camera.get());
        camera->clearPoints();
        if (camera->hasMask())
            camera->setUndistortedMask(camera->getMask().undistort(camera->getK(), distortionOf(*camera)));
    }
    std::vector<Point*> output;
    for (Point* point : candidates) {
        Eigen::MatrixXd X;
        if (!point->getClusterPosition(&chosen, X) || X.size() < 3 || point->getCameras().empty())
            continue;
        std::vector<Camera*> noted;
        std::vector<std::pair<Camera*, Eigen::Vector2d>> records;
        for (Camera* camera : point->getCameras()) {
            Eigen::Vector2d x;
            if (members.count(camera) && point->getObservation(camera, x))
                records.emplace_back(camera, x);
            else
                noted.push_back(camera);
        }
        // A point left without a camera of the cluster stays out of the
        // cloud (and is deleted with the other failures by the clean-up).
        for (Camera* camera : noted)
            point->removeCamera(camera);
        if (records.empty())
            continue;
        point->setPosition(X(0), X(1), X(2));
        output.push_back(point);
        for (const auto& record : records)
            record.first->addPoint(point, record.second);
    }
    return output;
}

// 13. Clean-up of the view matches: their tracks lose their keypoint links;
// only the cloud's points and the tracks holding (when given) still places
// with a camera survive, the others are deleted; the survivors release their
// cluster data.
void cleanUpViewMatches(const Miravel::ViewMatchList& viewMatches, const PointCloud* pointCloud,
                        ViewCluster* holding)
{
    std::unordered_set<const Point*> cloud;
    if (pointCloud) {
        cloud.reserve(pointCloud->getPoints().size());
        cloud.insert(pointCloud->getPoints().begin(), pointCloud->getPoints().end());
    }
    // Every track of the view matches once. A track and its keypoints belong
    // to no other track, so the tracks are handled side by side.
    std::vector<Point*> tracks;
    {
        std::unordered_set<const Point*> seen;
        for (const Pointer0<ViewMatch>& v : viewMatches)
            for (Point* point : v->getPoints())
                if (seen.insert(point).second)
                    tracks.push_back(point);
    }
    const std::int64_t count = static_cast<std::int64_t>(tracks.size());
    std::vector<char> survives(tracks.size(), 0);
#pragma omp parallel for schedule(dynamic, 256)
    for (std::int64_t i = 0; i < count; ++i) {
        Point* point = tracks[static_cast<std::size_t>(i)];
        for (FeaturePointFrame* k : point->getFeaturePoints())
            k->getConjugates().clear();
        survives[static_cast<std::size_t>(i)] =
            cloud.count(point) != 0 || (holding && point->hasClusterPosition(holding) && !point->getCameras().empty());
    }
    std::unordered_set<const Point*> doomedSet;
    std::vector<Point*> doomed;
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (!survives[i]) {
            doomedSet.insert(tracks[i]);
            doomed.push_back(tracks[i]);
        }
    if (!doomed.empty())
        for (const Pointer0<ViewMatch>& v : viewMatches)
            v->getPoints().remove_if([&doomedSet](const Point* point) { return doomedSet.count(point) != 0; });
    // No camera lists a doomed track: the cluster's cameras list only the
    // cloud's points and the others were emptied.
    std::sort(doomed.begin(), doomed.end());
    for (Point* point : doomed)
        delete point;
#pragma omp parallel for schedule(dynamic, 256)
    for (std::int64_t i = 0; i < count; ++i)
        if (survives[static_cast<std::size_t>(i)])
            tracks[static_cast<std::size_t>(i)]->releaseClusterData();
}

// 15. Shared calibrations back: each camera's refined copy is written into
// the calibration it shares, which the camera takes again.
void restoreSharedCalibrations(const ViewCluster& chosen)
{
    for (const Pointer0<Camera>& camera : chosen.getCameras()) {
        const CalibrationHandle shared = chosen.getSharedCalibration(camera->getCalibration());
        if (shared) {
            *shared = *camera->getCalibration();
            camera->setCalibration(shared);
        }
    }
}

// 16. Calibration statistics: per calibration of the oriented cameras, the
// mean reprojection error of their observations, the cameras and the
// observations.
void recordCalibrationStatistics(const Miravel::CameraList& cameras)
{
    std::map<CameraCalibration*, std::vector<Camera*>> groups;
    std::vector<CameraCalibration*> order;
    for (const Pointer0<Camera>& camera : cameras)
        if (camera->isOriented() && camera->getCalibration()) {
            auto& group = groups[camera->getCalibration().get()];
            if (group.empty())
                order.push_back(camera->getCalibration().get());
            group.push_back(camera.get());
        }
    for (CameraCalibration* calibration : order) {
        double sum = 0.0;
        std::int64_t observations = 0;
        for (Camera* camera : groups[calibration])
            for (const Camera::Observation& record : camera->getPoints()) {
                const Eigen::MatrixXd& p = record.first->getPosition();
                Eigen::Vector2d projected;
                camera->projectPoint(Eigen::Vector3d(p(0), p(1), p(2)), projected, false);
                sum += (projected - record.second).norm();
                ++observations;
            }
        calibration->setStatistics(observations ? sum / static_cast<double>(observations) : 0.0,
                                   static_cast<std::int32_t>(groups[calibration].size()),
                                   static_cast<std::int32_t>(observations));
    }
}

} // namespace

bool Miravel::reconstructHierarchically()
{
    VeskCore::Settings* s = settings();
    if (!checkpoint())
        return false;
    if (mProgress) {
        mProgress->resetTicks(1, "Geometry reconstruction...");
        mProgress->updateGlobal("Hierarchical Clustering");
    }
    VeskCore::logLine("Computing inter-cluster distances.");
    if (!pruneViewMatches(*this))
        return false;
    const std::vector<Point*> points = distinctTracks(mViewMatches);
    connectCameras(points);
    VeskCore::logLine("Clustering.");
    if (!checkpoint())
        return false;
    const bool global = MiravelDefaults::getBool(s, "GlobalReconstruction") &&
                        static_cast<int>(mCameras.size()) >= MiravelDefaults::getInt(s, "GlobalReconstructionMinCameras");
    const bool twoStep = surveyCalibrations(mCameras, s);
    // With the global orientation on, it refines estimated intrinsics
    // itself; the pre-run runs only when it cannot.
    std::list<ViewCluster*> clusters;
    if (twoStep && global && refinesIntrinsicsGlobally(mCameras, s)) {
        const CalibrationSnapshot imported(mCameras);
        const ClearedCalibrationFlags cleared(mCameras);
        s->setValue("Miravel", "AdjustablePreReconstructionStep", false);
        bool refined = false;
        clusters = orientGloballyFromEstimate(*this, mCameras, points, refined);
        cleared.restore();
        if (mAbort || clusters.empty()) {
            deleteClusters(clusters);
            for (Point* point : points)
                point->clearClusterPositions();
            if (refined)
                imported.restore(points, mCameras);
            if (mAbort)
                return false;
        }
    }
    const bool globalFromEstimate = !clusters.empty();
    std::vector<Seed> seeds;
    std::vector<Linkage::MergeStep> preRunMerges;
    if (twoStep && !globalFromEstimate && !estimateIntrinsics(*this, mCameras, points, seeds, preRunMerges))
        return false;

    const ClearedCalibrationFlags flags(mCameras);
    s->setValue("Miravel", "AdjustablePreReconstructionStep", false);
    std::unique_ptr<Linkage> linkage;
    // When the global orientation is to run, it orients the cameras unless
    // the pre-run already holds every one of them in one cluster.
    const bool wholePreRun = seeds.size() == 1 && seeds.front().size() == mCameras.size();
    bool fromPreRun = false;
    if (!globalFromEstimate) {
        std::list<ViewCluster*> seeded =
            global && !wholePreRun ? std::list<ViewCluster*>() : seededClusters(*this, mCameras, seeds);
        fromPreRun = !seeded.empty();
        clusters = orientViews(*this, mCameras, std::move(seeded), linkage);
    }
    if (mAbort) {
        linkage.reset();
        deleteClusters(clusters);
        flags.restore();
        return false;
    }
    VeskCore::Threads::waitWhile(&mPause, 1000);
    // Without a main linkage (the pre-run oriented every camera) the
    // pre-run's merges are the history.
    if (linkage || fromPreRun) {
        mMergeHistory.clear();
        for (const Linkage::MergeStep& step : linkage ? linkage->getMergeHistory() : preRunMerges)
            mMergeHistory.push_back(MergeRecord{step.survivorId, step.absorbedId, step.distance});
    }
    if (mProgress) {
        mProgress->updateGlobal("Finalizing");
        mProgress->resetTicks(0, "Finalizing");
    }
    const bool ok = finalizeReconstruction(clusters);
    if (mProgress)
        mProgress->updateGlobal("All Done!");
    linkage.reset();
    deleteClusters(clusters);
    flags.restore();
    return ok && !mAbort;
}

// --- finalisation --------------------------------------------------------------

bool Miravel::finalizeReconstruction(std::list<ViewCluster*>& clusters)
{
    VeskCore::logLine("*************************************** ");
    VeskCore::logLine("Total Clusters found: ", static_cast<std::uint64_t>(clusters.size()));
    std::int32_t size = 0;
    ViewCluster* chosen = largestCluster(clusters, size);
    if (!chosen) {
        VeskCore::logLine("Nothing has been reconstructed... Sorry");
        return false;
    }
    bool result = true;
    if (size == 1) {
        detachSingleViewTracks(clusters);
        VeskCore::logLine("Nothing has been reconstructed... Sorry");
        result = false;
    } else {
        std::unordered_set<const Camera*> joined;
        for (const Pointer0<Camera>& camera : chosen->getCameras())
            joined.insert(camera.get());
        const std::vector<std::string> unplaced = finishCluster(*chosen, settings());
        const std::vector<std::string> unjoined = unjoinedCameras(mCameras, clusters, *chosen, joined, mViewMatches);
        mIntrinsicsRefusals = chosen->getIntrinsicsRefusals();
        mIntrinsicsRefusals.insert(mIntrinsicsRefusals.end(), unplaced.begin(), unplaced.end());
        mIntrinsicsRefusals.insert(mIntrinsicsRefusals.end(), unjoined.begin(), unjoined.end());
        size = static_cast<std::int32_t>(chosen->getCameras().size());
        VeskCore::logLine("Finalizing...");
        releaseCameras(clusters, chosen);
        mPointCloud = new PointCloud;
        mPointCloud->setReprojectionError(chosen->getReprojectionError());
        const std::vector<Point*> output = placeTracks(*chosen, candidateTracks(*chosen));
        mPointCloud->setPoints(output);
        mPointCloud->setName("Sparse Point Cloud");
        if (output.empty()) {
            result = false;
        } else {
            mPointCloud->computeBoundingBox(Eigen::MatrixXd::Identity(3, 3), 1, 0.05f);
            mPointCloud->computeReprojectionError();
            VeskCore::logLine("Coloring...");
            colorPoints();
            VeskCore::logLine("Final Cluster size - Cameras: ", size, " Points: ",
                              static_cast<std::uint64_t>(mPointCloud->getPoints().size()));
        }
    }
    // When nothing was reconstructed the tracks the clusters still hold
    // survive the clean-up as well.
    cleanUpViewMatches(mViewMatches, mPointCloud.get(), size == 1 ? chosen : nullptr);
    if (size > 1)
        restoreSharedCalibrations(*chosen);
    recordCalibrationStatistics(mCameras);
    return result;
}

// --- colouring -------------------------------------------------------------

void Miravel::colorPoints()
{
    if (!mPointCloud)
        return;
    CameraList sorted = mCameras;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Pointer0<Camera>& a, const Pointer0<Camera>& b) {
        return a->getPoints().size() > b->getPoints().size();
    });
    for (Point* point : mPointCloud->getPoints())
        point->setColor(0, 0, 0);
    std::vector<Camera*> selected;
    selected.reserve(sorted.size());
    for (const Pointer0<Camera>& camera : sorted) {
        bool changed = false;
        for (const Camera::Observation& record : camera->getPoints())
            if (record.first->getColor()[0] == 0) {
                record.first->setColor(255, 255, 255);
                changed = true;
            }
        if (changed)
            selected.push_back(camera.get());
    }
    VeskCore::logLine(static_cast<std::uint64_t>(selected.size()), " cameras selected for coloring.");
    const VeskCore::Settings* s = settings();
    const int count = static_cast<int>(selected.size());
    // Sampled in parallel, written in camera order: a point seen by several
    // cameras gets the same colour in every run.
    std::vector<Eigen::MatrixXf> sampled(selected.size());
#pragma omp parallel for schedule(dynamic, 1)
    for (int i = 0; i < count; ++i) {
        Camera* camera = selected[static_cast<std::size_t>(i)];
        Eigen::MatrixXd positions(3, static_cast<Eigen::Index>(camera->getPoints().size()));
        Eigen::Index k = 0;
        for (const Camera::Observation& record : camera->getPoints()) {
            const Eigen::MatrixXd& p = record.first->getPosition();
            positions.col(k++) << p(0), p(1), p(2);
        }
        sampled[static_cast<std::size_t>(i)] = camera->sampleColors(positions, s, false, 1.0, 0);
    }
    for (int i = 0; i < count; ++i) {
        const Eigen::MatrixXf& colours = sampled[static_cast<std::size_t>(i)];
        Eigen::Index k = 0;
        for (const Camera::Observation& record : selected[static_cast<std::size_t>(i)]->getPoints()) {
            if (colours.rows() >= 3 && k < colours.cols())
                record.first->setColor(static_cast<int>(colours(0, k)), static_cast<int>(colours(1, k)),
                                       static_cast<int>(colours(2, k)));
            ++k;
        }
    }
}

} // namespace DozuViD

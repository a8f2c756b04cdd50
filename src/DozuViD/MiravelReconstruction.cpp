// The reconstruction stage of the engine: pruning of the view matches, the
// optional intrinsics pre-run, global and incremental orientation, the
// finalisation of the largest cluster and the colouring of its points.
#include "DozuViD/Miravel.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <set>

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

    // 3. Pruning.
    const double unset = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i < mViewMatches.size();) {
        mViewMatches[i]->updateDistance();
        if (mViewMatches[i]->getDistance() == unset)
            mViewMatches.erase(mViewMatches.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
        if (!checkpoint())
            return false;
    }

    // 4. Point set.
    std::vector<Point*> points;
    {
        std::size_t total = 0;
        for (const Pointer0<ViewMatch>& v : mViewMatches)
            total += v->getPoints().size();
        points.reserve(total);
        for (const Pointer0<ViewMatch>& v : mViewMatches)
            points.insert(points.end(), v->getPoints().begin(), v->getPoints().end());
        std::sort(points.begin(), points.end(),
                  [](const Point* a, const Point* b) { return a->getIndex() < b->getIndex(); });
        points.erase(std::unique(points.begin(), points.end(),
                                 [](const Point* a, const Point* b) { return a->getIndex() == b->getIndex(); }),
                     points.end());
    }

    // 5. Connected cameras.
    for (Point* point : points) {
        const Point::ObservationMap& observations = point->getObservations();
        for (auto a = observations.begin(); a != observations.end(); ++a)
            for (auto b = std::next(a); b != observations.end(); ++b)
                if (a->first != b->first) {
                    a->first->addConnectedCamera(b->first);
                    b->first->addConnectedCamera(a->first);
                }
    }
    VeskCore::logLine("Clustering.");
    if (!checkpoint())
        return false;

    // 7. Calibration survey.
    bool anyAdjustable = false, anyPrecalibrated = false, anyAutocalibrated = false;
    for (const Pointer0<Camera>& camera : mCameras) {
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

    // 8. Pre-run for the intrinsics.
    if (twoStep) {
        const std::int64_t count = static_cast<std::int64_t>(points.size());
#pragma omp parallel for schedule(static, 1024)
        for (std::int64_t i = 0; i < count; ++i) {
            Point* point = points[static_cast<std::size_t>(i)];
            for (const Pointer0<Camera>& camera : mCameras) {
                Eigen::MatrixXd x;
                if (!point->getObservation(camera.get(), x) || !camera->getCalibration())
                    continue;
                const CalibrationHandle c = camera->getCalibration();
                VeskCore::CvUtils::distortPoints(x, camera->getK(), c->getKInverse(), c->getDistortion());
                point->addObservation(camera.get(), x);
            }
        }
        s->setValue("Miravel", "AdjustablePreReconstructionStep", true);
        std::unique_ptr<Linkage> linkage(new Linkage(&mAbort, mViewMatches, mCameras, {}, s));
        std::list<ViewCluster*> clusters = linkage->run(mProgress);
        if (mProgress)
            mProgress->updateGlobal("Hierarchical Clustering");
        for (ViewCluster* cluster : clusters)
            if (cluster->getCameras().size() > 1)
                cluster->finalAdjust(true);
        std::map<CameraCalibration*, std::uint64_t> best;
        for (ViewCluster* cluster : clusters) {
            std::uint64_t reconstructed = 0;
            for (Point* point : cluster->getPoints())
                if (point->hasClusterPosition(cluster))
                    ++reconstructed;
            const std::uint64_t score =
                cluster->getCameras().empty() ? 0 : reconstructed / cluster->getCameras().size();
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
                    VeskCore::logLine("Focal Lenght: ", K(0, 0), " ", K(1, 1));
                    VeskCore::logLine("Principal Point: ", K(0, 2), " ", K(1, 2));
                    VeskCore::logLine("Radial Distortion: ", d(0), " ", d(1), " ", d(4), " ", d(2), " ", d(3));
                }
            }
        }
        for (ViewCluster* cluster : clusters)
            for (const Pointer0<Camera>& camera : cluster->getCameras()) {
                const CalibrationHandle shared = cluster->getSharedCalibration(camera->getCalibration());
                if (shared)
                    camera->setCalibration(shared);
            }
        for (Point* point : points)
            point->clearClusterPositions();
        linkage.reset();
        deleteClusters(clusters);
        VeskCore::logLine("--- Starting second run with known parameters ---");
        for (Point* point : points)
            for (const Pointer0<Camera>& camera : mCameras) {
                Eigen::MatrixXd x;
                if (!point->getObservation(camera.get(), x) || !camera->getCalibration())
                    continue;
                const CalibrationHandle c = camera->getCalibration();
                VeskCore::CvUtils::undistortPoints(x, camera->getK(), c->getKInverse(), c->getDistortion());
                point->addObservation(camera.get(), x);
            }
        if (mAbort)
            return false;
    }

    // 9. The reconstruction works without the calibration flags; the
    // project's calibrations get the user's choices back afterwards.
    std::map<CameraCalibration*, std::pair<CalibrationHandle, CalibrationFlags>> savedFlags;
    for (const Pointer0<Camera>& camera : mCameras) {
        const CalibrationHandle c = camera->getCalibration();
        if (!c)
            continue;
        savedFlags.emplace(c.get(), std::make_pair(c, CalibrationFlags{c->getUsePrecalibration(),
                                                                       c->getAdjustInternalParameters(),
                                                                       c->isAutocalibrated()}));
        c->setUsePrecalibration(false);
        c->setAdjustInternalParameters(false);
        c->setAutocalibrated(false);
    }
    auto restoreFlags = [&savedFlags]() {
        for (auto& entry : savedFlags) {
            CameraCalibration* c = entry.second.first.get();
            c->setUsePrecalibration(entry.second.second.usePrecalibration);
            c->setAdjustInternalParameters(entry.second.second.adjustInternal);
            c->setAutocalibrated(entry.second.second.autocalibrated);
        }
    };
    s->setValue("Miravel", "AdjustablePreReconstructionStep", false);

    // 11. Global stage.
    std::list<ViewCluster*> clusters;
    const int globalMinimum = MiravelDefaults::getInt(s, "GlobalReconstructionMinCameras");
    if (MiravelDefaults::getBool(s, "GlobalReconstruction") && static_cast<int>(mCameras.size()) < globalMinimum)
        VeskCore::logLine("Global orientation asked for, but it needs at least ", globalMinimum, " cameras and there are ",
                          mCameras.size(), ": running the incremental orientation.");
    if (MiravelDefaults::getBool(s, "GlobalReconstruction") && static_cast<int>(mCameras.size()) >= globalMinimum) {
        std::unique_ptr<GlobalReconstruction> global(new GlobalReconstruction(mViewMatches, mCameras, s, this, &mAbort));
        const GlobalReconstruction::ClusterList result = global->reconstruct(mProgress);
        clusters.assign(result.begin(), result.end());
    }
    // 12. Incremental stage.
    std::unique_ptr<Linkage> linkage;
    const bool incremental =
        clusters.empty() || (MiravelDefaults::getBool(s, "IncrementalAfterGlobalReconstruction") && clusters.size() != 1);
    if (incremental) {
        linkage.reset(new Linkage(&mAbort, mViewMatches, mCameras, clusters, s));
        clusters = linkage->run(mProgress);
    }
    // 13. Abort check.
    if (mAbort) {
        linkage.reset();
        deleteClusters(clusters);
        restoreFlags();
        return false;
    }
    VeskCore::Threads::waitWhile(&mPause, 1000);
    if (linkage) {
        mMergeHistory.clear();
        for (const Linkage::MergeStep& step : linkage->getMergeHistory())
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
    restoreFlags();
    return ok && !mAbort;
}

// --- finalisation --------------------------------------------------------------

bool Miravel::finalizeReconstruction(std::list<ViewCluster*>& clusters)
{
    const VeskCore::Settings* s = settings();
    VeskCore::logLine("*************************************** ");
    VeskCore::logLine("Total Clusters found: ", static_cast<std::uint64_t>(clusters.size()));
    ViewCluster* chosen = nullptr;
    std::int32_t size = 0;
    for (ViewCluster* cluster : clusters)
        if (static_cast<std::int32_t>(cluster->getCameras().size()) > size) {
            size = static_cast<std::int32_t>(cluster->getCameras().size());
            chosen = cluster;
        }
    if (!chosen) {
        VeskCore::logLine("Nothing has been reconstructed... Sorry");
        return false;
    }
    bool result = true;
    if (size == 1) {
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
        VeskCore::logLine("Nothing has been reconstructed... Sorry");
        result = false;
    } else {
        const bool finalAdjustment =
            (MiravelDefaults::getBool(s, "LocalBa") && MiravelDefaults::getBool(s, "FinalBa")) ||
            MiravelDefaults::getBool(s, "GlobalReconstruction");
        if (finalAdjustment) {
            VeskCore::logLine("Performing Final BA Step on Cluster");
            chosen->finalAdjust(false);
        }
        const int m = MiravelDefaults::getInt(s, "FinalMinimumTrackLength");
        const double e = MiravelDefaults::getDouble(s, "FinalMaxReprojectionError");
        chosen->filterPoints(m, e * e);

        VeskCore::logLine("Finalizing...");
        for (ViewCluster* cluster : clusters)
            for (const Pointer0<Camera>& camera : cluster->getCameras()) {
                if (cluster != chosen)
                    camera->clearPoints();
                camera->clearConnectedCameras();
            }
        mPointCloud = new PointCloud;
        mPointCloud->setReprojectionError(chosen->getReprojectionError());

        // Candidates: both vectors merged by index, the long-track entry first.
        std::vector<Point*> candidates;
        candidates.reserve(chosen->getPoints().size() + chosen->getShortTrackPoints().size());
        {
            std::vector<Point*> a = chosen->getPoints(), b = chosen->getShortTrackPoints();
            auto byIndex = [](const Point* x, const Point* y) { return x->getIndex() < y->getIndex(); };
            std::stable_sort(a.begin(), a.end(), byIndex);
            std::stable_sort(b.begin(), b.end(), byIndex);
            std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(candidates), byIndex);
            candidates.erase(std::unique(candidates.begin(), candidates.end(),
                                         [](const Point* x, const Point* y) { return x->getIndex() == y->getIndex(); }),
                             candidates.end());
        }
        std::set<Camera*> members;
        for (const Pointer0<Camera>& camera : chosen->getCameras()) {
            members.insert(camera.get());
            camera->clearPoints();
            if (camera->hasMask())
                camera->setUndistortedMask(camera->getMask().undistort(camera->getK(), distortionOf(*camera)));
        }
        std::vector<Point*> output;
        for (Point* point : candidates) {
            Eigen::MatrixXd X;
            if (!point->getClusterPosition(chosen, X) || X.size() < 3 || point->getCameras().empty())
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
            // cloud (and is deleted with the other failures below).
            for (Camera* camera : noted)
                point->removeCamera(camera);
            if (records.empty())
                continue;
            point->setPosition(X(0), X(1), X(2));
            output.push_back(point);
            for (const auto& record : records)
                record.first->addPoint(point, record.second);
        }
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

    // 13. Clean-up of the view matches.
    std::set<Point*> cloud;
    if (mPointCloud)
        cloud.insert(mPointCloud->getPoints().begin(), mPointCloud->getPoints().end());
    std::set<Point*> doomed;
    for (const Pointer0<ViewMatch>& v : mViewMatches) {
        std::list<Point*>& list = v->getPoints();
        for (auto it = list.begin(); it != list.end();) {
            Point* point = *it;
            for (FeaturePointFrame* k : point->getFeaturePoints())
                k->getConjugates().clear();
            // Only the cloud's points and, when nothing was reconstructed,
            // the tracks the clusters still hold survive.
            const bool survives = cloud.count(point) != 0 ||
                                  (size == 1 && point->hasClusterPosition(chosen) && !point->getCameras().empty());
            if (!survives) {
                doomed.insert(point);
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    }
    // No camera lists a doomed track: the cluster's cameras list only the
    // cloud's points and the others were emptied.
    for (Point* point : doomed)
        delete point;
    for (const Pointer0<ViewMatch>& v : mViewMatches)
        for (Point* point : v->getPoints())
            point->releaseClusterData();

    // 15. Shared calibrations back.
    if (size > 1)
        for (const Pointer0<Camera>& camera : chosen->getCameras()) {
            const CalibrationHandle shared = chosen->getSharedCalibration(camera->getCalibration());
            if (shared) {
                *shared = *camera->getCalibration();
                camera->setCalibration(shared);
            }
        }

    // 16. Calibration statistics.
    std::map<CameraCalibration*, std::vector<Camera*>> groups;
    std::vector<CameraCalibration*> order;
    for (const Pointer0<Camera>& camera : mCameras)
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

// Whole-cluster adjustment, the final adjustment with the engine settings,
// and the last clean-up of a cluster's points.
#include "DozuViD/Clusterization/ViewCluster.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "VeskCore/Math/DenseDecompositions.h"

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Clusterization/BundleAdjust.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/MiravelDefaults.h"
#include "DozuViD/MultiMatch/LogLine.h"
#include "DozuViD/Point.h"
#include "VeskCore/Math/CvUtils.h"

namespace DozuViD {

namespace {


// The tracks with at least minimum keypoints in the given cameras.
ViewCluster::PointList supportedTracks(const ViewCluster::PointList& tracks,
                                       const std::unordered_set<const Camera*>& cameras, int minimum)
{
    ViewCluster::PointList out;
    out.reserve(tracks.size());
    for (Point* t : tracks) {
        int count = 0;
        for (const FeaturePointFrame* f : t->getFeaturePoints())
            if (cameras.count(f->getCamera()))
                ++count;
        if (count >= minimum)
            out.push_back(t);
    }
    return out;
}

ObservationLists listsOf(const ViewCluster::CameraVector& views, const ViewCluster::PointList& tracks)
{
    ObservationLists lists(views.size());
    Eigen::Vector2d uv;
    for (std::size_t j = 0; j < tracks.size(); ++j)
        for (std::size_t c = 0; c < views.size(); ++c)
            if (tracks[j]->getObservation(views[c].get(), uv))
                lists[c].push_back({uv(0), uv(1), static_cast<std::uint32_t>(j)});
    return lists;
}

} // namespace

bool ViewCluster::bundleAdjustCluster(bool intermediate, double preThreshold, double threshold,
                                      std::int32_t maxTracksPerCamera, bool adjustFocal, bool adjustPrincipalPoint,
                                      bool adjustRadial, bool adjustK3, bool adjustTangential,
                                      std::int32_t minIterations, std::int32_t maxIterations,
                                      bool restrictToAdjustedViews, bool recordAllPositions, std::int32_t& iterations)
{
    CameraVector views(mCameras.begin(), mCameras.end());
    if (views.size() < 2)
        return false;

    Matrices P, K;
    Vectors D;
    ObservationLists lists, G;
    PointList L, H;
    Eigen::MatrixXd X;
    Eigen::VectorXd errors;
    Priorities counts;
    double before = 0.0;
    bool ready = false;
    while (views.size() >= 2) {
        const std::size_t n = views.size();
        P.assign(n, Eigen::MatrixXd());
        K.assign(n, Eigen::MatrixXd());
        D.assign(n, Eigen::VectorXd());
        std::unordered_set<const Camera*> viewSet;
        for (std::size_t i = 0; i < n; ++i) {
            P[i] = views[i]->getProjectionMatrix();
            K[i] = views[i]->getK();
            D[i] = views[i]->getCalibration()->getDistortion();
            viewSet.insert(views[i].get());
        }
        L = supportedTracks(mPoints, viewSet, 3);
        lists = listsOf(views, L);
        if (intermediate)
            for (std::size_t i = 0; i < n; ++i)
                VeskCore::CvUtils::undistortObservations(lists[i], K[i], K[i].inverse(), D[i]);
        G = lists;
        H = L;
        preparePoints(P, lists, L, X);
        filterPoints(P, K, lists, L, X, preThreshold, {}, kNoBound);
        filterByTriangulationAngle(P, lists, L, X, 1.0);
        if (L.empty()) {
            logLine("Zero points found. Aborting BA.");
            return false;
        }
        CameraVector connected;
        if (!findConnectedCameras(views, L, connected, counts)) {
            views = connected;
            continue;
        }
        const std::uint32_t most = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
        std::unordered_map<const Point*, std::uint32_t> countOf;
        PointList protectedTracks;
        for (std::size_t j = 0; j < L.size(); ++j) {
            countOf[L[j]] = counts[j];
            if (counts[j] == most)
                protectedTracks.push_back(L[j]);
        }
        filterPoints(P, K, lists, L, X, threshold, protectedTracks, kNoBound);
        if (L.empty()) {
            logLine("Zero points found. Aborting BA.");
            return false;
        }
        before = VeskCore::CvUtils::reprojectionErrors(P, lists, X, errors);
        if (maxTracksPerCamera > 0) {
            Priorities surviving(L.size());
            for (std::size_t j = 0; j < L.size(); ++j)
                surviving[j] = countOf[L[j]];
            subsamplePoints(views, P, lists, L, X, std::vector<double>(errors.data(), errors.data() + errors.size()),
                            maxTracksPerCamera, surviving);
        }
        ready = true;
        break;
    }
    if (!ready)
        return false;

    const std::size_t n = views.size();
    BundleAdjustmentOptions options;
    options.minIterations = minIterations;
    options.maxIterations = maxIterations;
    // The optimiser compares pixels: the threshold's square root.
    options.robustThreshold = std::sqrt(threshold);
    options.adjustFocal = adjustFocal;
    options.adjustPrincipalPoint = adjustPrincipalPoint;
    options.adjustRadialDistortion = adjustRadial;
    options.adjustK3 = adjustK3;
    options.adjustTangentialDistortion = adjustTangential;
    options.minSecondaryIntrinsicsSpreadDegrees = kOrientationSecondaryIntrinsicsSpreadDegrees;
    const bool intrinsics = adjustFocal || adjustPrincipalPoint || adjustRadial || adjustK3 || adjustTangential;
    if (!intrinsics) {
        Vectors zero(n, Eigen::VectorXd::Zero(5));
        iterations = bundleAdjust(options, K, zero, P, CameraFlags(n, 0), CameraFlags(n, 1),
                                  std::vector<int>(n, 0), lists, X);
    } else {
        const int cameraCount = static_cast<int>(n);
#pragma omp parallel for schedule(dynamic, 1)
        for (int c = 0; c < cameraCount; ++c) {
            const Eigen::MatrixXd Kinv = K[c].inverse();
            VeskCore::CvUtils::distortObservations(lists[c], K[c], Kinv, D[c]);
            VeskCore::CvUtils::distortObservations(G[c], K[c], Kinv, D[c]);
        }
        std::vector<int> groups(n, 0);
        std::map<const CameraCalibration*, int> groupOf;
        for (std::size_t c = 0; c < n; ++c) {
            const CameraCalibration* k = views[c]->getCalibration().get();
            const auto it = groupOf.find(k);
            if (it != groupOf.end()) {
                groups[c] = it->second;
            } else {
                groups[c] = static_cast<int>(groupOf.size());
                groupOf[k] = groups[c];
            }
        }
        iterations = bundleAdjust(options, K, D, P, CameraFlags(n, 0), CameraFlags(n, 0), groups, lists, X);
        for (std::size_t c = 0; c < n; ++c) {
            const Eigen::MatrixXd Kinv = K[c].inverse();
            VeskCore::CvUtils::undistortObservations(lists[c], K[c], Kinv, D[c]);
            VeskCore::CvUtils::undistortObservations(G[c], K[c], Kinv, D[c]);
        }
    }

    readmitPoints(P, G, H, L, X);
    if (L.empty()) {
        logLine("Zero points found. Aborting BA.");
        return false;
    }
    L = H;
    lists = G;
    const Eigen::MatrixXd S = X;
    filterPoints(P, K, lists, L, X, threshold, {}, kNoBound);
    if (L.empty()) {
        logLine("Zero points found. Aborting BA.");
        return false;
    }
    const double after = VeskCore::CvUtils::reprojectionErrors(P, lists, X, errors);
    logLine("Final Bundle Adjustment done! Final Points: ", static_cast<unsigned long>(L.size()),
            " Final Cameras: ", static_cast<unsigned long>(n));
    logLine("BA Stats - Iterations: ", iterations, " MSE Before: ", before, " MSE After: ", after);

    if (restrictToAdjustedViews)
        mCameras.assign(views.begin(), views.end());
    for (std::size_t c = 0; c < n; ++c) {
        const CalibrationHandle calibration = views[c]->getCalibration();
        if (adjustFocal || adjustPrincipalPoint)
            calibration->setK(K[c]);
        if (adjustRadial || adjustK3 || adjustTangential)
            calibration->setDistortion(D[c](0), D[c](1), D[c](2), D[c](3), D[c](4));
        views[c]->setPose(P[c]);
    }
    if (recordAllPositions) {
        for (std::size_t j = 0; j < H.size(); ++j)
            H[j]->setClusterPosition(this, S.col(static_cast<Eigen::Index>(j)));
    } else {
        const std::unordered_set<const Point*> survivors(L.begin(), L.end());
        for (Point* p : mPoints)
            if (!survivors.count(p))
                p->removeClusterPosition(this);
        for (std::size_t j = 0; j < L.size(); ++j)
            L[j]->setClusterPosition(this, X.col(static_cast<Eigen::Index>(j)));
    }
    if ((adjustRadial || adjustK3 || adjustTangential) && !intermediate)
        for (std::size_t c = 0; c < n; ++c)
            for (const CameraObservation& o : G[c]) {
                Eigen::MatrixXd uv(2, 1);
                uv << o.x, o.y;
                H[o.index]->addObservation(views[c].get(), uv);
            }
    return true;
}

bool ViewCluster::performFinalAdjustment(bool intermediate)
{
    const int minIterations = MiravelDefaults::getInt(mSettings, "MinBAIterations");
    const int maxIterations = MiravelDefaults::getInt(mSettings, "MaxBAIterations");
    const double r = MiravelDefaults::getDouble(mSettings, "ReprojectionThreshold");
    const double q = MiravelDefaults::getDouble(mSettings, "ReprojectionThresholdBeforeRatio");
    const double threshold = r * r;
    const double preThreshold = q * threshold * q;
    const bool internal = intermediate || MiravelDefaults::getBool(mSettings, "AdjustInternalParametersOnFinalBa");
    const bool radial = internal && allAdjustRadialDistortion();
    const bool tangential = radial && allAdjustTangentialDistortion();
    const int limit = intermediate ? 0 : MiravelDefaults::getInt(mSettings, "MaximumTracksPerCameraOnBA");
    if (!internal)
        logLine("Perfoming final metric adjustment.");
    else if (!radial)
        logLine("Perfoming final metric and internal adjustment.");
    else if (!tangential)
        logLine("Perfoming final metric and radial adjustment.");
    else
        logLine("Perfoming final metric and tangential adjustment.");
    std::int32_t iterations = 0;
    return bundleAdjustCluster(intermediate, preThreshold, threshold, limit, internal, internal, radial, radial,
                               tangential, minIterations, 2 * maxIterations, false, false, iterations);
}

void ViewCluster::cleanUpPoints(std::int32_t minTrackLength, double maxSquaredError)
{
    const CameraVector views(mCameras.begin(), mCameras.end());
    const std::size_t n = views.size();
    Matrices P(n), K(n);
    std::unordered_set<const Camera*> viewSet;
    for (std::size_t i = 0; i < n; ++i) {
        P[i] = views[i]->getProjectionMatrix();
        K[i] = views[i]->getK();
        viewSet.insert(views[i].get());
    }
    PointList all;
    all.reserve(mPoints.size() + mShortPoints.size());
    std::set_union(mPoints.begin(), mPoints.end(), mShortPoints.begin(), mShortPoints.end(), std::back_inserter(all),
                   [](const Point* a, const Point* b) { return a->getId() < b->getId(); });
    PointList tracks = n >= 2 ? supportedTracks(all, viewSet, minTrackLength) : PointList();
    Eigen::MatrixXd X;
    ObservationLists lists = buildObservations(*this, tracks);
    if (!tracks.empty()) {
        preparePoints(P, lists, tracks, X);
        filterPoints(P, K, lists, tracks, X, maxSquaredError, {}, kNoBound);
        filterByTriangulationAngle(P, lists, tracks, X, 1.0);
    }
    mReprojectionError = 0.0;
    if (!tracks.empty()) {
        BundleAdjustmentOptions options;
        options.minIterations = 1;
        options.maxIterations = 10;
        options.robustThreshold = std::sqrt(maxSquaredError);
        options.adjustPositions = false;
        options.adjustRotations = false;
        Vectors zero(n, Eigen::VectorXd::Zero(5));
        bundleAdjust(options, K, zero, P, CameraFlags(n, 0), CameraFlags(n, 1), std::vector<int>(n, 0), lists, X);
        Eigen::VectorXd errors;
        mReprojectionError = VeskCore::CvUtils::reprojectionErrors(P, lists, X, errors);
    }
    for (Point* p : mPoints)
        p->removeClusterPosition(this);
    for (std::size_t j = 0; j < tracks.size(); ++j) {
        Point* t = tracks[j];
        t->setClusterPosition(this, X.col(static_cast<Eigen::Index>(j)));
        for (const CameraHandle& c : views)
            if (t->hasObservation(c.get()))
                t->addCamera(c.get());
    }
}

} // namespace DozuViD

// The view-cluster merges: a single view posed against a cluster of two or
// more views (exterior orientation, or resection and self-calibration),
// then the joined cluster adjusted.
#include "DozuViD/Clusterization/ViewCluster.h"

#include <algorithm>
#include <limits>

#include <Eigen/Geometry>
#include <Eigen/LU>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Clusterization/MergePointFilter.h"
#include "DozuViD/Clusterization/MergeSupport.h"
#include "DozuViD/Clusterization/PnpBA.h"
#include "DozuViD/MultiMatch/LogLine.h"
#include "DozuViD/Point.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/Math/MobSac.h"
#include "VeskCore/Math/Resection.h"
#include "VeskCore/Math/SelfCalibration.h"

namespace DozuViD {

using MergeSupport::Model;

namespace {


bool mergeViewCluster(ViewCluster& F, ViewCluster& G, Model model)
{
    const MergeSupport::Settings s(F.getSettings(), 6);
    const int n = static_cast<int>(F.size() + G.size());
    ViewCluster& S = F.size() == 1 ? F : G;
    ViewCluster& M = &S == &F ? G : F;
    Camera* V = S.getCameras().front().get();
    const std::vector<ViewCluster::CameraHandle> multi(M.getCameras().begin(), M.getCameras().end());

    bool radial = false, tangential = false, principalPoint = false, focal = false, freeze = false, upgrade = false;
    if (model != Model::Euclidean) {
        radial = F.allAdjustRadialDistortion() && G.allAdjustRadialDistortion() &&
                 (model == Model::Projective || n > 5) && n >= s.camerasToAdjustRadial;
        tangential = radial && F.allAdjustTangentialDistortion() && G.allAdjustTangentialDistortion() &&
                     n >= s.camerasToAdjustTangential;
        principalPoint = n >= s.camerasToAdjustPrincipalPoint;
        focal = model == Model::Projective || n >= s.camerasToAdjustFocal;
        freeze = model == Model::Varying && n >= s.camerasToFixIntrinsics;
        upgrade = model == Model::Projective && (n >= s.camerasToUpgrade || F.isEuclidean() || G.isEuclidean());
    }

    // V's working calibration: a calibration of M with the same source.
    const CameraCalibration* sourceV = MergeSupport::sourceOf(S, V);
    VeskCore::Pointer0<CameraCalibration> calibrationV = V->getCalibration();
    if (model == Model::Varying)
        for (const auto& c : multi)
            if (MergeSupport::sourceOf(M, c.get()) == sourceV) {
                calibrationV = c->getCalibration();
                break;
            }

    // Correspondences: common points positioned in M.
    const ViewCluster::PointList common = MergeSupport::commonTracks(S.getPoints(), M.getPoints());
    std::vector<Eigen::Vector3d> positions;
    std::vector<Eigen::Vector2d> viewObservations;
    ObservationLists estimation(multi.size() + 1);
    Eigen::MatrixXd X3;
    Eigen::Vector2d uv;
    for (Point* p : common) {
        if (!p->getClusterPosition(&M, X3))
            continue;
        if (!p->getObservation(V, uv))
            continue;
        const std::uint32_t index = static_cast<std::uint32_t>(positions.size());
        positions.emplace_back(X3(0), X3(1), X3(2));
        viewObservations.push_back(uv);
        for (std::size_t c = 0; c < multi.size(); ++c)
            if (p->getObservation(multi[c].get(), uv))
                estimation[c].push_back({uv(0), uv(1), index});
        estimation.back().push_back({viewObservations.back()(0), viewObservations.back()(1), index});
    }
    const int N = static_cast<int>(positions.size());
    if (N < s.minimumMatches) {
        logLine("View-Cluster merge rejected: too few matches (", N, ").");
        return false;
    }
    Eigen::MatrixXd points(3, N);
    for (int j = 0; j < N; ++j)
        points.col(j) = positions[static_cast<std::size_t>(j)];

    Eigen::MatrixXd PV;
    std::vector<std::int32_t> inliers;
    Eigen::VectorXd residuals;
    if (model != Model::Projective) {
        std::vector<Eigen::MatrixXd> K, P;
        ObservationLists lists;
        for (std::size_t c = 0; c < multi.size(); ++c) {
            if (estimation[c].empty())
                continue;
            K.push_back(multi[c]->getK());
            P.push_back(multi[c]->getProjectionMatrix());
            lists.push_back(estimation[c]);
            if (model == Model::Varying) {
                const Eigen::MatrixXd& Kc = K.back();
                VeskCore::CvUtils::undistortObservations(lists.back(), Kc, Kc.inverse(),
                                                         multi[c]->getCalibration()->getDistortion());
            }
        }
        K.push_back(calibrationV->getK());
        P.push_back(V->getProjectionMatrix());
        lists.push_back(estimation.back());
        if (model == Model::Varying)
            VeskCore::CvUtils::undistortObservations(lists.back(), K.back(), K.back().inverse(),
                                                     calibrationV->getDistortion());
        PnpBA pose(K, P, lists, points);
        VeskCore::MobSac<PnpBA> estimator(pose);
        Eigen::MatrixXd row(1, N);
        for (int j = 0; j < N; ++j)
            row(0, j) = j;
        inliers = estimator.run(row, s.fitThreshold, s.ransacIterations, true, nullptr, 10.0 * s.fitThreshold);
        PnpBA best = estimator.getModel();
        PV = best.getModel();
        best.computeResiduals(row, residuals);
    } else {
        Eigen::MatrixXd data(5, N);
        data.topRows(3) = points;
        Eigen::MatrixXd image(2, N);
        for (int j = 0; j < N; ++j)
            image.col(j) = viewObservations[static_cast<std::size_t>(j)];
        VeskCore::CvUtils::undistortPoints(image, V->getK(), V->getCalibration()->getKInverse(),
                                           V->getCalibration()->getDistortion());
        data.bottomRows(2) = image;
        const std::uint32_t side = V->getWidth() / static_cast<std::uint32_t>(std::max(s.bucketsPerWidth, 1));
        const std::vector<std::int32_t> buckets = VeskCore::buildBuckets(
            image, {static_cast<std::int32_t>(V->getWidth()), static_cast<std::int32_t>(V->getHeight())}, side);
        VeskCore::MobSac<VeskCore::Resection> estimator;
        inliers = estimator.run(data, s.fitThreshold, s.ransacIterations, true, true, &buckets);
        const VeskCore::Resection best = estimator.getModel();
        PV = best.getMatrix();
        // The resection's sign is arbitrary: the points lie in front.
        int front = 0;
        for (std::int32_t i : inliers)
            front += PV.row(2).dot(points.col(i).homogeneous()) > 0 ? 1 : -1;
        if (front < 0)
            PV = -PV;
        best.computeResiduals(data, residuals);
    }
    const int k = static_cast<int>(inliers.size());
    if (k < s.minimumMatches) {
        logLine("View-Cluster merge rejected: too few Inliers (", k, " / ", N, ").");
        return false;
    }
    logLine(model == Model::Projective ? "Resection Fitting. MSE: " : "Exterior Fitting. MSE: ",
            MergeSupport::fitError(residuals, inliers));

    // Camera arrays: V first, then M's cameras.
    ViewCluster::CameraVector cameras;
    cameras.push_back(S.getCameras().front());
    cameras.insert(cameras.end(), multi.begin(), multi.end());
    const std::size_t count = cameras.size();
    ViewCluster::Matrices P(count), K(count);
    ViewCluster::Vectors D(count);
    ViewCluster::CameraFlags fixed(count, 0), fixedIntrinsics(count, 0);
    std::vector<const CameraCalibration*> sources(count);
    for (std::size_t i = 0; i < count; ++i) {
        const VeskCore::Pointer0<CameraCalibration> calibration = i == 0 ? calibrationV : cameras[i]->getCalibration();
        P[i] = i == 0 ? PV : cameras[i]->getProjectionMatrix();
        K[i] = calibration->getK();
        D[i] = calibration->getDistortion();
        fixedIntrinsics[i] = static_cast<char>(!calibration->getAdjustInternalParameters());
        sources[i] = i == 0 ? sourceV : MergeSupport::sourceOf(M, cameras[i].get());
    }
    if (model == Model::Projective) {
        Eigen::MatrixXd R;
        Eigen::VectorXd t;
        VeskCore::CvUtils::decomposeProjectionMatrix(PV, K[0], R, t);
        D[0] = V->getCalibration()->getDistortion();
        fixedIntrinsics[0] = static_cast<char>(!V->getCalibration()->getAdjustInternalParameters());
    }
    const std::vector<int> groups = MergeSupport::groupsOf(sources);
    if (model == Model::Euclidean ? s.localBa : s.localBaOnAutocalibration)
        F.markUnlinkedCameras(G, fixed, cameras);

    if (model == Model::Projective) {
        bool same = true;
        for (const CameraCalibration* source : sources)
            same = same && source == sourceV;
        Eigen::MatrixXd sizes(2, static_cast<Eigen::Index>(count));
        for (std::size_t i = 0; i < count; ++i)
            sizes.col(static_cast<Eigen::Index>(i)) << cameras[i]->getWidth(), cameras[i]->getHeight();
        VeskCore::SelfCalibration selfCalibration(P, sizes, same);
        selfCalibration.setParameters(1, 200);
        // The residual sums every camera's departure from the ideal
        // calibration, so noise alone keeps it well above the two-view
        // limit: only a failed upgrade (a focal out of range) rejects.
        if (!(selfCalibration.compute() < std::numeric_limits<double>::max())) {
            logLine("Autocalibration failed (error too high). ");
            return false;
        }
        P = selfCalibration.getProjectionMatrices();
        for (std::size_t i = 0; i < count; ++i)
            MergeSupport::metricCamera(P[i], K[i]);
    }

    ViewCluster::PointList joined = MergeSupport::unionTracks(F.getPoints(), G.getPoints());
    const MergePointFilter unusable(cameras, fixed);
    const MergeSupport::HeldPositions held = MergeSupport::heldPositions(M, joined, unusable, model);
    joined.erase(std::remove_if(joined.begin(), joined.end(), unusable), joined.end());
    ObservationLists lists = ViewCluster::buildObservations(S, M, joined);
    if (model != Model::Euclidean)
        for (std::size_t i = 0; i < count; ++i)
            VeskCore::CvUtils::undistortObservations(lists[i], K[i], K[i].inverse(), D[i]);
    // Positions stored for F belong to its frame before the upgrade: after
    // one, every point is triangulated with the upgraded cameras.
    Eigen::MatrixXd X;
    if (model == Model::Projective)
        ViewCluster::restorePoints(P, lists, joined, X);
    else
        F.preparePoints(P, lists, joined, X);
    ViewCluster::filterPoints(P, K, lists, joined, X, s.squaredThreshold, S.getPoints(), s.fitThreshold);
    if (!ViewCluster::checkVisiblePoints(lists, fixed, model == Model::Euclidean)) {
        logLine("View-Cluster merge rejected: visible points per camera check (Before BA) ");
        return false;
    }
    ObservationLists full = lists;
    const ViewCluster::PointList fullPoints = joined;
    bool adjusted;
    if (model == Model::Euclidean)
        adjusted = F.adjustMerge(K, lists, full, P, fixed, X, fullPoints, joined, cameras, s.minBAIterations,
                                 s.maxBAIterations, 1, s.squaredThreshold, s.minimumMatches, s.tracksPerCamera);
    else
        adjusted = F.adjustMergeWithIntrinsics(K, lists, D, full, P, fixed, fixedIntrinsics, groups, X, fullPoints,
                                               joined, cameras, s.minBAIterations, s.maxBAIterations,
                                               s.outerIterations, radial, tangential, focal, principalPoint,
                                               s.squaredThreshold, s.minimumMatches,
                                               s.tracksPerCameraAutocalibration);
    if (!adjusted)
        return false;

    logLine("Merge Successful - Points: ", static_cast<unsigned long>(joined.size()), " Cameras: ", n);
    for (Point* p : F.getPoints())
        p->removeClusterPosition(&F);
    for (Point* p : G.getPoints())
        p->removeClusterPosition(&G);
    for (std::size_t j = 0; j < joined.size(); ++j)
        joined[j]->setClusterPosition(&F, X.col(static_cast<Eigen::Index>(j)));
    MergeSupport::restoreHeldPositions(held, F);
    for (std::size_t i = 0; i < count; ++i) {
        if (model == Model::Euclidean) {
            cameras[i]->setPose(P[i]);
            continue;
        }
        const auto calibration = cameras[i]->getCalibration();
        calibration->setK(K[i]);
        cameras[i]->setPose(P[i]);
        calibration->setDistortion(D[i](0), D[i](1), D[i](2), D[i](3), D[i](4));
        if (freeze)
            calibration->setAdjustInternalParameters(false);
        if (upgrade)
            calibration->setAutocalibrated(false);
    }
    if (freeze)
        F.setVaryingIntrinsics(false);
    if (upgrade)
        F.setEuclidean(true);
    F.absorb(G);
    return true;
}

} // namespace

bool ViewCluster::mergeViewClusterEuclidean(ViewCluster& other)
{
    return mergeViewCluster(*this, other, Model::Euclidean);
}
bool ViewCluster::mergeViewClusterVarying(ViewCluster& other)
{
    return mergeViewCluster(*this, other, Model::Varying);
}
bool ViewCluster::mergeViewClusterProjective(ViewCluster& other)
{
    return mergeViewCluster(*this, other, Model::Projective);
}

} // namespace DozuViD

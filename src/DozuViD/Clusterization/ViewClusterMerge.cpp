// The view-cluster merges: a single view posed against a cluster of two or
// more views (exterior orientation, or resection and self-calibration),
// then the joined cluster adjusted.
#include "DozuViD/Clusterization/ViewCluster.h"

#include <algorithm>

#include <Eigen/Geometry>
#include <Eigen/LU>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Clusterization/MergeSupport.h"
#include "DozuViD/Clusterization/PnpBA.h"
#include "DozuViD/MultiMatch/LogLine.h"
#include "DozuViD/Point.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/Math/MobSac.h"
#include "VeskCore/Math/Resection.h"

namespace DozuViD {

using MergeSupport::Model;

namespace {


bool mergeViewCluster(ViewCluster& F, ViewCluster& G, Model model)
{
    const MergeSupport::Settings s(F.getSettings(), 6);
    ViewCluster& S = F.size() == 1 ? F : G;
    ViewCluster& M = &S == &F ? G : F;
    Camera* V = S.getCameras().front().get();
    const std::vector<ViewCluster::CameraHandle> multi(M.getCameras().begin(), M.getCameras().end());

    const MergeSupport::Refinement refinement =
        MergeSupport::refinementOf(F, G, model, s, model == Model::Projective ? 0 : 6);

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
    MergeSupport::JoinedCameras joined;
    ViewCluster::CameraVector& cameras = joined.cameras;
    cameras.push_back(S.getCameras().front());
    cameras.insert(cameras.end(), multi.begin(), multi.end());
    const std::size_t count = cameras.size();
    joined.P.resize(count);
    joined.K.resize(count);
    joined.D.resize(count);
    joined.fixedIntrinsics.assign(count, 0);
    joined.sources.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const VeskCore::Pointer0<CameraCalibration> calibration = i == 0 ? calibrationV : cameras[i]->getCalibration();
        joined.P[i] = i == 0 ? PV : cameras[i]->getProjectionMatrix();
        joined.K[i] = calibration->getK();
        joined.D[i] = calibration->getDistortion();
        joined.fixedIntrinsics[i] = static_cast<char>(!calibration->getAdjustInternalParameters());
        joined.sources[i] = i == 0 ? sourceV : MergeSupport::sourceOf(M, cameras[i].get());
    }
    if (model == Model::Projective) {
        Eigen::MatrixXd R;
        Eigen::VectorXd t;
        VeskCore::CvUtils::decomposeProjectionMatrix(PV, joined.K[0], R, t);
        joined.D[0] = V->getCalibration()->getDistortion();
        joined.fixedIntrinsics[0] = static_cast<char>(!V->getCalibration()->getAdjustInternalParameters());
    }

    // Held tracks keep M's positions, F's stored positions start the tracks,
    // and the single view's tracks stay while below the fit threshold.
    const MergeSupport::Completion completion{"View-Cluster", &S, &M, &M, &F, s.squaredThreshold,
                                              &S.getPoints(), s.fitThreshold};
    return MergeSupport::completeMerge(F, G, model, s, refinement, joined, completion);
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

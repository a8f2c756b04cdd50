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

// The single view's working calibration: with varying intrinsics, a
// calibration of M's cameras with the same source as the view's.
VeskCore::Pointer0<CameraCalibration> workingCalibration(const ViewCluster& M,
                                                         const std::vector<ViewCluster::CameraHandle>& multi,
                                                         const Camera& V, const CameraCalibration* sourceV, Model model)
{
    // Several of M's cameras may share one source; the first match is enough. When none matches,
    // or the model is not Varying, the view keeps its own calibration.
    if (model == Model::Varying)
        for (const auto& c : multi)
            if (MergeSupport::sourceOf(M, c.get()) == sourceV)
                return c->getCalibration();
    return V.getCalibration();
}

// The common tracks positioned in M that the view sees: their positions,
// the view's pixels, and per camera of M and then the view the observations
// by correspondence.
struct Correspondences {
    Eigen::MatrixXd points;
    std::vector<Eigen::Vector2d> viewObservations;
    // One list per camera of M in the order of multi, then the view's list last. The index in each
    // observation is a column of points, not a place in the common tracks.
    ObservationLists estimation;
};

Correspondences correspondencesOf(const ViewCluster::PointList& common, ViewCluster& M, Camera* V,
                                  const std::vector<ViewCluster::CameraHandle>& multi)
{
    Correspondences c;
    std::vector<Eigen::Vector3d> positions;
    c.estimation.resize(multi.size() + 1);
    Eigen::MatrixXd X3;
    Eigen::Vector2d uv;
    for (Point* p : common) {
        // A track without a position in M, or one the view does not see, takes no column. With
        // three common tracks of which the second has no position, the first gets index 0 and the
        // third gets index 1.
        if (!p->getClusterPosition(&M, X3))
            continue;
        if (!p->getObservation(V, uv))
            continue;
        const std::uint32_t index = static_cast<std::uint32_t>(positions.size());
        positions.emplace_back(X3(0), X3(1), X3(2));
        // The view's pixel has to be saved here, because the loop over M's cameras reuses uv. That
        // is why the view's own list is filled from viewObservations.back() afterwards.
        c.viewObservations.push_back(uv);
        for (std::size_t m = 0; m < multi.size(); ++m)
            if (p->getObservation(multi[m].get(), uv))
                c.estimation[m].push_back({uv(0), uv(1), index});
        c.estimation.back().push_back({c.viewObservations.back()(0), c.viewObservations.back()(1), index});
    }
    const int N = static_cast<int>(positions.size());
    c.points.resize(3, N);
    for (int j = 0; j < N; ++j)
        c.points.col(j) = positions[static_cast<std::size_t>(j)];
    return c;
}

// The view's robust pose: its projection matrix, the inliers and the
// residuals.
struct PoseFit {
    Eigen::MatrixXd PV;
    // Column numbers of Correspondences::points, so they can index that matrix directly.
    std::vector<std::int32_t> inliers;
    Eigen::VectorXd residuals;
};

// With known intrinsics: the exterior orientation against M's cameras that
// see the correspondences (undistorted with varying intrinsics).
PoseFit exteriorOrientation(const Correspondences& c, const std::vector<ViewCluster::CameraHandle>& multi,
                            const Camera& V, const CameraCalibration& calibrationV, Model model,
                            const MergeSupport::Settings& s)
{
    const Eigen::Index N = c.points.cols();
    // K, P and lists run in parallel: a camera that sees none of the correspondences is left out
    // of all three, so entry i of each still belongs to the same camera.
    std::vector<Eigen::MatrixXd> K, P;
    ObservationLists lists;
    for (std::size_t m = 0; m < multi.size(); ++m) {
        if (c.estimation[m].empty())
            continue;
        K.push_back(multi[m]->getK());
        P.push_back(multi[m]->getProjectionMatrix());
        // The list is copied, so undistorting it below leaves the raw pixels in c.estimation
        // untouched.
        lists.push_back(c.estimation[m]);
        if (model == Model::Varying) {
            // This reference into K holds only until the next push_back, so it is taken afresh for
            // each camera.
            const Eigen::MatrixXd& Kc = K.back();
            VeskCore::CvUtils::undistortObservations(lists.back(), Kc, Kc.inverse(),
                                                     multi[m]->getCalibration()->getDistortion());
        }
    }
    // The view goes in last, in the same place as in c.estimation. Its present projection matrix
    // is handed over along with the working calibration's K.
    K.push_back(calibrationV.getK());
    P.push_back(V.getProjectionMatrix());
    lists.push_back(c.estimation.back());
    if (model == Model::Varying)
        VeskCore::CvUtils::undistortObservations(lists.back(), K.back(), K.back().inverse(),
                                                 calibrationV.getDistortion());
    PnpBA pose(K, P, lists, c.points);
    VeskCore::MobSac<PnpBA> estimator(pose);
    // The estimator is given only correspondence numbers 0 to N-1 as its data; the points and
    // observations themselves are in the PnpBA object it was built from.
    Eigen::MatrixXd row(1, N);
    for (Eigen::Index j = 0; j < N; ++j)
        row(0, j) = static_cast<double>(j);
    PoseFit fit;
    fit.inliers = estimator.run(row, s.fitThreshold, s.ransacIterations, true, nullptr, 10.0 * s.fitThreshold);
    PnpBA best = estimator.getModel();
    fit.PV = best.getModel();
    // The residuals cover all N correspondences, not just the inliers, so the caller can pick out
    // the inliers' share by index.
    best.computeResiduals(row, fit.residuals);
    return fit;
}

// A projective view: the resection of its undistorted pixels, the points in
// front.
PoseFit resection(const Correspondences& c, const Camera& V, const MergeSupport::Settings& s)
{
    const Eigen::Index N = c.points.cols();
    // One column per correspondence: the 3D point in the first three rows, the undistorted pixel
    // in the last two.
    Eigen::MatrixXd data(5, N);
    data.topRows(3) = c.points;
    Eigen::MatrixXd image(2, N);
    for (Eigen::Index j = 0; j < N; ++j)
        image.col(j) = c.viewObservations[static_cast<std::size_t>(j)];
    VeskCore::CvUtils::undistortPoints(image, V.getK(), V.getCalibration()->getKInverse(),
                                       V.getCalibration()->getDistortion());
    data.bottomRows(2) = image;
    // Clamping the bucket count to 1 avoids a division by zero. A width of 1000 with 8 buckets
    // gives a side of 125 pixels.
    const std::uint32_t side = V.getWidth() / static_cast<std::uint32_t>(std::max(s.bucketsPerWidth, 1));
    const std::vector<std::int32_t> buckets = VeskCore::buildBuckets(
        image, {static_cast<std::int32_t>(V.getWidth()), static_cast<std::int32_t>(V.getHeight())}, side);
    VeskCore::MobSac<VeskCore::Resection> estimator;
    PoseFit fit;
    fit.inliers = estimator.run(data, s.fitThreshold, s.ransacIterations, true, true, &buckets);
    const VeskCore::Resection best = estimator.getModel();
    fit.PV = best.getMatrix();
    // The resection's sign is arbitrary: the points lie in front.
    int front = 0;
    // Each inlier votes with the sign of its depth, the third row of PV times the point. With 3
    // positive and 37 negative votes the sum is -34 and the matrix is negated; a tie leaves it as
    // it is.
    for (std::int32_t i : fit.inliers)
        front += fit.PV.row(2).dot(c.points.col(i).homogeneous()) > 0 ? 1 : -1;
    if (front < 0)
        fit.PV = -fit.PV;
    // These come from best, which still has its original sign. Negating a projection matrix does
    // not move the projected pixels, so they hold for fit.PV as well.
    best.computeResiduals(data, fit.residuals);
    return fit;
}

// The joined cameras: the view first (posed by PV, with its working
// calibration; a projective view keeps its own distortion and fixed flag
// and takes the resection's calibration), then M's cameras.
MergeSupport::JoinedCameras joinCameras(const ViewCluster& S, const ViewCluster& M,
                                        const std::vector<ViewCluster::CameraHandle>& multi,
                                        const VeskCore::Pointer0<CameraCalibration>& calibrationV,
                                        const CameraCalibration* sourceV, const Eigen::MatrixXd& PV, Model model)
{
    MergeSupport::JoinedCameras joined;
    // All the vectors in joined are indexed like this one, with the view at 0, so the order set
    // here must not change later in the function.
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
        // Only the view takes the calibration passed in; M's cameras keep theirs. In the Varying
        // model the view may therefore share a calibration with one of them.
        const VeskCore::Pointer0<CameraCalibration> calibration = i == 0 ? calibrationV : cameras[i]->getCalibration();
        joined.P[i] = i == 0 ? PV : cameras[i]->getProjectionMatrix();
        joined.K[i] = calibration->getK();
        joined.D[i] = calibration->getDistortion();
        joined.fixedIntrinsics[i] = static_cast<char>(!calibration->getAdjustInternalParameters());
        joined.sources[i] = i == 0 ? sourceV : MergeSupport::sourceOf(M, cameras[i].get());
    }
    if (model == Model::Projective) {
        const Camera& V = *cameras[0];
        Eigen::MatrixXd R;
        Eigen::VectorXd t;
        // The K factor of PV replaces the stored K of the view. R and t are not used further,
        // since joined.P[0] already holds the whole matrix.
        VeskCore::CvUtils::decomposeProjectionMatrix(PV, joined.K[0], R, t);
        joined.D[0] = V.getCalibration()->getDistortion();
        joined.fixedIntrinsics[0] = static_cast<char>(!V.getCalibration()->getAdjustInternalParameters());
    }
    return joined;
}

bool mergeViewCluster(ViewCluster& F, ViewCluster& G, Model model)
{
    const MergeSupport::Settings s(F.getSettings(), 6);
    // Either argument may be the single view; if F is not, G is taken to be. S must hold a camera,
    // because its first one is read right away.
    ViewCluster& S = F.size() == 1 ? F : G;
    ViewCluster& M = &S == &F ? G : F;
    Camera* V = S.getCameras().front().get();
    const std::vector<ViewCluster::CameraHandle> multi(M.getCameras().begin(), M.getCameras().end());

    // The roles S and M do not matter here: F and G go in as the caller gave them.
    const MergeSupport::Refinement refinement =
        MergeSupport::refinementOf(F, G, model, s, model == Model::Projective ? 0 : 6);
    const CameraCalibration* sourceV = MergeSupport::sourceOf(S, V);
    const VeskCore::Pointer0<CameraCalibration> calibrationV = workingCalibration(M, multi, *V, sourceV, model);

    // The view posed against M's tracks.
    const Correspondences c = correspondencesOf(MergeSupport::commonTracks(S.getPoints(), M.getPoints()), M, V, multi);
    const int N = static_cast<int>(c.points.cols());
    // This test comes before any fitting, so the robust estimators do not run on fewer than
    // minimumMatches correspondences.
    if (N < s.minimumMatches) {
        logLine("View-Cluster merge rejected: too few matches (", N, ").");
        return false;
    }
    const PoseFit fit =
        model != Model::Projective ? exteriorOrientation(c, multi, *V, *calibrationV, model, s) : resection(c, *V, s);
    const int k = static_cast<int>(fit.inliers.size());
    // A second test with the same minimum, now on the inliers: enough common tracks may still
    // agree on no single pose.
    if (k < s.minimumMatches) {
        logLine("View-Cluster merge rejected: too few Inliers (", k, " / ", N, ").");
        return false;
    }
    logLine(model == Model::Projective ? "Resection Fitting. MSE: " : "Exterior Fitting. MSE: ",
            MergeSupport::fitError(fit.residuals, fit.inliers));

    // Held tracks keep M's positions, F's stored positions start the tracks,
    // and the single view's tracks stay while below the fit threshold.
    MergeSupport::JoinedCameras joined = joinCameras(S, M, multi, calibrationV, sourceV, fit.PV, model);
    // The completion refers to S, M, F and S's point list by address, so these have to stay alive
    // and in place until it is read in completeMerge.
    const MergeSupport::Completion completion{"View-Cluster", &S, &M, &M, &F, s.squaredThreshold,
                                              &S.getPoints(), s.fitThreshold};
    return MergeSupport::completeMerge(F, G, model, s, refinement, joined, completion);
}

} // namespace

// The three entry points differ only in the model. The order of the clusters matters: this one
// becomes F, whose settings steer the merge.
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

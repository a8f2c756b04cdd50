// The cluster-cluster merges: two clusters of two or more views aligned by
// a similarity (varying: 3-D/3-D; Euclidean: generalised pose and scale in
// both directions) or a space homography with self-calibration
// (projective), then the joined cluster adjusted.
#include "DozuViD/Clusterization/ViewCluster.h"

#include <limits>
#include <utility>

#include <Eigen/LU>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Clusterization/GDLSPPMEstimator.h"
#include "DozuViD/Clusterization/MergeSupport.h"
#include "DozuViD/MultiMatch/LogLine.h"
#include "DozuViD/Point.h"
#include "VeskCore/Math/AbsolutePPM.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/Math/Homography3DPPM.h"
#include "VeskCore/Math/MobSac.h"

namespace DozuViD {

using MergeSupport::Model;

namespace {

// Correspondences of the tracks positioned in both clusters (reference
// first) and their observations in every camera, undistorted.
void correspondences(const ViewCluster& U, const ViewCluster& W, const ViewCluster::CameraVector& cameras,
                     Eigen::MatrixXd& data, std::vector<Eigen::MatrixXd>& observed)
{
    ViewCluster* keyU = const_cast<ViewCluster*>(&U);
    ViewCluster* keyW = const_cast<ViewCluster*>(&W);
    std::vector<Eigen::Matrix<double, 6, 1>> columns;
    std::vector<Point*> used;
    Eigen::MatrixXd a, b;
    for (Point* p : MergeSupport::commonTracks(U.getPoints(), W.getPoints()))
        if (p->getClusterPosition(keyU, a) && p->getClusterPosition(keyW, b)) {
            Eigen::Matrix<double, 6, 1> c;
            c << a(0), a(1), a(2), b(0), b(1), b(2);
            columns.push_back(c);
            used.push_back(p);
        }
    const Eigen::Index N = static_cast<Eigen::Index>(columns.size());
    data.resize(6, N);
    for (Eigen::Index j = 0; j < N; ++j)
        data.col(j) = columns[static_cast<std::size_t>(j)];
    observed.assign(cameras.size(), Eigen::MatrixXd::Constant(2, N, std::numeric_limits<double>::quiet_NaN()));
    Eigen::Vector2d uv;
    for (std::size_t c = 0; c < cameras.size(); ++c) {
        for (Eigen::Index j = 0; j < N; ++j)
            if (used[static_cast<std::size_t>(j)]->getObservation(cameras[c].get(), uv))
                observed[c].col(j) = uv;
        const auto calibration = cameras[c]->getCalibration();
        VeskCore::CvUtils::undistortPoints(observed[c], cameras[c]->getK(), calibration->getKInverse(),
                                           calibration->getDistortion());
    }
}

// A Euclidean merge: the similarity between the frames, fitted both ways
// on the common tracks (the better fit kept), as the transform of G's
// cameras into F's frame; false when too few tracks support it.
bool similarityOfFrames(ViewCluster& F, ViewCluster& G, const MergeSupport::Settings& s, Eigen::Matrix4d& moveW)
{
    const ViewCluster::PointList common = MergeSupport::commonTracks(F.getPoints(), G.getPoints());
    Eigen::MatrixXd rowA, rowB;
    VeskCore::MobSac<VeskCore::gDLSPPM> a = buildGDLSPPMEstimator(common, F, G, rowA);
    VeskCore::MobSac<VeskCore::gDLSPPM> b = buildGDLSPPMEstimator(common, G, F, rowB);
    const std::vector<std::int32_t> ia = a.run(rowA, s.fitThreshold, s.ransacIterations, true, nullptr,
                                               10.0 * s.fitThreshold);
    // The second fit continues the first one's random sequence.
    b.random() = a.random();
    const std::vector<std::int32_t> ib = b.run(rowB, s.fitThreshold, s.ransacIterations, true, nullptr,
                                               10.0 * s.fitThreshold);
    const bool first = ia.size() >= ib.size();
    const int k = static_cast<int>(first ? ia.size() : ib.size());
    if (k < s.minimumMatches) {
        logLine("Absolute failed: too few Inliers (", k, " / ", static_cast<long>(first ? rowA.cols() : rowB.cols()),
                ").");
        return false;
    }
    VeskCore::gDLSPPM model = first ? a.getModel() : b.getModel();
    Eigen::VectorXd residuals;
    model.computeResiduals(first ? rowA : rowB, residuals);
    logLine("Absolute fitting. MSE: ", MergeSupport::fitError(residuals, first ? ia : ib));
    const Eigen::Matrix4d M = model.getMatrix();
    const Eigen::Matrix4d S = first ? M : Eigen::Matrix4d(M.inverse());
    moveW = S.inverse();
    return true;
}

// Without fixed intrinsics: the absolute orientation (varying) or the space
// homography (projective) of W's cameras into U's frame, fitted on the
// tracks both clusters position; false when too few tracks support it.
bool transformOfFrames(const ViewCluster& U, const ViewCluster& W, const ViewCluster::CameraVector& cameras,
                       const ViewCluster::Matrices& P, Model model, const MergeSupport::Settings& s,
                       Eigen::Matrix4d& moveW)
{
    const int nU = static_cast<int>(U.size());
    Eigen::MatrixXd data;
    std::vector<Eigen::MatrixXd> observed;
    correspondences(U, W, cameras, data, observed);
    const int N = static_cast<int>(data.cols());
    if (N < s.minimumMatches) {
        logLine("Cluster-Cluster merge rejected: too few matches (", N, ").");
        return false;
    }
    std::vector<std::int32_t> inliers;
    Eigen::VectorXd residuals;
    if (model == Model::Varying) {
        VeskCore::MobSac<VeskCore::AbsolutePPM> estimator(VeskCore::AbsolutePPM(P, nU, observed));
        inliers = estimator.run(data, s.fitThreshold, s.ransacIterations, false, false);
        VeskCore::AbsolutePPM best = estimator.getModel();
        best.computeResiduals(data, residuals);
        moveW = Eigen::Matrix4d(best.getMatrix()).inverse();
    } else {
        VeskCore::MobSac<VeskCore::Homography3DPPM> estimator(VeskCore::Homography3DPPM(P, nU, observed));
        inliers = estimator.run(data, s.fitThreshold, s.ransacIterations, false, false);
        VeskCore::Homography3DPPM best = estimator.getModel();
        best.computeResiduals(data, residuals);
        moveW = best.getMatrix();
    }
    const int k = static_cast<int>(inliers.size());
    if (k < s.minimumMatches) {
        logLine("Cluster-Cluster merge rejected: too few Inliers (", k, " / ", N, ").");
        return false;
    }
    logLine(model == Model::Projective ? "Space Homography fitting. MSE: " : "Absolute fitting. MSE: ",
            MergeSupport::fitError(residuals, inliers));
    return true;
}

bool mergeClusterCluster(ViewCluster& F, ViewCluster& G, Model model)
{
    const MergeSupport::Settings s(F.getSettings(), 7);
    const MergeSupport::Refinement refinement = MergeSupport::refinementOf(F, G, model, s);
    // The reference frame: F's, unless only G is metric (projective).
    const bool swap = model == Model::Projective && !F.isEuclidean() && G.isEuclidean();
    ViewCluster& U = swap ? G : F;
    ViewCluster& W = swap ? F : G;
    ViewCluster::CameraVector cameras(U.getCameras().begin(), U.getCameras().end());
    cameras.insert(cameras.end(), W.getCameras().begin(), W.getCameras().end());
    const std::size_t count = cameras.size();
    const std::size_t nU = U.size();
    ViewCluster::Matrices P(count), K(count);
    for (std::size_t i = 0; i < count; ++i) {
        P[i] = cameras[i]->getProjectionMatrix();
        K[i] = cameras[i]->getCalibration()->getK();
    }

    // The transform of W's cameras into U's frame.
    Eigen::Matrix4d moveW = Eigen::Matrix4d::Identity();
    if (model == Model::Euclidean ? !similarityOfFrames(F, G, s, moveW)
                                  : !transformOfFrames(U, W, cameras, P, model, s, moveW))
        return false;

    // Camera arrays, U's first.
    MergeSupport::JoinedCameras joined;
    joined.D.assign(count, Eigen::VectorXd::Zero(5));
    joined.fixedIntrinsics.assign(count, 1);
    joined.sources.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (i >= nU)
            P[i] = MergeSupport::rewrite(P[i], moveW);
        const auto calibration = cameras[i]->getCalibration();
        joined.D[i] = calibration->getDistortion();
        joined.fixedIntrinsics[i] = static_cast<char>(!calibration->getAdjustInternalParameters());
        joined.sources[i] = MergeSupport::sourceOf(i < nU ? U : W, cameras[i].get());
    }
    joined.cameras = std::move(cameras);
    joined.P = std::move(P);
    joined.K = std::move(K);

    // Held tracks keep F's positions; U's stored positions start the tracks.
    const MergeSupport::Completion completion{"Cluster-Cluster", &U, &W, &F, &U, s.fitThreshold};
    return MergeSupport::completeMerge(F, G, model, s, refinement, joined, completion);
}

} // namespace

bool ViewCluster::mergeClusterClusterEuclidean(ViewCluster& other)
{
    return mergeClusterCluster(*this, other, Model::Euclidean);
}
bool ViewCluster::mergeClusterClusterVarying(ViewCluster& other)
{
    return mergeClusterCluster(*this, other, Model::Varying);
}
bool ViewCluster::mergeClusterClusterProjective(ViewCluster& other)
{
    return mergeClusterCluster(*this, other, Model::Projective);
}

} // namespace DozuViD

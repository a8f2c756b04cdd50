// The view-view merges: two single-view clusters joined by a robust
// fundamental matrix, the relative pose of the calibrated pair and a two-view
// adjustment.
#include "DozuViD/Clusterization/ViewCluster.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Clusterization/MergeSupport.h"
#include "DozuViD/MultiMatch/LogLine.h"
#include "DozuViD/Point.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/Math/DenseDecompositions.h"
#include "VeskCore/Math/Essential.h"
#include "VeskCore/Math/Fundamental.h"
#include "VeskCore/Math/Homography2D.h"
#include "VeskCore/Math/MobSac.h"
#include "VeskCore/Math/SelfCalibration.h"
#include "VeskCore/Math/TwoViewPose.h"

namespace DozuViD {

using MergeSupport::Model;

namespace {

Eigen::Matrix3d cross(const Eigen::Vector3d& e)
{
    Eigen::Matrix3d m;
    m << 0, -e(2), e(1), e(2), 0, -e(0), -e(1), e(0), 0;
    return m;
}

// Least ray angle of a match that supports a relative pose.
constexpr double kMinimumRayAngleDegrees = 0.5;
// The largest relative difference of the focal lengths a two-view
// self-calibration may give two views of one calibration.
constexpr double kSameFocalTolerance = 0.1;

// The relative pose of a calibrated pair: the motions of the essential matrix
// nearest to K1^T F K0, of a five-point essential matrix and of a homography,
// the last two fitted robustly to all matches, compete on the inliers of F by
// a truncated cost: each match's larger reprojection error after
// triangulation, capped at the reprojection threshold, and the cap for a
// match behind a view or seen under rays closer than the least angle. A
// fundamental matrix fitted to matches that lie mostly near a plane is poorly
// determined and may be far from every motion, so its own motion is only one
// candidate (kept on a tie). Returns the number of inliers that support the
// chosen motion.
int calibratedRelativePose(const Eigen::MatrixXd& data, const std::vector<std::int32_t>& buckets,
                           const std::vector<std::int32_t>& inliers, const Eigen::MatrixXd& F,
                           const Eigen::Matrix3d& K0, const Eigen::Matrix3d& K1, const MergeSupport::Settings& s,
                           Eigen::MatrixXd& R, Eigen::VectorXd& t)
{
    using VeskCore::TwoViewPose::Candidate;
    std::vector<Candidate> candidates[3];
    candidates[0] =
        VeskCore::TwoViewPose::fromEssential(VeskCore::Essential::nearest(K1.transpose() * Eigen::Matrix3d(F) * K0));
    VeskCore::MobSac<VeskCore::Essential> essential(VeskCore::Essential(K0, K1));
    if (static_cast<int>(essential.estimate(data, s.pInlier, s.sigmaNoise, 4, s.ransacIterations, false, true,
                                            &buckets)
                             .size()) >= s.minimumMatches)
        candidates[1] = VeskCore::TwoViewPose::fromEssential(essential.model().getMatrix());
    VeskCore::MobSac<VeskCore::Homography2D> homography;
    if (static_cast<int>(homography.estimate(data, s.pInlier, s.sigmaNoise, 4, s.ransacIterations, true, false,
                                             &buckets)
                             .size()) >= s.minimumMatches)
        candidates[2] = VeskCore::TwoViewPose::fromHomography(Eigen::Matrix3d(homography.model().getMatrix()), K0, K1);
    Eigen::MatrixXd scored(4, static_cast<Eigen::Index>(inliers.size()));
    for (std::size_t k = 0; k < inliers.size(); ++k)
        scored.col(static_cast<Eigen::Index>(k)) = data.col(inliers[k]);
    static const char* const names[3] = {"fundamental", "essential", "homography"};
    VeskCore::TwoViewPose::Support best;
    int bestSource = -1;
    const double threshold = std::sqrt(s.squaredThreshold);
    // Every candidate scored side by side; the first of the lowest cost wins.
    std::vector<std::pair<int, const Candidate*>> all;
    for (int source = 0; source < 3; ++source)
        for (const Candidate& c : candidates[source])
            all.emplace_back(source, &c);
    std::vector<VeskCore::TwoViewPose::Support> supports(all.size());
#pragma omp parallel for schedule(dynamic, 1) if (all.size() > 1 && scored.cols() > 200)
    for (int k = 0; k < static_cast<int>(all.size()); ++k)
        supports[static_cast<std::size_t>(k)] = VeskCore::TwoViewPose::support(
            *all[static_cast<std::size_t>(k)].second, K0, K1, scored, threshold, kMinimumRayAngleDegrees);
    for (std::size_t k = 0; k < all.size(); ++k)
        if (bestSource < 0 || supports[k].cost < best.cost) {
            best = std::move(supports[k]);
            bestSource = all[k].first;
            R = all[k].second->R;
            t = all[k].second->t;
        }
    if (bestSource >= 0)
        logLine("Relative pose from the ", names[bestSource], " matrix: ", static_cast<long>(best.columns.size()),
                " / ", static_cast<long>(scored.cols()), " inliers, median ray angle ", best.medianAngleDegrees, ".");
    return static_cast<int>(best.columns.size());
}

// Each track's pixel in the two views (NaN where a view lacks it).
std::vector<Eigen::MatrixXd> observePair(const ViewCluster::PointList& matches, const Camera* a, const Camera* b)
{
    const int N = static_cast<int>(matches.size());
    std::vector<Eigen::MatrixXd> observed(2, Eigen::MatrixXd::Constant(2, N, std::numeric_limits<double>::quiet_NaN()));
    Eigen::Vector2d uv;
    for (int j = 0; j < N; ++j) {
        if (matches[static_cast<std::size_t>(j)]->getObservation(a, uv))
            observed[0].col(j) = uv;
        if (matches[static_cast<std::size_t>(j)]->getObservation(b, uv))
            observed[1].col(j) = uv;
    }
    return observed;
}

// Without fixed intrinsics: the views' distortions, the pixels undistorted
// for the fit and, with varying intrinsics, the views' calibrations and the
// lists undistorted with them.
void undistortPair(const Camera* const views[2], Model model, std::vector<Eigen::MatrixXd>& observed,
                   ObservationLists& lists, ViewCluster::Matrices& K, ViewCluster::Vectors& D)
{
    for (int v = 0; v < 2; ++v) {
        const std::size_t i = static_cast<std::size_t>(v);
        const auto calibration = views[v]->getCalibration();
        D[i] = calibration->getDistortion();
        if (model == Model::Varying)
            K[i] = views[v]->getK();
        VeskCore::CvUtils::undistortPoints(observed[i], views[v]->getK(), calibration->getKInverse(), D[i]);
        if (model == Model::Varying) {
            const Eigen::MatrixXd Kv = views[v]->getK();
            VeskCore::CvUtils::undistortObservations(lists[i], Kv, Kv.inverse(), D[i]);
        }
    }
}

// The robust fundamental matrix of a pair: the stacked pixels, their
// buckets, the inliers and the matrix.
struct PairFit {
    Eigen::MatrixXd data;
    std::vector<std::int32_t> buckets;
    std::vector<std::int32_t> inliers;
    Eigen::MatrixXd F;
};

PairFit fitFundamental(const std::vector<Eigen::MatrixXd>& observed, const Camera& a, const MergeSupport::Settings& s)
{
    const std::uint32_t bucketSide = a.getWidth() / static_cast<std::uint32_t>(std::max(s.bucketsPerWidth, 1));
    PairFit fit;
    fit.data.resize(4, observed[0].cols());
    fit.data.topRows(2) = observed[0];
    fit.data.bottomRows(2) = observed[1];
    fit.buckets = VeskCore::buildBuckets(
        fit.data, {static_cast<std::int32_t>(a.getWidth()), static_cast<std::int32_t>(a.getHeight())}, bucketSide);
    VeskCore::MobSac<VeskCore::Fundamental> estimator;
    fit.inliers = estimator.estimate(fit.data, s.pInlier, s.sigmaNoise, 4, s.ransacIterations, true, true, &fit.buckets);
    const VeskCore::Fundamental fundamental = estimator.getModel();
    fit.F = fundamental.getMatrix();
    Eigen::VectorXd residuals;
    fundamental.computeResiduals(fit.data, residuals);
    logLine("Foundamental Fitting. MSE: ", MergeSupport::fitError(residuals, fit.inliers));
    return fit;
}

// A projective pair: the canonical cameras of F upgraded by
// self-calibration (one calibration when both views share a source), their
// calibrations, and the relative pose of the inliers; false when either
// fails.
bool upgradeProjectivePair(const Eigen::MatrixXd& F, const Camera& a, const Camera& b, bool sameSource,
                           const std::vector<Eigen::MatrixXd>& inlierPoints, ViewCluster::Matrices& K,
                           Eigen::MatrixXd& R, Eigen::VectorXd& t)
{
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(F, Eigen::ComputeFullU);
    const Eigen::Vector3d e = svd.matrixU().col(2);
    std::vector<Eigen::MatrixXd> projective(2, Eigen::MatrixXd::Zero(3, 4));
    projective[0].leftCols(3).setIdentity();
    projective[1].leftCols(3) = cross(e) * F;
    projective[1].col(3) = e;
    Eigen::MatrixXd sizes(2, 2);
    sizes << a.getWidth(), b.getWidth(), a.getHeight(), b.getHeight();
    VeskCore::SelfCalibration selfCalibration(projective, sizes, sameSource);
    selfCalibration.setParameters(1, 200);
    if (selfCalibration.compute() > 1e-4) {
        logLine("Autocalibration failed (error too high). ");
        return false;
    }
    const std::vector<Eigen::MatrixXd>& upgraded = selfCalibration.getProjectionMatrices();
    for (int v = 0; v < 2; ++v) {
        Eigen::MatrixXd Rv;
        Eigen::VectorXd tv;
        VeskCore::CvUtils::decomposeProjectionMatrix(upgraded[static_cast<std::size_t>(v)],
                                                     K[static_cast<std::size_t>(v)], Rv, tv);
        K[static_cast<std::size_t>(v)](0, 1) = 0.0;
    }
    // Two views of one calibration upgraded to different focal lengths: the
    // pair does not determine the calibration (a near-degenerate geometry),
    // and taking one of them would start the cluster from a wrong focal
    // length.
    if (sameSource) {
        const double f0 = std::abs(K[0](0, 0)), f1 = std::abs(K[1](0, 0));
        if (!(std::abs(f0 - f1) <= kSameFocalTolerance * std::max(f0, f1))) {
            logLine("Autocalibration failed (the views of one calibration upgraded to focal lengths ", f0, " and ", f1,
                    " px).");
            return false;
        }
    }
    if (!VeskCore::CvUtils::relativePoseFromFundamental(K, inlierPoints, F, R, t, false)) {
        logLine("View-View merge rejected: Visibility adjustment failed.");
        return false;
    }
    return true;
}

bool mergeViewView(ViewCluster& A, ViewCluster& B, Model model)
{
    const MergeSupport::Settings s(A.getSettings(), 8);
    const int n = static_cast<int>(A.size() + B.size());
    const MergeSupport::Refinement refinement = MergeSupport::refinementOf(A, B, model, s);

    Camera* a = A.getCameras().front().get();
    Camera* b = B.getCameras().front().get();

    // The common tracks and their pixels, undistorted unless the
    // intrinsics are fixed.
    ViewCluster::PointList matches = MergeSupport::commonTracks(A.getPoints(), B.getPoints());
    const int N = static_cast<int>(matches.size());
    if (N < s.minimumMatches) {
        logLine("View-View merge rejected: too few matches (", N, ").");
        return false;
    }
    std::vector<Eigen::MatrixXd> observed = observePair(matches, a, b);
    ObservationLists lists = VeskCore::CvUtils::matricesToObservations(observed);
    const Camera* const views[2] = {a, b};
    ViewCluster::Matrices K(2);
    ViewCluster::Vectors D(2, Eigen::VectorXd::Zero(5));
    if (model != Model::Euclidean)
        undistortPair(views, model, observed, lists, K, D);

    // The fundamental matrix and, with known intrinsics, the relative pose.
    const PairFit fit = fitFundamental(observed, *a, s);
    const int k = static_cast<int>(fit.inliers.size());
    if (k < s.minimumMatches) {
        logLine("View-View merge rejected: too few Inliers (", k, " / ", N, ").");
        return false;
    }
    if (model == Model::Euclidean) {
        K[0] = a->getCalibration()->getK();
        K[1] = b->getCalibration()->getK();
    }
    Eigen::MatrixXd R;
    Eigen::VectorXd t;
    if (model != Model::Projective) {
        if (calibratedRelativePose(fit.data, fit.buckets, fit.inliers, fit.F, K[0], K[1], s, R, t) <
            s.minimumMatches) {
            logLine("View-View merge rejected: sr decomposition failed.");
            return false;
        }
    }
    std::vector<std::uint32_t> keep = MergeSupport::toIndices(fit.inliers);
    Eigen::MatrixXd none;
    ViewCluster::keepPoints(keep, lists, matches, none);
    const int M = static_cast<int>(matches.size());
    const ObservationLists fullLists = lists;
    const ViewCluster::PointList fullMatches = matches;
    const CameraCalibration* sourceA = MergeSupport::sourceOf(A, a);
    const CameraCalibration* sourceB = MergeSupport::sourceOf(B, b);
    if (model == Model::Projective &&
        !upgradeProjectivePair(fit.F, *a, *b, sourceA == sourceB, VeskCore::CvUtils::observationsToMatrices(lists), K,
                               R, t))
        return false;

    // The pair's cameras and the inliers' positions.
    ViewCluster::Matrices P(2, Eigen::MatrixXd::Zero(3, 4));
    P[0] = K[0] * Eigen::MatrixXd::Identity(3, 4);
    Eigen::MatrixXd Rt(3, 4);
    Rt << R, t;
    P[1] = K[1] * Rt;
    Eigen::MatrixXd X;
    A.preparePoints(P, lists, matches, X);
    ViewCluster::filterPoints(P, K, lists, matches, X, 0.0, {}, std::numeric_limits<double>::max());
    if (static_cast<int>(matches.size()) < s.minimumMatches) {
        logLine("View-View merge rejected: too few Inliers After reprojection (", static_cast<int>(matches.size()),
                " / ", M, ").");
        return false;
    }

    // The two-view adjustment (every track), then the write-back.
    const ViewCluster::CameraVector cameras = {A.getCameras().front(), B.getCameras().front()};
    ViewCluster::MergeAdjustmentOptions adjustment = MergeSupport::adjustmentOf(s, model, refinement);
    adjustment.tracksPerCamera = 0;
    bool adjusted = false;
    if (model == Model::Euclidean) {
        adjusted = A.adjustMerge(K, lists, fullLists, P, {1, 0}, X, fullMatches, matches, cameras, adjustment);
    } else {
        ObservationLists full = fullLists;
        const ViewCluster::CameraFlags fixedIntrinsics = {
            static_cast<char>(!a->getCalibration()->getAdjustInternalParameters()),
            static_cast<char>(!b->getCalibration()->getAdjustInternalParameters())};
        const std::vector<int> groups = {0, sourceA == sourceB ? 0 : 1};
        adjusted = A.adjustMergeWithIntrinsics(K, lists, D, full, P, {0, 0}, fixedIntrinsics, groups, X, fullMatches,
                                               matches, cameras, adjustment);
    }
    if (!adjusted)
        return false;

    logLine("Merge Successful - Points: ", static_cast<long>(X.cols()), " Cameras: ", n);
    for (Eigen::Index j = 0; j < X.cols(); ++j)
        if (!std::isnan(X(0, j)))
            matches[static_cast<std::size_t>(j)]->setClusterPosition(&A, X.col(j));
    MergeSupport::writeBack(A, B, model, refinement, cameras, P, K, D);
    return true;
}

} // namespace

bool ViewCluster::mergeViewViewEuclidean(ViewCluster& other) { return mergeViewView(*this, other, Model::Euclidean); }
bool ViewCluster::mergeViewViewVarying(ViewCluster& other) { return mergeViewView(*this, other, Model::Varying); }
bool ViewCluster::mergeViewViewProjective(ViewCluster& other)
{
    return mergeViewView(*this, other, Model::Projective);
}

} // namespace DozuViD

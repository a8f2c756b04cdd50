// The relative orientation of the two views of a match from their shared
// tracks, for the global orientation.
#include "DozuViD/ViewMatch.h"

#include <cmath>
#include <random>
#include <vector>

#include <Eigen/LU>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Clusterization/BundleAdjust.h"
#include "DozuViD/Point.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/Math/Essential.h"
#include "VeskCore/Math/Fundamental.h"
#include "VeskCore/Math/Homography2D.h"
#include "VeskCore/Math/MathUtils.h"
#include "VeskCore/Math/MobSac.h"
#include "VeskCore/Math/MobSacImpl.h" // the estimator over the model below
#include "VeskCore/Math/TwoViewPose.h"
#include "VeskCore/RandomDraws.h"

namespace DozuViD {

namespace {

constexpr Eigen::Index kMaxTracks = 1500;
constexpr Eigen::Index kMaxPoseTracks = 200;
constexpr std::size_t kMaxAdjustedTracks = 500;

// Columns of m in the order of keep.
Eigen::MatrixXd gather(const Eigen::MatrixXd& m, const std::vector<std::uint32_t>& keep)
{
    Eigen::MatrixXd out(m.rows(), static_cast<Eigen::Index>(keep.size()));
    for (std::size_t i = 0; i < keep.size(); ++i)
        out.col(static_cast<Eigen::Index>(i)) = m.col(keep[i]);
    return out;
}

// The homography model with the exact null space for a minimal sample (the
// estimate the linear one gives on exact data, at a fraction of the cost of
// its singular value decomposition); a refit on more columns stays linear.
class SampleHomography : public VeskCore::Homography2D {
public:
    void fit(const Eigen::MatrixXd& data)
    {
        if (data.cols() == getSampleSize())
            computeExact(data);
        else
            compute(data);
    }
};

// Samples drawn for the essential matrix and for the homography of a pair.
constexpr int kRobustIterations = 500;
// Least ray angle of a correspondence that supports a relative pose.
constexpr double kMinimumRayAngleDegrees = 0.5;

// The relative pose of a calibrated pair: the motion of the fundamental
// matrix (fitted linearly to every correspondence), the four of a robust
// five-point essential matrix and those of a robust homography compete on all
// correspondences by the truncated cost of their support. On tracks that lie
// mostly near one plane the linear fundamental matrix is poorly determined
// and its motion may be far off, so it is only one candidate (kept on a tie).
// False when no candidate has support.
bool bestCalibratedPose(const Eigen::MatrixXd& data, const Eigen::Matrix3d& K1, const Eigen::Matrix3d& K2,
                        double threshold, const Eigen::MatrixXd* R0, const Eigen::VectorXd* t0, Eigen::Matrix3d& R,
                        Eigen::Vector3d& t)
{
    using VeskCore::TwoViewPose::Candidate;
    std::vector<Candidate> candidates;
    if (R0 && t0)
        candidates.push_back({Eigen::Matrix3d(*R0), Eigen::Vector3d(*t0)});
    const double squaredThreshold = threshold * threshold;
    if (data.cols() >= VeskCore::Essential::getMinimumRefineSize()) {
        VeskCore::MobSac<VeskCore::Essential> essential(VeskCore::Essential(K1, K2));
        if (essential.run(data, squaredThreshold, kRobustIterations, false, true).size() >=
            static_cast<std::size_t>(VeskCore::Essential::getMinimumRefineSize())) {
            const std::vector<Candidate> motions = VeskCore::TwoViewPose::fromEssential(essential.model().getMatrix());
            candidates.insert(candidates.end(), motions.begin(), motions.end());
        }
        VeskCore::MobSac<SampleHomography> homography;
        if (homography.run(data, squaredThreshold, kRobustIterations, true, false).size() >= 8) {
            const std::vector<Candidate> motions = VeskCore::TwoViewPose::fromHomography(
                Eigen::Matrix3d(homography.model().getMatrix()), K1, K2);
            candidates.insert(candidates.end(), motions.begin(), motions.end());
        }
    }
    bool found = false;
    double bestCost = 0.0;
    for (const Candidate& c : candidates) {
        const VeskCore::TwoViewPose::Support support =
            VeskCore::TwoViewPose::support(c, K1, K2, data, threshold, kMinimumRayAngleDegrees);
        // The fundamental matrix's motion stands even without support, as
        // before; another candidate needs support and a lower cost.
        const bool fundamental = R0 && &c == &candidates.front();
        if (!fundamental && (support.columns.empty() || (found && !(support.cost < bestCost))))
            continue;
        found = true;
        bestCost = support.cost;
        R = c.R;
        t = c.t;
    }
    return found;
}

} // namespace

std::int32_t ViewMatch::computeRelativeOrientation(Eigen::Matrix3d& R, Eigen::Vector3d& t, std::int32_t minInliers,
                                                   double threshold) const
{
    const Camera* first = mFirstCamera;
    const Camera* second = mSecondCamera;
    if (!first || !second)
        return 0;
    const VeskCore::Pointer0<CameraCalibration> calibration1 = first->getCalibration();
    const VeskCore::Pointer0<CameraCalibration> calibration2 = second->getCalibration();
    if (!calibration1 || !calibration2 || calibration1->isAutocalibrated() || calibration2->isAutocalibrated())
        return 0;
    const Eigen::MatrixXd K1 = calibration1->getK();
    const Eigen::MatrixXd K2 = calibration2->getK();

    std::vector<const Point*> tracks(mPoints.begin(), mPoints.end());
    if (tracks.size() > kMaxPoseTracks) {
        std::mt19937 generator(0u);
        VeskCore::shuffle(tracks, generator);
    }

    // Correspondences of the tracks that more than two cameras see.
    Eigen::MatrixXd data(4, std::min<Eigen::Index>(kMaxTracks, static_cast<Eigen::Index>(tracks.size())));
    Eigen::Index n = 0;
    Eigen::Vector2d a, b;
    for (const Point* track : tracks) {
        if (n == kMaxTracks)
            break;
        if (!track || track->getObservations().size() < 3 || !track->getObservation(first, a) ||
            !track->getObservation(second, b))
            continue;
        data.col(n++) << a, b;
    }
    data.conservativeResize(4, n);
    if (n < minInliers || n < 8)
        return 0;

    const Eigen::MatrixXd F = VeskCore::Fundamental::computeMatrix(data);
    Eigen::MatrixXd x1 = data.topRows(2), x2 = data.bottomRows(2);
    const Eigen::Index head = std::min(n, kMaxPoseTracks);
    Eigen::MatrixXd R0;
    Eigen::VectorXd t0;
    const bool fundamentalPose = VeskCore::CvUtils::relativePoseFromFundamental(
        {K1, K2}, {x1.leftCols(head), x2.leftCols(head)}, F, R0, t0, true);
    Eigen::Matrix3d bestR;
    Eigen::Vector3d bestT;
    if (!bestCalibratedPose(data, K1, K2, threshold, fundamentalPose ? &R0 : nullptr, fundamentalPose ? &t0 : nullptr,
                            bestR, bestT))
        return 0;
    R = bestR;
    t = bestT;

    std::vector<Eigen::MatrixXd> P(2, Eigen::MatrixXd(3, 4));
    P[0] << K1, Eigen::Vector3d::Zero();
    Eigen::Matrix<double, 3, 4> Rt;
    Rt << R, t;
    P[1] = K2 * Rt;

    // In front of both cameras.
    Eigen::MatrixXd X;
    VeskCore::CvUtils::triangulate(P, {x1, x2}, X, 20);
    std::vector<std::uint32_t> front;
    front.reserve(static_cast<std::size_t>(n));
    for (Eigen::Index i = 0; i < X.cols(); ++i) {
        const Eigen::Vector3d Xi = X.col(i);
        if (Xi.z() >= 0.0 && (R * Xi + t).z() >= 0.0)
            front.push_back(static_cast<std::uint32_t>(i));
    }
    if (static_cast<std::int64_t>(front.size()) < minInliers)
        return 0;
    X = gather(X, front);
    x1 = gather(x1, front);
    x2 = gather(x2, front);

    // Without reprojection-error outliers (X84), at most 500 of them.
    Eigen::VectorXd errors;
    VeskCore::CvUtils::reprojectionErrors(P, {x1, x2}, X, errors);
    std::vector<std::uint32_t> inliers =
        VeskCore::CvUtils::x84Inliers(std::vector<double>(errors.data(), errors.data() + errors.size()), 5.2, nullptr,
                                      2.220446049250313e-16);
    if (inliers.size() > kMaxAdjustedTracks) {
        std::mt19937 generator(0u);
        VeskCore::shuffle(inliers, generator);
        inliers.resize(kMaxAdjustedTracks);
    }
    if (static_cast<std::int64_t>(inliers.size()) < minInliers)
        return 0;
    X = gather(X, inliers);
    x1 = gather(x1, inliers);
    x2 = gather(x2, inliers);

    // Two-view adjustment with camera 1 held and the intrinsics fixed.
    BundleAdjustmentOptions options;
    options.minIterations = 1;
    options.maxIterations = 20;
    options.robustThreshold = threshold;
    options.multithreaded = false;
    std::vector<Eigen::MatrixXd> K = {K1, K2};
    std::vector<Eigen::VectorXd> distortion(2, Eigen::VectorXd::Zero(5));
    bundleAdjust(options, K, distortion, P, {1, 0}, {1, 1}, {0, 0}, VeskCore::CvUtils::makeObservations({x1, x2}), X);
    VeskCore::CvUtils::reprojectionErrors(P, {x1, x2}, X, errors);

    // Well within the threshold and seen from rays more than 0.5 degrees apart.
    const Eigen::Matrix3d M1 = P[0].leftCols(3).inverse();
    const Eigen::Matrix3d M2 = P[1].leftCols(3).inverse();
    const double squaredThreshold = threshold * threshold;
    const double cosine = std::cos(VeskCore::Math::pi() * 0.5 / 180.0);
    std::int32_t kept = 0;
    for (Eigen::Index i = 0; i < X.cols(); ++i) {
        const Eigen::Vector3d r1 = (M1 * Eigen::Vector3d(x1(0, i), x1(1, i), 1.0)).normalized();
        const Eigen::Vector3d r2 = (M2 * Eigen::Vector3d(x2(0, i), x2(1, i), 1.0)).normalized();
        if (squaredThreshold > errors(i) && r1.dot(r2) < cosine)
            ++kept;
    }
    if (kept < minInliers)
        return 0;

    const Eigen::MatrixXd pose = calibration2->getKInverse() * P[1];
    R = pose.leftCols(3);
    t = pose.col(3);
    return kept;
}

} // namespace DozuViD

// The adjusted merge: bundle adjustment of an aligned merge working set in
// an outer loop of adjust, restore and filter.
#include "DozuViD/Clusterization/ViewCluster.h"

#include <limits>

#include "VeskCore/Math/DenseDecompositions.h"

#include "DozuViD/Clusterization/BundleAdjust.h"
#include "DozuViD/MultiMatch/LogLine.h"
#include "VeskCore/Math/CvUtils.h"

namespace DozuViD {

namespace {

double meanSquaredError(const ViewCluster::Matrices& P, const ObservationLists& observations,
                        const Eigen::MatrixXd& X, Eigen::VectorXd& errors)
{
    if (X.cols() == 0) {
        errors.resize(0);
        return 0.0;
    }
    return VeskCore::CvUtils::reprojectionErrors(P, observations, X, errors);
}

std::vector<double> toVector(const Eigen::VectorXd& v) { return std::vector<double>(v.data(), v.data() + v.size()); }

} // namespace

bool ViewCluster::adjustMerge(Matrices& K, ObservationLists& observations, const ObservationLists& fullObservations,
                              Matrices& P, const CameraFlags& fixedCameras, Eigen::MatrixXd& X,
                              const PointList& fullPoints, PointList& points, const CameraVector& cameras,
                              std::int32_t minIterations, std::int32_t maxIterations, std::int32_t outerIterations,
                              double squaredThreshold, std::int32_t minPoints, std::int32_t tracksPerCamera)
{
    Eigen::VectorXd errors;
    const double before = meanSquaredError(P, observations, X, errors);
    const std::size_t n = P.size();
    Vectors distortion(n, Eigen::VectorXd::Zero(5));
    const CameraFlags fixedIntrinsics(n, 1);
    const std::vector<int> calibrationIndex(n, 0);

    int total = 0;
    for (std::int32_t pass = 0; pass < outerIterations; ++pass) {
        if (tracksPerCamera > 0) {
            if (pass > 0)
                meanSquaredError(P, observations, X, errors);
            subsamplePoints(cameras, P, observations, points, X, toVector(errors), tracksPerCamera, {});
        }
        BundleAdjustmentOptions options;
        options.minIterations = minIterations;
        options.maxIterations = maxIterations;
        options.robustThreshold = std::sqrt(squaredThreshold);
        total += bundleAdjust(options, K, distortion, P, fixedCameras, fixedIntrinsics, calibrationIndex,
                              observations, X);
        const std::size_t adjusted = points.size();
        restorePoints(P, fullObservations, fullPoints, X);
        observations = fullObservations;
        points = fullPoints;
        filterPoints(P, K, observations, points, X, squaredThreshold, {}, std::numeric_limits<double>::max());
        if (points.size() == adjusted)
            break;
    }
    if (static_cast<std::int64_t>(points.size()) < minPoints) {
        logLine("Merge rejected: Bundle Adjustment failed ");
        return false;
    }
    const double after = meanSquaredError(P, observations, X, errors);
    logLine("BA Stats - Iterations: ", total, " MSE Before: ", before, " MSE After: ", after);
    return true;
}

bool ViewCluster::adjustMergeWithIntrinsics(Matrices& K, ObservationLists& observations, Vectors& distortion,
                                            ObservationLists& fullObservations, Matrices& P,
                                            const CameraFlags& fixedCameras, const CameraFlags& fixedIntrinsics,
                                            const std::vector<int>& calibrationIndex, Eigen::MatrixXd& X,
                                            const PointList& fullPoints, PointList& points,
                                            const CameraVector& cameras, std::int32_t minIterations,
                                            std::int32_t maxIterations, std::int32_t outerIterations,
                                            bool adjustRadial, bool adjustTangential, bool adjustFocal,
                                            bool adjustPrincipalPoint, double squaredThreshold,
                                            std::int32_t minPoints, std::int32_t tracksPerCamera)
{
    Eigen::VectorXd errors;
    const double before = meanSquaredError(P, observations, X, errors);
    const int n = static_cast<int>(P.size());

    int total = 0;
    for (std::int32_t pass = 0; pass < outerIterations; ++pass) {
        if (tracksPerCamera > 0) {
            if (pass > 0)
                meanSquaredError(P, observations, X, errors);
            subsamplePoints(cameras, P, observations, points, X, toVector(errors), tracksPerCamera, {});
        }
        // Raw pixels for the adjustment of the lens.
#pragma omp parallel for schedule(dynamic)
        for (int c = 0; c < n; ++c) {
            const Eigen::MatrixXd Kinv = K[c].inverse();
            VeskCore::CvUtils::distortObservations(observations[c], K[c], Kinv, distortion[c]);
            VeskCore::CvUtils::distortObservations(fullObservations[c], K[c], Kinv, distortion[c]);
        }
        BundleAdjustmentOptions options;
        options.minIterations = minIterations;
        options.maxIterations = maxIterations;
        options.robustThreshold = std::sqrt(squaredThreshold);
        options.adjustFocal = adjustFocal;
        options.adjustPrincipalPoint = adjustPrincipalPoint;
        options.adjustRadialDistortion = adjustRadial;
        options.adjustK3 = adjustRadial;
        options.adjustTangentialDistortion = adjustTangential;
        options.minSecondaryIntrinsicsSpreadDegrees = kOrientationSecondaryIntrinsicsSpreadDegrees;
        total += bundleAdjust(options, K, distortion, P, fixedCameras, fixedIntrinsics, calibrationIndex,
                              observations, X);
        for (int c = 0; c < n; ++c) {
            const Eigen::MatrixXd Kinv = K[c].inverse();
            VeskCore::CvUtils::undistortObservations(observations[c], K[c], Kinv, distortion[c]);
            VeskCore::CvUtils::undistortObservations(fullObservations[c], K[c], Kinv, distortion[c]);
        }
        const std::size_t adjusted = points.size();
        restorePoints(P, fullObservations, fullPoints, X);
        observations = fullObservations;
        points = fullPoints;
        filterPoints(P, K, observations, points, X, squaredThreshold, {}, std::numeric_limits<double>::max());
        if (points.size() == adjusted)
            break;
    }
    if (static_cast<std::int64_t>(points.size()) < minPoints) {
        logLine("Merge rejected: Bundle Adjustment failed ");
        return false;
    }
    const double after = meanSquaredError(P, observations, X, errors);
    logLine("BA Stats - Iterations: ", total, " MSE Before: ", before, " MSE After: ", after);
    return true;
}

} // namespace DozuViD

// The adjusted merge: bundle adjustment of an aligned merge working set in
// an outer loop of adjust, restore and filter.
#include "DozuViD/Clusterization/ViewCluster.h"

#include "VeskCore/Math/DenseDecompositions.h"

#include "DozuViD/Clusterization/BundleAdjust.h"
#include "DozuViD/MultiMatch/LogLine.h"
#include "VeskCore/Math/CvUtils.h"

namespace DozuViD {

namespace {

// Adjusts a merge in passes that optimise a filtered, optionally thinned set of tracks and then go
// back to the full set, so a track lost early can return once the cameras have improved.
// adjustMerge and adjustMergeWithIntrinsics share adjustInLoop: the first keeps the intrinsics
// fixed and passes no lens lists, the second passes its full lists for conversion to raw pixels
// and back. The entries of points, the columns of X and the indices in the observation lists
// belong together and must change together. Everything is updated in place, so the arguments may
// have changed even when the result is false.
double meanSquaredError(const ViewCluster::Matrices& P, const ObservationLists& observations,
                        const Eigen::MatrixXd& X, Eigen::VectorXd& errors)
{
    // An empty point set counts as error 0 with no entries per point.
    if (X.cols() == 0) {
        errors.resize(0);
        return 0.0;
    }
    return VeskCore::CvUtils::reprojectionErrors(P, observations, X, errors);
}

std::vector<double> toVector(const Eigen::VectorXd& v) { return std::vector<double>(v.data(), v.data() + v.size()); }

// The outer loop of both merge adjustments: adjust, restore every track of
// the merge with the adjusted cameras, filter, and repeat while the track
// count changes; true when at least minPoints points remain. With lensLists
// (the full lists themselves, refined intrinsics) each adjustment works on
// raw pixels and refines the intrinsics that the options name.
bool adjustInLoop(ViewCluster::Matrices& K, ObservationLists& observations, ViewCluster::Vectors& distortion,
                  const ObservationLists& fullObservations, ObservationLists* lensLists, ViewCluster::Matrices& P,
                  const ViewCluster::CameraFlags& fixedCameras, const ViewCluster::CameraFlags& fixedIntrinsics,
                  const std::vector<int>& calibrationIndex, Eigen::MatrixXd& X,
                  const ViewCluster::PointList& fullPoints, ViewCluster::PointList& points,
                  const ViewCluster::CameraVector& cameras, const ViewCluster::MergeAdjustmentOptions& o)
{
    Eigen::VectorXd errors;
    const double before = meanSquaredError(P, observations, X, errors);
    const int n = static_cast<int>(P.size());

    int total = 0;
    for (std::int32_t pass = 0; pass < o.outerIterations; ++pass) {
        if (o.tracksPerCamera > 0) {
            // The first pass reuses the errors measured for the log before the loop. Later passes
            // have a new point set, so the old entries would no longer match its columns.
            if (pass > 0)
                meanSquaredError(P, observations, X, errors);
            // Cuts points, X and the lists down together. What is cut here is not lost, as the
            // full lists bring it back after the adjustment.
            ViewCluster::subsamplePoints(cameras, P, observations, points, X, toVector(errors), o.tracksPerCamera,
                                         {});
        }
        BundleAdjustmentOptions options;
        options.minIterations = o.minIterations;
        options.maxIterations = o.maxIterations;
        // The filter threshold is a squared distance and the robust threshold a plain one: 4
        // becomes 2.
        options.robustThreshold = std::sqrt(o.squaredThreshold);
        if (lensLists) {
            // Raw pixels for the adjustment of the lens.
#pragma omp parallel for schedule(dynamic)
            for (int c = 0; c < n; ++c) {
                // K and the distortion are those from before this pass's adjustment, because the
                // conversion has to undo the undistortion made with them. Each iteration writes
                // only the lists of camera c, so the cameras can run in parallel.
                const Eigen::MatrixXd Kinv = K[c].inverse();
                VeskCore::CvUtils::distortObservations(observations[c], K[c], Kinv, distortion[c]);
                VeskCore::CvUtils::distortObservations((*lensLists)[c], K[c], Kinv, distortion[c]);
            }
            options.adjustFocal = o.adjustFocal;
            options.adjustPrincipalPoint = o.adjustPrincipalPoint;
            options.adjustRadialDistortion = o.adjustRadial;
            // k3 follows the radial switch, as the merge options are not asked for it separately.
            options.adjustK3 = o.adjustRadial;
            options.adjustTangentialDistortion = o.adjustTangential;
            options.minSecondaryIntrinsicsSpreadDegrees = kOrientationSecondaryIntrinsicsSpreadDegrees;
            options.selectLensModel = true;
            options.imageSizes.clear();
            for (const ViewCluster::CameraHandle& c : cameras)
                options.imageSizes.emplace_back(static_cast<int>(c->getWidth()), static_cast<int>(c->getHeight()));
        }
        total += bundleAdjust(options, K, distortion, P, fixedCameras, fixedIntrinsics, calibrationIndex,
                              observations, X);
        // The working lists are filtered afresh from the full ones below:
        // only those go back to undistorted pixels.
        if (lensLists) {
#pragma omp parallel for schedule(dynamic)
            for (int c = 0; c < n; ++c) {
                // K may have been refined, so its inverse is computed again instead of reusing the
                // one from before the adjustment.
                const Eigen::MatrixXd Kinv = K[c].inverse();
                VeskCore::CvUtils::undistortObservations((*lensLists)[c], K[c], Kinv, distortion[c]);
            }
        }
        // Taken after the thinning, so it is the number of points actually adjusted. If 900 were
        // adjusted and 870 pass the filter, another pass follows; if 870 then give 870 again, the
        // loop ends. Only the counts are compared, not which points they are.
        const std::size_t adjusted = points.size();
        // X is rebuilt for the full points, so points must be reset to fullPoints before the
        // filter, which works on both by the same index. With lens lists, fullObservations is the
        // same object and has just been undistorted again.
        ViewCluster::restorePoints(P, fullObservations, fullPoints, X);
        points = fullPoints;
        ViewCluster::filterPointsFrom(P, K, fullObservations, observations, points, X, o.squaredThreshold);
        if (points.size() == adjusted)
            break;
    }
    // The test also applies when outerIterations is 0 and no pass has run.
    if (static_cast<std::int64_t>(points.size()) < o.minPoints) {
        logLine("Merge rejected: Bundle Adjustment failed ");
        return false;
    }
    // Covers the surviving points only, while the value before covers the incoming set, so the two
    // do not measure the same tracks.
    const double after = meanSquaredError(P, observations, X, errors);
    logLine("BA Stats - Iterations: ", total, " MSE Before: ", before, " MSE After: ", after);
    return true;
}

} // namespace

bool ViewCluster::adjustMerge(Matrices& K, ObservationLists& observations, const ObservationLists& fullObservations,
                              Matrices& P, const CameraFlags& fixedCameras, Eigen::MatrixXd& X,
                              const PointList& fullPoints, PointList& points, const CameraVector& cameras,
                              const MergeAdjustmentOptions& options)
{
    const std::size_t n = P.size();
    // Zero distortion and intrinsics flagged as fixed for every camera: the observations must
    // therefore come in already undistorted.
    Vectors distortion(n, Eigen::VectorXd::Zero(5));
    const CameraFlags fixedIntrinsics(n, 1);
    const std::vector<int> calibrationIndex(n, 0);
    return adjustInLoop(K, observations, distortion, fullObservations, nullptr, P, fixedCameras, fixedIntrinsics,
                        calibrationIndex, X, fullPoints, points, cameras, options);
}

bool ViewCluster::adjustMergeWithIntrinsics(Matrices& K, ObservationLists& observations, Vectors& distortion,
                                            ObservationLists& fullObservations, Matrices& P,
                                            const CameraFlags& fixedCameras, const CameraFlags& fixedIntrinsics,
                                            const std::vector<int>& calibrationIndex, Eigen::MatrixXd& X,
                                            const PointList& fullPoints, PointList& points,
                                            const CameraVector& cameras, const MergeAdjustmentOptions& options)
{
    // The full lists go in twice, as the const lists to read and as the lists to convert. They
    // must be one object, or the restore step would miss the conversion by the refined lens.
    return adjustInLoop(K, observations, distortion, fullObservations, &fullObservations, P, fixedCameras,
                        fixedIntrinsics, calibrationIndex, X, fullPoints, points, cameras, options);
}

} // namespace DozuViD

#pragma once
// The one entry through which the engine refines cameras and points with the
// sparse bundle optimiser. Cameras come as parallel per-camera lists (K,
// distortion k1 k2 p1 p2 k3, P = K [R | t], a fixed-pose byte, a
// fixed-intrinsics byte, a calibration index: equal indices share one set of
// intrinsics), one observation list per camera and the points as the
// columns of a matrix (rows 0-2). Control points, when given, enter as extra
// points held at their positions with their own thresholds. Thresholds are
// in pixels, like the residuals they are compared with.
//
// The refined K, distortion (five long), P = K [R | t] and points are
// written back; the result is the number of iterations the optimiser ran.
// A camera whose fixed-intrinsics byte is set keeps its K and distortion.
// Focal lengths and principal points that the views cannot determine (all
// views of one attitude, only translated, over free points) are kept too.
#include <vector>

#include <Eigen/Core>

#include "DozuViD/Clusterization/BundleAdjustmentOptions.h"
#include "DozuViD/Clusterization/CameraObservation.h"
#include "DozuViD/Clusterization/PointConstraint.h"

namespace VeskSBA {
struct LMSummary;
}

namespace DozuViD {

int bundleAdjust(const BundleAdjustmentOptions& options, std::vector<Eigen::MatrixXd>& K,
                 std::vector<Eigen::VectorXd>& distortion, std::vector<Eigen::MatrixXd>& P,
                 const std::vector<char>& fixedCameras, const std::vector<char>& fixedIntrinsics,
                 const std::vector<int>& calibrationIndex, const ObservationLists& observations,
                 Eigen::MatrixXd& points, const std::vector<PointConstraint>& constraints = {},
                 VeskSBA::LMSummary* summary = nullptr);

// The same without constraints; residuals receives, per list observation in
// list order (camera 0's list first), its reprojection distance in pixels
// after the adjustment.
int bundleAdjust(const BundleAdjustmentOptions& options, std::vector<Eigen::MatrixXd>& K,
                 std::vector<Eigen::VectorXd>& distortion, std::vector<Eigen::MatrixXd>& P,
                 const std::vector<char>& fixedCameras, const std::vector<char>& fixedIntrinsics,
                 const std::vector<int>& calibrationIndex, const ObservationLists& observations,
                 Eigen::MatrixXd& points, Eigen::VectorXd& residuals);

// Per camera the standard deviation of its centre after a similarity
// alignment of the centres (VeskSBA::BundleOptimizer::centreStandardDeviations)
// at the given state, with the intrinsics free as the options and
// fixedIntrinsics say and every pose free; NaN where it is not known.
Eigen::VectorXd centreDeviations(const BundleAdjustmentOptions& options, const std::vector<Eigen::MatrixXd>& K,
                                 const std::vector<Eigen::VectorXd>& distortion, const std::vector<Eigen::MatrixXd>& P,
                                 const std::vector<char>& fixedIntrinsics, const std::vector<int>& calibrationIndex,
                                 const ObservationLists& observations, const Eigen::MatrixXd& points);

} // namespace DozuViD

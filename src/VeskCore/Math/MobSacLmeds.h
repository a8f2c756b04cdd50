/*
 * Declares the PlaneModel specialization of estimateLmeds, which has to be visible before any code
 * that would otherwise instantiate the generic member for that model.
 */
#pragma once
// The least-median-of-squares search of the plane model.
#include "VeskCore/Math/MobSac.h"
#include "VeskCore/Math/Plane.h"

namespace VeskCore {

template <>
MobSac<PlaneModel>::Inliers MobSac<PlaneModel>::estimateLmeds(const Eigen::MatrixXd& data, int maxIterations,
                                                                bool refine, bool refineAgain, const Groups* labels,
                                                                double thresholdFactor);

} // namespace VeskCore

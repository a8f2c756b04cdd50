#pragma once
// The robust estimator of the similarity between two Euclidean clusters
// from their common points: the data are indices of the points positioned
// in cluster A that B's cameras observe (seen by one camera of B, or by two
// or more when B positions them too).
#include <vector>

#include <Eigen/Core>

#include "DozuViD/Clusterization/ViewCluster.h"
#include "VeskCore/Math/MobSac.h"
#include "VeskCore/Math/gDLSPPM.h"

namespace DozuViD {

// indices receives the 1 x n data row (0 .. n-1) for run.
VeskCore::MobSac<VeskCore::gDLSPPM> buildGDLSPPMEstimator(const ViewCluster::PointList& points,
                                                          const ViewCluster& clusterA, const ViewCluster& clusterB,
                                                          Eigen::MatrixXd& indices);

} // namespace DozuViD

#pragma once
// The warm-started bounded nearest-point search that the registrations'
// correspondence steps share.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "VeskCore/NanoFlann/NanoFlannEigen.h"

namespace VeskCore {

// The nearest point of the tree to query (3 values) strictly closer than
// the squared bound, or -1. With previous >= 0 (a column of the tree, the
// query's last match) the search is bounded by the distance to it as well,
// widened a little so that it stays a candidate: the same nearest point,
// found sooner. squaredDistance is set when a point is found. Safe to call
// side by side.
inline std::int64_t nearestWithin(const NFKdTree<double, 3>& tree, const double* query, double squaredBound,
                                  std::int64_t previous, double& squaredDistance)
{
    if (tree.size() == 0)
        return -1;
    if (previous >= 0) {
        const auto& points = tree.cloud.getPoints();
        const Eigen::Map<const Eigen::Vector3d> q(query);
        const double squared = (points.col(static_cast<Eigen::Index>(previous)) - q).squaredNorm();
        squaredBound = std::min(squaredBound, squared * (1.0 + 1e-9) + std::numeric_limits<double>::min());
    }
    std::size_t index = 0;
    double distance = squaredBound;
    nanoflann::KNNResultSet<double, std::size_t> result(1);
    result.init(&index, &distance);
    distance = squaredBound;
    tree.index.findNeighbors(result, query, nanoflann::SearchParams(32, 0.0f, false));
    if (result.size() != 1)
        return -1;
    squaredDistance = distance;
    return static_cast<std::int64_t>(index);
}

} // namespace VeskCore

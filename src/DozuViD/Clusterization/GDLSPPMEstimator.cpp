/*
 * Picks the points that can tie cluster B to cluster A and packs them, with the cameras of both,
 * into a gDLSPPM model wrapped in MobSac. The robust estimator is handed column numbers instead of
 * coordinates: column k of the positions, of each camera's observations and of the index row
 * belongs to the same kept point. Cameras go in as A's first, then B's, and A's size marks the
 * split.
 */
#include "DozuViD/Clusterization/GDLSPPMEstimator.h"

#include <limits>

#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"

namespace DozuViD {

VeskCore::MobSac<VeskCore::gDLSPPM> buildGDLSPPMEstimator(const ViewCluster::PointList& points,
                                                          const ViewCluster& clusterA, const ViewCluster& clusterB,
                                                          Eigen::MatrixXd& indices)
{
    ViewCluster* keyA = const_cast<ViewCluster*>(&clusterA);
    ViewCluster* keyB = const_cast<ViewCluster*>(&clusterB);
    std::vector<Point*> kept;
    std::vector<Eigen::Vector3d> positions;
    Eigen::MatrixXd X;
    for (Point* p : points) {
        if (!p->getClusterPosition(keyA, X))
            continue;
        int seen = 0;
        for (const auto& c : clusterB.getCameras())
            seen += p->hasObservation(c.get());
        // A point that three cameras of B see is dropped when B has no position for it, while one
        // seen by a single camera passes without.
        if (seen == 1 || (seen >= 2 && p->hasClusterPosition(keyB))) {
            kept.push_back(p);
            positions.emplace_back(X(0), X(1), X(2));
        }
    }
    const Eigen::Index n = static_cast<Eigen::Index>(kept.size());
    Eigen::MatrixXd positionsA(3, n);
    indices.resize(1, n);
    for (Eigen::Index k = 0; k < n; ++k) {
        positionsA.col(k) = positions[static_cast<std::size_t>(k)];
        indices(0, k) = static_cast<double>(k);
    }
    std::vector<Eigen::MatrixXd> projections, observations;
    Eigen::Vector2d uv;
    for (const ViewCluster* cluster : {&clusterA, &clusterB})
        for (const auto& c : cluster->getCameras()) {
            // NaN marks a point this camera does not see, so the columns stay aligned.
            Eigen::MatrixXd o = Eigen::MatrixXd::Constant(2, n, std::numeric_limits<double>::quiet_NaN());
            for (Eigen::Index k = 0; k < n; ++k)
                if (kept[static_cast<std::size_t>(k)]->getObservation(c.get(), uv))
                    o.col(k) = uv;
            observations.push_back(o);
            projections.push_back(c->getProjectionMatrix());
        }
    const VeskCore::gDLSPPM model(projections, static_cast<int>(clusterA.size()), positionsA, observations);
    return VeskCore::MobSac<VeskCore::gDLSPPM>(model);
}

} // namespace DozuViD

#pragma once
// Neighbour cameras of every camera from the sparse points they share under a
// useful triangulation angle, the number of cameras that see each sparse
// point, and the sparse points of a view and its neighbours.
#include <cstdint>
#include <vector>

#include <Eigen/Core>

namespace VeskDorneth {

using ProjectionMatrix = Eigen::Matrix<double, 3, 4>;
using ProjectionMatrices = std::vector<ProjectionMatrix>;
using IndexList = std::vector<std::uint64_t>;

class DornethVisibilityCalculator {
public:
    // Fills result's neighbour lists (best first, at most k each), its copy of
    // the point lists and the per-point camera counts. The lists and counts
    // are resized, not cleared: call once per result object. Every point list
    // must be ascending; ppms and pointVisibilities must have one entry per
    // camera.
    static void compute(DornethVisibilityCalculator& result, const ProjectionMatrices& ppms,
                        const Eigen::Matrix3Xd& points, const std::vector<IndexList>& pointVisibilities, int k);

    // The neighbours of camera c; std::out_of_range past the camera count.
    const IndexList& getNeighborCameras(std::uint64_t c) const { return neighbors.at(c); }
    // The points seen by c or any camera of cameraList, each once, the most
    // seen first (ties in ascending index order).
    IndexList collectViewPoints(std::uint64_t c, IndexList cameraList) const;

    std::vector<IndexList> neighbors;
    std::vector<IndexList> pointVisibilities;
    std::vector<std::int32_t> cameraCounts;
};

} // namespace VeskDorneth

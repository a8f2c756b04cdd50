#pragma once
// The convex hull of points in the plane (Andrew's monotone chains: the lower
// chain from the leftmost point, then the upper chain back). Points on a
// hull edge and repeated points are not vertices. The points are the rows of
// an M x 2 matrix, M > 2; other sizes log "Size error." and give no hull.
#include <Eigen/Core>

#include <vector>

namespace VeskCore {

class ConvexHull2D {
public:
    // closedCoordinates: coordinates() repeats the first vertex at the end,
    // so that its rows are the closed polygon's corners.
    ConvexHull2D(const Eigen::MatrixXd& points, bool closedCoordinates);

    // The rows of the hull's vertices, counter-clockwise, each once.
    const std::vector<Eigen::Index>& indices() const { return mIndices; }
    // Their coordinates, one row each (K x 2, or K + 1 x 2 when closed).
    const Eigen::MatrixXd& coordinates() const { return mCoordinates; }

private:
    std::vector<Eigen::Index> mIndices;
    Eigen::MatrixXd mCoordinates;
};

} // namespace VeskCore

#pragma once
// Which cameras see which points, by hidden-point removal: per camera the
// points in front of it are flipped on a large sphere about its centre, and
// those whose flipped images are vertices of the convex hull of the flipped
// set and the centre are visible.
#include <cstdint>
#include <vector>

#include <Eigen/Core>

namespace VeskBramor {

class PointCloudVisibility {
public:
    // One list per column of `vertices` (3 x N) of the indices of the
    // cameras (3 x 4 projection matrices) that see it, in increasing order.
    // Empty result for invalid vertices; N empty lists for invalid cameras.
    static std::vector<std::vector<std::uint16_t>> compute(const std::vector<Eigen::MatrixXd>& cameras,
                                                           const Eigen::MatrixXd& vertices);

    // The hull step of one camera: `offsets` holds the candidates minus the
    // camera centre, one per column. Returns the columns whose flipped
    // images are hull vertices, in the hull's order.
    static std::vector<std::int32_t> visibleFrom(const Eigen::Matrix3Xd& offsets);

    // w = third row of P times (X, 1); uv = the pixel. Returns w, or -1
    // when w <= 0.
    static double projectPoint(const Eigen::MatrixXd& P, const Eigen::Vector3d& X, Eigen::Vector2d& uv);
    // As projectPoint, and -1 also within about two pixels of the border.
    static double projectPointInImage(const Eigen::MatrixXd& P, const Eigen::Vector3d& X, double width, double height,
                                      Eigen::Vector2d& uv);
};

} // namespace VeskBramor

#pragma once
// Morton (Z-order) codes of positions in a box, for orders in which nearby
// items come close together.
#include <Eigen/Core>

#include <cstdint>
#include <vector>

namespace VeskQuillon {

// The cells of the box from lo with the largest side span: 2^21 per side.
struct MortonGrid {
    Eigen::Vector3d lo = Eigen::Vector3d::Zero();
    double toCell = 0.0; // 0 for an empty or flat box: every code is 0
};

// The grid of the columns' bounding box.
MortonGrid mortonGrid(const Eigen::Matrix3Xd& points);
// The Morton code of the cell that holds p (clamped to the grid).
std::uint64_t mortonCode(const MortonGrid& grid, const Eigen::Vector3d& p);
// The column indices in the order of their codes, ties by index.
std::vector<std::int32_t> mortonOrder(const Eigen::Matrix3Xd& points);

} // namespace VeskQuillon

/*
 * Sorts points along a Z-order curve by giving each the interleaved bits of its grid cell.
 * mortonOrder builds the grid from the bounding box, computes the codes in parallel and sorts them
 * together with the column indices. One scale serves all three axes, so cells are cubes.
 */
#include "edge-preserving-meshing/SpatialOrder.h"

#include "edge-preserving-meshing/MeshingConstants.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace VeskQuillon {

namespace {

// The highest cell index, so the box's far side still fits in 21 bits.
constexpr double kCellsPerSide = double((1 << 21) - 1);

// Spreads the low 21 bits of v to every third bit.
std::uint64_t spreadBits(std::uint64_t v)
{
    // Each step halves the groups of bits and moves them apart: 3 (binary 11) ends as 9 (binary
    // 1001).
    v &= 0x1fffff;
    v = (v | v << 32) & 0x1f00000000ffffull;
    v = (v | v << 16) & 0x1f0000ff0000ffull;
    v = (v | v << 8) & 0x100f00f00f00f00full;
    v = (v | v << 4) & 0x10c30c30c30c30c3ull;
    v = (v | v << 2) & 0x1249249249249249ull;
    return v;
}

} // namespace

MortonGrid mortonGrid(const Eigen::Matrix3Xd& points)
{
    MortonGrid grid;
    if (points.cols() == 0)
        return grid;
    grid.lo = points.rowwise().minCoeff();
    const double span = (points.rowwise().maxCoeff() - grid.lo).maxCoeff();
    if (span > 0.0 && std::isfinite(span))
        grid.toCell = kCellsPerSide / span;
    return grid;
}

std::uint64_t mortonCode(const MortonGrid& grid, const Eigen::Vector3d& p)
{
    if (!(grid.toCell > 0.0))
        return 0;
    // Clamping comes before the conversion because a negative double has no defined unsigned
    // value.
    const Eigen::Vector3d q = ((p - grid.lo) * grid.toCell).cwiseMax(0.0).cwiseMin(kCellsPerSide);
    return spreadBits(std::uint64_t(q(0))) | spreadBits(std::uint64_t(q(1))) << 1 |
           spreadBits(std::uint64_t(q(2))) << 2;
}

std::vector<std::int32_t> mortonOrder(const Eigen::Matrix3Xd& points)
{
    const MortonGrid grid = mortonGrid(points);
    const std::int64_t n = points.cols();
    std::vector<std::pair<std::uint64_t, std::int32_t>> keys(static_cast<std::size_t>(n));
#pragma omp parallel for schedule(static) if (n > kParallelMinimum)
    for (std::int64_t i = 0; i < n; ++i)
        keys[std::size_t(i)] = {mortonCode(grid, points.col(i)), std::int32_t(i)};
    // Pairs compare by code, then index, so the order is the same for any number of threads.
    std::sort(keys.begin(), keys.end());
    std::vector<std::int32_t> order(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        order[i] = keys[i].second;
    return order;
}

} // namespace VeskQuillon

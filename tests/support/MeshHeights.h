/*
 * Sorts the triangles into ground cells once, in the constructor, by their bounding boxes in plan;
 * a query then tests just the triangles listed in the one cell holding its point. Both sides use
 * the same clamped cell numbering, so they must change together.
 */
#pragma once
// The height of a triangle mesh's top surface over a ground point (x, y):
// the highest triangle under it, found through 1 x 1 cells of the ground
// plan. NaN outside the mesh.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <Eigen/Core>

namespace VeskTest {

class MeshHeights {
public:
    MeshHeights(const Eigen::MatrixXd& vertices, const std::vector<std::uint32_t>& triangles)
        : mVertices(vertices), mTriangles(triangles)
    {
        mX0 = vertices.row(0).minCoeff();
        mY0 = vertices.row(1).minCoeff();
        // Truncation plus one keeps the far edge inside: an extent of 10.0 gives 11 cells, and a
        // vertex at 10.0 falls in cell 10.
        mCellsX = static_cast<int>(vertices.row(0).maxCoeff() - mX0) + 1;
        mCellsY = static_cast<int>(vertices.row(1).maxCoeff() - mY0) + 1;
        mCells.resize(static_cast<std::size_t>(mCellsX) * mCellsY);
        for (std::uint32_t t = 0; t < triangles.size() / 3; ++t) {
            double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
            for (int k = 0; k < 3; ++k)
                for (int a = 0; a < 2; ++a) {
                    lo[a] = std::min(lo[a], vertices(a, triangles[3 * t + k]));
                    hi[a] = std::max(hi[a], vertices(a, triangles[3 * t + k]));
                }
            for (int cy = cell(lo[1], mY0, mCellsY); cy <= cell(hi[1], mY0, mCellsY); ++cy)
                for (int cx = cell(lo[0], mX0, mCellsX); cx <= cell(hi[0], mX0, mCellsX); ++cx)
                    mCells[static_cast<std::size_t>(cy) * mCellsX + cx].push_back(t);
        }
    }

    double operator()(double x, double y) const
    {
        double best = std::nan("");
        const std::size_t c = static_cast<std::size_t>(cell(y, mY0, mCellsY)) * mCellsX + cell(x, mX0, mCellsX);
        for (std::uint32_t t : mCells[c]) {
            const Eigen::Vector3d a = mVertices.col(mTriangles[3 * t]), b = mVertices.col(mTriangles[3 * t + 1]),
                                  d = mVertices.col(mTriangles[3 * t + 2]);
            const double det = (b(0) - a(0)) * (d(1) - a(1)) - (d(0) - a(0)) * (b(1) - a(1));
            if (std::abs(det) < 1e-12)
                continue;
            // u and v are the weights of b and d. With a (0, 0), b (4, 0), d (0, 2) and the point
            // (1, 1), det is 8, u 0.25 and v 0.5.
            const double u = ((x - a(0)) * (d(1) - a(1)) - (d(0) - a(0)) * (y - a(1))) / det;
            const double v = ((b(0) - a(0)) * (y - a(1)) - (x - a(0)) * (b(1) - a(1))) / det;
            // The slack keeps a point on a shared edge from being rejected by both triangles
            // through rounding.
            if (u < -1e-9 || v < -1e-9 || u + v > 1 + 1e-9)
                continue;
            const double z = a(2) + u * (b(2) - a(2)) + v * (d(2) - a(2));
            // Negated so that the first hit replaces the NaN, with which every comparison is
            // false.
            if (!(z <= best))
                best = z;
        }
        return best;
    }

private:
    static int cell(double v, double origin, int count)
    {
        // Points off the grid land in a border cell, where the weight test turns them away.
        return std::min(count - 1, std::max(0, static_cast<int>(std::floor(v - origin))));
    }

    Eigen::MatrixXd mVertices;
    std::vector<std::uint32_t> mTriangles;
    double mX0 = 0, mY0 = 0;
    int mCellsX = 0, mCellsY = 0;
    std::vector<std::vector<std::uint32_t>> mCells;
};

} // namespace VeskTest

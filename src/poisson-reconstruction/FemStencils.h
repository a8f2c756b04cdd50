#pragma once
// Three-dimensional integrals of tensor-product basis functions, as products
// of one-dimensional table entries, and the stencils of an interior node.
#include "poisson-reconstruction/IntegralTableParentChild.h"
#include "poisson-reconstruction/IntegralTableSameDepth.h"

namespace Poisson {

struct Vector3 {
    double x = 0, y = 0, z = 0;
    double dot(const float v[3]) const { return x * v[0] + y * v[1] + z * v[2]; }
};

// g and h are the offsets (x, y, z) of the first and the second function.
template <class Table>
inline Vector3 gradientValueIntegral(const Table& t, const int g[3], const int h[3])
{
    const double vx = t(g[0], h[0], 0, 0), vy = t(g[1], h[1], 0, 0), vz = t(g[2], h[2], 0, 0);
    return {t(g[0], h[0], 1, 0) * vy * vz, vx * t(g[1], h[1], 1, 0) * vz, vx * vy * t(g[2], h[2], 1, 0)};
}

template <class Table>
inline Vector3 valueGradientIntegral(const Table& t, const int g[3], const int h[3])
{
    const double vx = t(g[0], h[0], 0, 0), vy = t(g[1], h[1], 0, 0), vz = t(g[2], h[2], 0, 0);
    return {t(g[0], h[0], 0, 1) * vy * vz, vx * t(g[1], h[1], 0, 1) * vz, vx * vy * t(g[2], h[2], 0, 1)};
}

template <class Table>
inline double stiffnessIntegral(const Table& t, const int g[3], const int h[3])
{
    const double vx = t(g[0], h[0], 0, 0), vy = t(g[1], h[1], 0, 0), vz = t(g[2], h[2], 0, 0);
    return t(g[0], h[0], 1, 1) * vy * vz + vx * t(g[1], h[1], 1, 1) * vz + vx * vy * t(g[2], h[2], 1, 1);
}

// Index (a * 5 + b) * 5 + c for the neighbour at (a - 2, b - 2, c - 2).
struct LaplacianStencil {
    double values[125] = {};
};
struct DivergenceStencil {
    Vector3 values[125];
};
// Block (i * 2 + j) * 2 + k for the child at (2c + i, 2c + j, 2c + k).
struct ChildLaplacianStencils {
    LaplacianStencil children[8];
};
struct ChildDivergenceStencils {
    DivergenceStencil children[8];
};

LaplacianStencil buildLaplacianStencil(const IntegralTableSameDepth& table);
DivergenceStencil buildDivergenceStencil(const IntegralTableSameDepth& table, bool gradientOfNeighbour);
ChildLaplacianStencils buildChildLaplacianStencils(const IntegralTableParentChild& table);
ChildDivergenceStencils buildChildDivergenceStencils(const IntegralTableParentChild& table, bool gradientOfParent);

} // namespace Poisson

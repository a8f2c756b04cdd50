/*
 * Tabulates values and gradients of three-dimensional basis functions, as products of
 * one-dimensional ones, at 27 sample points of a cell in the middle of the grid. build sets the
 * one-dimensional tables, then lets fill write the same-depth block, and above depth 0 writes
 * eight more blocks that pair a child cell with the functions around its parent. Both paths turn a
 * sample number into half-cell steps through samplePosition, evaluate three functions per axis and
 * multiply the results.
 */
#include "poisson-reconstruction/EvaluationStencils.h"

#include "poisson-reconstruction/BSplineBasis.h"

namespace Poisson {

namespace {

// Half-cell coordinates (0, 1 or 2 per axis) of the 27 sample positions.
void samplePosition(int p, int h[3])
{
    // Starting from the centre lets the face and edge cases overwrite just the axes that leave it.
    h[0] = h[1] = h[2] = 1;
    if (p == 0)
        return;
    if (p < 7) {
        const int f = p - 1;
        // Sample 4 is face 3: axis 1, upper side, so h becomes (1, 2, 1).
        h[f >> 1] = (f & 1) * 2;
        return;
    }
    if (p < 19) {
        const int e = p - 7;
        const int axis = e >> 2;
        // a and b are the two axes across the edge in ascending order. Sample 12 is edge 5, along
        // axis 1, with a = 0 and b = 2, which gives h = (2, 1, 0).
        const int a = axis == 0 ? 1 : 0, b = axis == 2 ? 1 : 2;
        h[a] = (e & 1) * 2;
        h[b] = ((e >> 1) & 1) * 2;
        return;
    }
    const int c = p - 19;
    h[0] = (c & 1) * 2;
    h[1] = ((c >> 1) & 1) * 2;
    h[2] = ((c >> 2) & 1) * 2;
}

// One cellCorner serves all three axes, so this fits only a cell whose offsets are equal on x, y
// and z.
void fill(EvaluationStencils::Stencil& s, int functionDepth, int functionCentre, double cellCorner, double cellWidth,
          bool dirichlet)
{
    for (int p = 0; p < 27; ++p) {
        int h[3];
        samplePosition(p, h);
        // Evaluating per axis first costs 18 basisValue calls per sample; the 27 products below
        // then only multiply.
        double v[3][3], g[3][3];
        for (int a = 0; a < 3; ++a) {
            const double x = cellCorner + h[a] * cellWidth / 2;
            for (int r = 0; r < 3; ++r) {
                v[a][r] = basisValue(functionDepth, functionCentre + r - 1, x, dirichlet, false);
                g[a][r] = basisValue(functionDepth, functionCentre + r - 1, x, dirichlet, true);
            }
        }
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) {
                    const int f = 9 * i + 3 * j + k;
                    s.value[p][f] = v[0][i] * v[1][j] * v[2][k];
                    // Each gradient component differentiates the factor of its own axis and keeps
                    // the plain values of the other two.
                    s.gradient[p][f][0] = g[0][i] * v[1][j] * v[2][k];
                    s.gradient[p][f][1] = v[0][i] * g[1][j] * v[2][k];
                    s.gradient[p][f][2] = v[0][i] * v[1][j] * g[2][k];
                }
    }
}

} // namespace

void EvaluationStencils::build(int d, bool dir)
{
    depth = d;
    dirichlet = dir;
    centerValues = BasisValueTable(BasisValueTable::Center, d, dir);
    cornerValues = BasisValueTable(BasisValueTable::Corner, d, dir);
    const double r = double(1 << d);
    // At depth 3 c is 4, so the sampled cell spans 0.5 to 0.625.
    const int c = (1 << d) / 2;
    fill(same, d, c, c / r, 1.0 / r, dir);
    child.clear();
    if (d > 0) {
        childCenterValues = BasisValueTable(BasisValueTable::ChildCenter, d - 1, dir);
        childCornerValues = BasisValueTable(BasisValueTable::ChildCorner, d - 1, dir);
        const int cp = (1 << (d - 1)) / 2;
        child.resize(8);
        for (int q = 0; q < 8; ++q) {
            // With d = 3 the parent offset cp is 2 and its children lie at 4 and 5 on each axis; q
            // = 5 selects (5, 4, 5).
            const int o[3] = {2 * cp + (q & 1), 2 * cp + ((q >> 1) & 1), 2 * cp + ((q >> 2) & 1)};
            // The child cell is the same on all axes only when its bits agree;
            // fill axis by axis through a per-axis corner.
            Stencil& s = child[q];
            for (int p = 0; p < 27; ++p) {
                int h[3];
                samplePosition(p, h);
                double v[3][3], g[3][3];
                for (int a = 0; a < 3; ++a) {
                    // o and h / 2 count cells of depth d, hence the division by r: offset 5 with h
                    // = 1 at depth 3 gives 5.5 / 8 = 0.6875.
                    const double x = (o[a] + h[a] / 2.0) / r;
                    for (int k = 0; k < 3; ++k) {
                        // The functions belong to depth d - 1 and centre on the parent, while x
                        // lies in the child cell.
                        v[a][k] = basisValue(d - 1, cp + k - 1, x, dir, false);
                        g[a][k] = basisValue(d - 1, cp + k - 1, x, dir, true);
                    }
                }
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                        for (int k = 0; k < 3; ++k) {
                            const int f = 9 * i + 3 * j + k;
                            s.value[p][f] = v[0][i] * v[1][j] * v[2][k];
                            s.gradient[p][f][0] = g[0][i] * v[1][j] * v[2][k];
                            s.gradient[p][f][1] = v[0][i] * g[1][j] * v[2][k];
                            s.gradient[p][f][2] = v[0][i] * v[1][j] * g[2][k];
                        }
            }
        }
    }
}

} // namespace Poisson

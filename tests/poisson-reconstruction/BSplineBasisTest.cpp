/*
 * These tests check the one-dimensional quadratic B-spline basis on [0, 1], its integral, value
 * and upsampling tables, and the three-dimensional stencils built from them. Values are first
 * compared with known numbers, then exact integrals with numerical quadrature of those values. The
 * confirmed integrals in turn serve as reference for the tables and stencils. A fault low in this
 * chain can therefore fail several tests, so the earliest failing one is the place to start.
 * Throughout, depth d means 2^d cells, and function o has its support on cells o - 1 to o + 1.
 */
#include "poisson-reconstruction/BSplineBasis.h"
#include "poisson-reconstruction/BSplineElements.h"
#include "poisson-reconstruction/BasisValueTable.h"
#include "poisson-reconstruction/FemStencils.h"
#include "poisson-reconstruction/IntegralTableParentChild.h"
#include "poisson-reconstruction/IntegralTableSameDepth.h"
#include "poisson-reconstruction/UpsampleWeights.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <cmath>

using namespace Poisson;

namespace {

// Three-point Gauss quadrature per cell of depth d: exact for the piecewise
// polynomials of degree 4 that products of two basis functions are.
double quadrature(int d, const std::function<double(double)>& f)
{
    // The nodes and weights belong to [-1, 1]. Halving both maps them to a cell of unit width, and
    // the division by r then scales to the real cell. Three nodes integrate polynomials up to
    // degree 5 exactly, provided f has no break inside a cell.
    const double nodes[3] = {-std::sqrt(0.6), 0.0, std::sqrt(0.6)}, weights[3] = {5.0 / 9, 8.0 / 9, 5.0 / 9};
    const int r = 1 << d;
    double sum = 0.0;
    for (int c = 0; c < r; ++c)
        for (int k = 0; k < 3; ++k) {
            // With d = 3, c = 4 and the middle node, x = 4.5 / 8, the centre of cell 4.
            const double x = (c + 0.5 + nodes[k] / 2) / r;
            sum += weights[k] / 2 / r * f(x);
        }
    return sum;
}

double numericIntegral(int d1, int o1, bool dir1, bool der1, int d2, int o2, bool dir2, bool der2)
{
    // The deeper of the two grids is needed because its cell borders include the breaks of both
    // functions. On the coarser grid a break could fall inside a cell and the quadrature would no
    // longer be exact.
    return quadrature(std::max(d1, d2), [&](double x) {
        return basisValue(d1, o1, x, dir1, der1) * basisValue(d2, o2, x, dir2, der2);
    });
}

} // namespace

TEST(BSplineElements, ImagesFoldIntoTheUnitInterval)
{
    // Interior function: the plain spline.
    BSplineElements a(2, 4, 1, false);
    // Slot s of element e belongs to the function with offset e + 1 - s, so function 1 fills slots
    // 0, 1 and 2 of elements 0, 1 and 2 in turn.
    EXPECT_EQ(a.elements[0], (std::array<int, 3>{1, 0, 0}));
    EXPECT_EQ(a.elements[1], (std::array<int, 3>{0, 1, 0}));
    EXPECT_EQ(a.elements[2], (std::array<int, 3>{0, 0, 1}));
    EXPECT_EQ(a.elements[3], (std::array<int, 3>{0, 0, 0}));
    // Offset 0: the mirror image at -1 adds slot 2 of element 0; Dirichlet subtracts it.
    BSplineElements b(2, 4, 0, false), bd(2, 4, 0, true);
    EXPECT_EQ(b.elements[0], (std::array<int, 3>{0, 1, 1}));
    EXPECT_EQ(b.elements[1], (std::array<int, 3>{0, 0, 1}));
    EXPECT_EQ(bd.elements[0], (std::array<int, 3>{0, 1, -1}));
    // At degree 1 the functions sit on the cell corners, so resolution 4 has offsets 0 to 4. The
    // two end functions are centred on the boundary, where the subtracted mirror image cancels
    // them completely.
    for (int o : {0, 4}) {
        BSplineElements c(1, 4, o, true);
        for (const auto& e : c.elements)
            EXPECT_EQ(e, (std::array<int, 3>{0, 0, 0})) << "degree 1, Dirichlet, offset " << o;
    }
    // The element tables are symmetric under slot reversal.
    double t11[2][2], t12[2][3], t21[3][2], t22[3][3];
    BSplineElements::elementIntegrals(t11, t12, t21, t22);
    // Each entry is an integral over one unit cell. The rising piece t^2 / 2 squared gives 1/4 *
    // 1/5 = 1/20, and the middle piece -t^2 + t + 1/2 times the rising one gives 13/120.
    EXPECT_NEAR(t22[0][0], 1.0 / 20, 1e-15);
    EXPECT_NEAR(t22[0][1], 13.0 / 120, 1e-15);
    EXPECT_NEAR(t22[1][1], 9.0 / 20, 1e-15);
    EXPECT_NEAR(t12[0][1], 1.0 / 3, 1e-15);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(t22[i][j], t22[2 - i][2 - j], 1e-15);
}

TEST(BSplineBasis, ValuesOfAnInteriorFunction)
{
    // Function 4 at depth 3 lives on [3/8, 6/8]: it peaks with 3/4 at the middle, has 1/2 at the
    // inner knots, and half a cell in from either end has 0.5^2 / 2 = 0.125. The last point lies
    // outside the unit interval.
    const struct {
        double x, value;
    } cases[] = {{4.5 / 8, 0.75}, {4.0 / 8, 0.5}, {5.0 / 8, 0.5}, {3.5 / 8, 0.125}, {5.5 / 8, 0.125},
                 {3.0 / 8, 0.0},  {6.0 / 8, 0.0}, {0.1, 0.0},     {1.5, 0.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(basisValue(3, 4, c.x, false, false), c.value, 1e-14) << c.x;
    EXPECT_NEAR(basisValue(3, 4, 4.5 / 8, false, true), 0.0, 1e-12);
    for (double x = 0; x <= 1; x += 0.0625) {
        double u[3];
        unitValues2(x, u);
        EXPECT_NEAR(u[0] + u[1] + u[2], 1.0, 1e-15);
        EXPECT_NEAR(unitPiece2(0)(x) + unitPiece2(1)(x) + unitPiece2(2)(x), 1.0, 1e-15);
    }
    // Refining keeps the function: its refined elements evaluate to the same values.
    for (int o : {0, 2, 7}) {
        // Offsets 0 and 7 are the folded functions at the two boundaries, 2 is an interior one.
        // Resolution 8 equals depth 3, which allows the comparison with basisValue below.
        const BSplineElements e(2, 8, o, false), r = e.refined();
        for (double x = 0.01; x < 1; x += 0.037) {
            auto eval = [](const BSplineElements& el, double x) {
                const int n = el.size();
                const int c = std::min(n - 1, int(x * n));
                const double t = x * n - c;
                double u[3];
                unitValues2(t, u);
                // The slots run opposite to u: slot 0 is the function's first cell, where it
                // rises, and that piece is u[2]. The coefficients are integers over a common
                // denominator, so the sum must be divided by it.
                return (el.elements[c][0] * u[2] + el.elements[c][1] * u[1] + el.elements[c][2] * u[0]) / el.denominator;
            };
            EXPECT_NEAR(eval(e, x), eval(r, x), 1e-14);
            EXPECT_NEAR(eval(e, x), basisValue(3, o, x, false, false), 1e-14);
        }
    }
}

TEST(BSplineBasis, ExactIntegralsAgreeWithQuadrature)
{
    struct Case {
        int d1, o1, d2, o2;
    };
    // The pairs cover equal depths at distances 0, 1 and 2, both boundaries, the single function
    // of depth 0, and depth gaps of one and two levels.
    const Case cases[] = {{3, 4, 3, 4}, {3, 4, 3, 5}, {3, 4, 3, 6}, {3, 0, 3, 0}, {3, 0, 3, 1}, {3, 7, 3, 6},
                          {0, 0, 0, 0}, {1, 0, 1, 1}, {2, 1, 3, 0}, {2, 0, 3, 0}, {2, 3, 3, 7}, {4, 8, 5, 14},
                          {4, 0, 5, 2}, {4, 15, 5, 30}, {2, 2, 4, 9}};
    for (const Case& c : cases)
        for (int dir = 0; dir < 2; ++dir)
            for (int k = 0; k < 2; ++k)
                for (int l = 0; l < 2; ++l) {
                    const double exact = basisIntegral(c.d1, c.o1, dir, k, c.d2, c.o2, dir, l);
                    const double numeric = numericIntegral(c.d1, c.o1, dir, k, c.d2, c.o2, dir, l);
                    EXPECT_NEAR(exact, numeric, 1e-10) << c.d1 << "," << c.o1 << " x " << c.d2 << "," << c.o2
                                                       << " dirichlet " << dir << " derivatives " << k << l;
                }
    // In cell units the square integrates to 1/20 + 9/20 + 1/20 = 11/20, and the cell width 1/16
    // scales it.
    EXPECT_NEAR(basisIntegral(4, 7, false, false, 4, 7, false, false), 11.0 / 20 / 16, 1e-15);
    // The supports [4, 7] and [7, 10], in sixteenths, share just one point, so the result is
    // expected to be exactly zero.
    EXPECT_EQ(basisIntegral(4, 5, false, false, 4, 8, false, false), 0.0);
}

TEST(BSplineBasis, TablesMatchDirectIntegralsAndAreZeroOutside)
{
    for (int dir = 0; dir < 2; ++dir) {
        const int d = 4, r = 1 << d;
        const IntegralTableSameDepth same(d, dir, dir);
        const IntegralTableParentChild pc(d - 1, dir, dir);
        for (int o = 0; o < r; ++o)
            for (int j = -2; j <= 2; ++j)
                for (int kl = 0; kl < 4; ++kl) {
                    const int o2 = o + j;
                    const double expected =
                        (o2 < 0 || o2 >= r) ? 0.0 : basisIntegral(d, o, dir, kl >> 1, d, o2, dir, kl & 1);
                    EXPECT_NEAR(same(o, o2, kl >> 1, kl & 1), expected, 1e-12) << o << " " << o2;
                }
        // In fine cells parent o covers [2o - 2, 2o + 4] and child c covers [c - 1, c + 2]. They
        // overlap for c from 2o - 3 to 2o + 4, the eight columns tried here.
        for (int o = 0; o < r / 2; ++o)
            for (int c = 2 * o - 3; c <= 2 * o + 4; ++c)
                for (int kl = 0; kl < 4; ++kl) {
                    const double expected =
                        (c < 0 || c >= r) ? 0.0 : basisIntegral(d - 1, o, dir, kl >> 1, d, c, dir, kl & 1);
                    EXPECT_NEAR(pc(o, c, kl >> 1, kl & 1), expected, 1e-12) << o << " " << c;
                }
        // Child 11 is one past the last overlapping child, 10, of parent 3. The next line does the
        // same at equal depth, with distance 3.
        EXPECT_EQ(pc(3, 2 * 3 + 5, 0, 0), 0.0);
        EXPECT_EQ(same(3, 6, 0, 0), 0.0);
        // Evaluator tables against direct values.
        const BasisValueTable corner(BasisValueTable::Corner, d, dir), childCorner(BasisValueTable::ChildCorner, d - 1, dir);
        const BasisValueTable center(BasisValueTable::Center, d, dir);
        for (int o = 0; o < r; ++o)
            for (int c = o - 1; c <= o + 2; ++c)
                for (int der = 0; der < 2; ++der) {
                    const double x = double(c) / r;
                    // Of the four corners tried, o - 1 and o + 2 are the ends of the support,
                    // where the quadratic and its first derivative both vanish.
                    const double expected = (c - o == 0 || c - o == 1) ? basisValue(d, o, x, dir, der) : 0.0;
                    EXPECT_NEAR(corner(o, c, der), expected, 1e-12);
                    if (c >= 0 && c < r && c - o + 1 >= 0 && c - o + 1 <= 2) {
                        EXPECT_NEAR(center(o, c, der), basisValue(d, o, (c + 0.5) / r, dir, der), 1e-12);
                    }
                }
        // Seen from the child grid, the parent's support has five inner corners, 2o - 1 to 2o + 3.
        // The corner index may equal r, the right end of the interval.
        for (int o = 0; o < r / 2; ++o)
            for (int c = 2 * o - 1; c <= 2 * o + 3; ++c)
                if (c >= 0 && c <= r) {
                    EXPECT_NEAR(childCorner(o, c, 0), basisValue(d - 1, o, double(c) / r, dir, false), 1e-12);
                }
    }
}

TEST(BSplineBasis, TwoScaleWeights)
{
    const UpsampleWeights n(3, false), d(3, true);
    // A coarse function is the sum of four fine ones with weights 1/4, 3/4, 3/4, 1/4. For offset 0
    // the first of them, child -1, folds onto child 0: 3/4 + 1/4 = 1, or 3/4 - 1/4 = 1/2 with
    // Dirichlet. The last function mirrors this.
    const double interior[4] = {0.25, 0.75, 0.75, 0.25}, first[4] = {0, 1, 0.75, 0.25}, firstD[4] = {0, 0.5, 0.75, 0.25};
    const double last[4] = {0.25, 0.75, 1, 0}, lastD[4] = {0.25, 0.75, 0.5, 0};
    for (int k = 0; k < 4; ++k) {
        EXPECT_DOUBLE_EQ(n(3, 2 * 3 - 1 + k), interior[k]);
        EXPECT_DOUBLE_EQ(n(0, -1 + k), k == 0 ? 0.0 : first[k]);
        EXPECT_DOUBLE_EQ(d(0, -1 + k), k == 0 ? 0.0 : firstD[k]);
        EXPECT_DOUBLE_EQ(n(7, 13 + k), k == 3 ? 0.0 : last[k]);
        EXPECT_DOUBLE_EQ(d(7, 13 + k), k == 3 ? 0.0 : lastD[k]);
    }
    // The weights reproduce the coarse function from the fine ones.
    for (int dir = 0; dir < 2; ++dir) {
        const UpsampleWeights w(3, dir);
        for (int o = 0; o < 8; ++o)
            for (double x = 0.013; x < 1; x += 0.041) {
                double fine = 0;
                for (int c = 2 * o - 1; c <= 2 * o + 2; ++c)
                    fine += w(o, c) * basisValue(4, c, x, dir, false);
                EXPECT_NEAR(fine, basisValue(3, o, x, dir, false), 1e-12) << o << " " << x;
            }
    }
}

TEST(FemStencils, StencilsAgreeWithDirectIntegrals)
{
    // Offset 8 of 16 keeps all neighbours, 6 to 10, clear of the boundary, so no mirror images
    // enter the stencils.
    const int d = 4, c = 8;
    const IntegralTableSameDepth same(d, false, false);
    const IntegralTableParentChild pc(d - 1, false, false);
    const LaplacianStencil lap = buildLaplacianStencil(same);
    const DivergenceStencil div = buildDivergenceStencil(same, false);
    const ChildLaplacianStencils childLap = buildChildLaplacianStencils(pc);
    const ChildDivergenceStencils childDiv = buildChildDivergenceStencils(pc, true);
    auto axis = [&](int d1, int o1, int k, int d2, int o2, int l) { return basisIntegral(d1, o1, false, k, d2, o2, false, l); };
    for (int a = 0; a < 5; ++a)
        for (int b = 0; b < 5; ++b)
            for (int e = 0; e < 5; ++e) {
                const int n[3] = {c - 2 + a, c - 2 + b, c - 2 + e};
                double v[3], dd[3], vg[3];
                for (int q = 0; q < 3; ++q) {
                    v[q] = axis(d, n[q], 0, d, c, 0);
                    dd[q] = axis(d, n[q], 1, d, c, 1);
                    // The derivative is on the centre function here, for the stencil built with
                    // false. The child stencils are built with true, and gv below puts the
                    // derivative on the coarse neighbour instead.
                    vg[q] = axis(d, n[q], 0, d, c, 1);
                }
                const int idx = (a * 5 + b) * 5 + e;
                // The three-dimensional functions are products over the axes, so the integral of
                // the gradients' dot product splits into three products of one-dimensional
                // integrals.
                EXPECT_NEAR(lap.values[idx], dd[0] * v[1] * v[2] + v[0] * dd[1] * v[2] + v[0] * v[1] * dd[2], 1e-10);
                EXPECT_NEAR(div.values[idx].x, vg[0] * v[1] * v[2], 1e-10);
                EXPECT_NEAR(div.values[idx].z, v[0] * v[1] * vg[2], 1e-10);
                // Mirroring all three offsets through the centre must not change the value, nor
                // must the cyclic exchange of the axes on the next line.
                EXPECT_NEAR(lap.values[idx], lap.values[((4 - a) * 5 + 4 - b) * 5 + 4 - e], 1e-12);
                EXPECT_NEAR(lap.values[idx], lap.values[(b * 5 + e) * 5 + a], 1e-12);
            }
    EXPECT_NE(lap.values[(0 * 5 + 2) * 5 + 2], 0.0);
    EXPECT_GT(lap.values[62], 0.0);
    // Entry 62 = (2 * 5 + 2) * 5 + 2 is the centre itself. A symmetric function times its own
    // derivative is odd about its middle and integrates to zero.
    EXPECT_NEAR(div.values[62].x, 0.0, 1e-15);
    for (int q = 0; q < 8; ++q) {
        // Bit 2 of q picks the child on the first axis and bit 0 on the last: q = 5 gives (9, 8,
        // 9). All eight have parent 4, so the coarse neighbours run from 2 to 6.
        const int child[3] = {8 + (q >> 2), 8 + ((q >> 1) & 1), 8 + (q & 1)};
        for (int a = 0; a < 5; ++a)
            for (int b = 0; b < 5; ++b)
                for (int e = 0; e < 5; ++e) {
                    const int p[3] = {2 + a, 2 + b, 2 + e};
                    double v[3], dd[3], gv[3];
                    for (int k = 0; k < 3; ++k) {
                        v[k] = axis(d - 1, p[k], 0, d, child[k], 0);
                        dd[k] = axis(d - 1, p[k], 1, d, child[k], 1);
                        gv[k] = axis(d - 1, p[k], 1, d, child[k], 0);
                    }
                    const int idx = (a * 5 + b) * 5 + e;
                    EXPECT_NEAR(childLap.children[q].values[idx],
                                dd[0] * v[1] * v[2] + v[0] * dd[1] * v[2] + v[0] * v[1] * dd[2], 1e-10);
                    EXPECT_NEAR(childDiv.children[q].values[idx].y, v[0] * gv[1] * v[2], 1e-10);
                }
    }
    // Depth 0: every neighbour of the single function is out of range.
    const LaplacianStencil zero = buildLaplacianStencil(IntegralTableSameDepth(0, false, false));
    for (int i = 0; i < 125; ++i)
        if (i != 62) {
            EXPECT_EQ(zero.values[i], 0.0);
        }
}

/*
 * Builds the 5 x 5 x 5 tables of integrals between a node in the middle of the grid and the
 * functions up to two offsets away, on its own depth or on its parent's. Each builder loops over
 * the 125 offsets and combines one-dimensional table entries through the integral templates. The
 * neighbour or parent is passed first and the node or child second, an order that decides which
 * function a flag differentiates.
 */
#include "poisson-reconstruction/FemStencils.h"

namespace Poisson {

LaplacianStencil buildLaplacianStencil(const IntegralTableSameDepth& t)
{
    LaplacianStencil s;
    // At resolution 16 c is 8 and neighbours 6 to 10 all use the table's middle class 3; at
    // resolution 8 c is 4 and neighbours 2, 5 and 6 use classes kept for the ends.
    const int c = t.resolution / 2;
    const int centre[3] = {c, c, c};
    for (int a = 0; a < 5; ++a)
        for (int b = 0; b < 5; ++b)
            for (int e = 0; e < 5; ++e) {
                const int n[3] = {c - 2 + a, c - 2 + b, c - 2 + e};
                // The node paired with itself, a = b = e = 2, lands at index 62.
                s.values[(a * 5 + b) * 5 + e] = stiffnessIntegral(t, n, centre);
            }
    return s;
}

DivergenceStencil buildDivergenceStencil(const IntegralTableSameDepth& t, bool gradientOfNeighbour)
{
    DivergenceStencil s;
    const int c = t.resolution / 2;
    const int centre[3] = {c, c, c};
    for (int a = 0; a < 5; ++a)
        for (int b = 0; b < 5; ++b)
            for (int e = 0; e < 5; ++e) {
                const int n[3] = {c - 2 + a, c - 2 + b, c - 2 + e};
                s.values[(a * 5 + b) * 5 + e] =
                    gradientOfNeighbour ? gradientValueIntegral(t, n, centre) : valueGradientIntegral(t, n, centre);
            }
    return s;
}

ChildLaplacianStencils buildChildLaplacianStencils(const IntegralTableParentChild& t)
{
    ChildLaplacianStencils s;
    // The product is taken before the division: resolution 8 gives m = 8, so the children 8 and 9
    // belong to parent m / 2 = 4.
    const int m = 2 * t.resolution / 2;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) {
                const int child[3] = {m + i, m + j, m + k};
                LaplacianStencil& block = s.children[(i * 2 + j) * 2 + k];
                for (int a = 0; a < 5; ++a)
                    for (int b = 0; b < 5; ++b)
                        for (int e = 0; e < 5; ++e) {
                            // Per axis one of the five parents is out of the table's reach and
                            // contributes 0: a = 4 for the lower child, a = 0 for the upper one.
                            const int p[3] = {m / 2 - 2 + a, m / 2 - 2 + b, m / 2 - 2 + e};
                            block.values[(a * 5 + b) * 5 + e] = stiffnessIntegral(t, p, child);
                        }
            }
    return s;
}

ChildDivergenceStencils buildChildDivergenceStencils(const IntegralTableParentChild& t, bool gradientOfParent)
{
    ChildDivergenceStencils s;
    const int m = 2 * t.resolution / 2;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) {
                const int child[3] = {m + i, m + j, m + k};
                DivergenceStencil& block = s.children[(i * 2 + j) * 2 + k];
                for (int a = 0; a < 5; ++a)
                    for (int b = 0; b < 5; ++b)
                        for (int e = 0; e < 5; ++e) {
                            const int p[3] = {m / 2 - 2 + a, m / 2 - 2 + b, m / 2 - 2 + e};
                            block.values[(a * 5 + b) * 5 + e] = gradientOfParent ? gradientValueIntegral(t, p, child)
                                                                                 : valueGradientIntegral(t, p, child);
                        }
            }
    return s;
}

} // namespace Poisson

#pragma once
// Evaluation tables of one depth (2^depth cells on the unit interval): the
// one-dimensional centre and corner values of its functions and of the
// functions one depth coarser, and, for an interior node, the values and
// gradients of the 27 functions around it (and of the 27 parent-level
// functions, per child position) at 27 positions of its cell: the centre
// (0), the face centres (1 + f), the edge midpoints (7 + e) and the corners
// (19 + c). Functions are indexed 9 (dx + 1) + 3 (dy + 1) + (dz + 1).
#include "poisson-reconstruction/BasisValueTable.h"

#include <vector>

namespace Poisson {

class EvaluationStencils {
public:
    static constexpr int kCentre = 0;
    static constexpr int kCorner0 = 19;

    void build(int depth, bool dirichlet);

    int depth = 0;
    bool dirichlet = false;
    BasisValueTable centerValues, cornerValues, childCenterValues, childCornerValues;

    struct Stencil {
        double value[27][27];       // [position][function]
        double gradient[27][27][3]; // [position][function][axis]
    };
    Stencil same;
    std::vector<Stencil> child; // 8 child positions, depth > 0
};

} // namespace Poisson

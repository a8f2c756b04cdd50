#pragma once
// The pieces of every basis function of depths 0 .. D, function number
// 2^d - 1 + o (degree 2) or consecutive per depth with 2^d + 1 functions
// (degree 1); pieces in the global coordinate.
#include "poisson-reconstruction/BSplineBasis.h"

#include <array>
#include <cmath>
#include <vector>

namespace Poisson {

class PieceTable {
public:
    PieceTable() = default;
    PieceTable(int degree, int maxDepth, bool dirichlet);

    int degree = 2;
    bool dirichlet = false;
    int maxDepth = 0;
    int functionCount = 0;
    int sampleCount = 0; // 2^(D+1) + 1
    std::vector<std::array<Polynomial, 3>> pieces;

    static int index2(int d, int o) { return (1 << d) - 1 + o; }

    // Degree-2 function (d, o) at x: 0 outside its support or outside the
    // depth's functions.
    double value(int d, int o, double x) const
    {
        const int r = 1 << d;
        if (o < 0 || o >= r || x < 0.0 || x > 1.0)
            return 0.0;
        int cell = int(x * r);
        if (cell >= r)
            cell = r - 1;
        const int p = cell - (o - 1);
        if (p < 0 || p > 2)
            return 0.0;
        const Polynomial& q = pieces[index2(d, o)][p];
        return (q.c[2] * x + q.c[1]) * x + q.c[0];
    }
};

} // namespace Poisson

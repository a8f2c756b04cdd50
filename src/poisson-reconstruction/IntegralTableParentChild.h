#pragma once
// Integrals of a degree-2 function of depth d (offset o, first) with one of
// depth d + 1 (offset 2o - 3 .. 2o + 4, second), per derivative pair.
namespace Poisson {

class IntegralTableParentChild {
public:
    IntegralTableParentChild() = default;
    IntegralTableParentChild(int depth, bool dirichletParent, bool dirichletChild);

    int depth = 0;
    int resolution = 1;
    double entries[7][8][4] = {};

    double operator()(int o, int c, int k, int l) const
    {
        const int j = c - 2 * o + 3;
        if (o < 0 || o >= resolution || c < 0 || c >= 2 * resolution || j < 0 || j > 7)
            return 0.0;
        return entries[classOf(o)][j][2 * k + l];
    }
    int classOf(int o) const { return o <= 2 ? o : (o < resolution - 3 ? 3 : o - resolution + 7); }
};

} // namespace Poisson

#pragma once
// Integrals of two degree-2 functions of one depth d, offsets o1 and
// o2 = o1 - 2 .. o1 + 2, per derivative pair (k for the first, l for the
// second), over the 7 offset classes of o1.
namespace Poisson {

class IntegralTableSameDepth {
public:
    IntegralTableSameDepth() = default;
    IntegralTableSameDepth(int depth, bool dirichlet1, bool dirichlet2);

    int depth = 0;
    int resolution = 1;
    double entries[7][5][4] = {};

    double operator()(int o1, int o2, int k, int l) const
    {
        const int j = o2 - o1 + 2;
        if (o1 < 0 || o1 >= resolution || o2 < 0 || o2 >= resolution || j < 0 || j > 4)
            return 0.0;
        return entries[classOf(o1)][j][2 * k + l];
    }
    int classOf(int o) const { return o <= 2 ? o : (o < resolution - 3 ? 3 : o - resolution + 7); }
};

} // namespace Poisson

#pragma once
// The two-scale relation of depth d: function (d, o) as the weighted sum of
// the functions 2o-1 .. 2o+2 of depth d+1, with the reflections at the ends.
namespace Poisson {

class UpsampleWeights {
public:
    UpsampleWeights() = default;
    UpsampleWeights(int depth, bool dirichlet);

    int depth = 0;
    int resolution = 1;
    double weights[3][4] = {};

    double operator()(int o, int c) const
    {
        const int k = c - 2 * o + 1;
        if (c < 0 || c >= 2 * resolution || o < 0 || o >= resolution || k < 0 || k > 3)
            return 0.0;
        const int cls = o == 0 ? 0 : (o == resolution - 1 ? 2 : 1);
        return weights[cls][k];
    }
};

} // namespace Poisson

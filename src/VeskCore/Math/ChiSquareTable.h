#pragma once
// Quantiles of the chi-square distribution with 1 to 10 degrees of freedom
// at the probabilities 0.01 to 0.99, in double precision.
namespace VeskCore {

class ChiSquareTable {
public:
    // [dof - 1][percent - 1]: the quantile at probability percent / 100.
    static const double kQuantiles[10][99];

    // dof in 1..10 and percent in 1..99; 0 outside.
    static double quantile(int dof, int percent)
    {
        if (dof < 1 || dof > 10 || percent < 1 || percent > 99)
            return 0.0;
        return kQuantiles[dof - 1][percent - 1];
    }
};

} // namespace VeskCore

#pragma once
// One basis function of one depth recorded per element (cell) of that depth:
// integer coefficients of the element pieces, with a common denominator.
// Degree 2 slot m weighs the piece U2_(2-m) (slot 0 is x^2/2), degree 1
// slot m weighs U1_(1-m) (slot 0 is x).
#include <array>
#include <vector>

namespace Poisson {

class BSplineElements {
public:
    BSplineElements() = default;
    // The function of `offset` on n cells, with its periodic and mirror
    // images; `dirichlet` subtracts the mirror images instead of adding them.
    BSplineElements(int degree, int n, int offset, bool dirichlet);

    int degree = 2;
    int denominator = 1;
    std::vector<std::array<int, 3>> elements;

    int size() const { return int(elements.size()); }
    // The same degree-2 function on twice the cells.
    BSplineElements refined() const;
    // The degree-1 list of the derivative of a degree-2 list (the factor of
    // the resolution is the caller's).
    BSplineElements differentiated() const;

    // Integrals over [0, 1] of products of element pieces, [i][j] for the
    // first function's slot i and the second's slot j.
    static void elementIntegrals(double t11[2][2], double t12[2][3], double t21[3][2], double t22[3][3]);

private:
    void addImage(int offset, int sign);
};

} // namespace Poisson

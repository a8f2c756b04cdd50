#pragma once
// The one-dimensional quadratic B-spline basis of the reconstruction: cell
// polynomials, the pieces and values of every basis function of a depth,
// and exact integrals of products of two basis functions or their
// derivatives. Depth d has 2^d cells on [0, 1]; function (d, o) of degree 2
// is centred on cell o.
#include <vector>

namespace Poisson {

// c[0] + c[1] x + ... + c[degree] x^degree, degree at most 4.
struct Polynomial {
    int degree = 0;
    double c[5] = {0, 0, 0, 0, 0};

    Polynomial() = default;
    Polynomial(int deg, double c0, double c1 = 0, double c2 = 0);

    double operator()(double x) const;
    Polynomial derivative() const;
    double integral(double a, double b) const;
    Polynomial operator*(const Polynomial& q) const;
    Polynomial operator*(double s) const;
    Polynomial operator/(double s) const { return *this * (1.0 / s); }
    Polynomial& operator+=(const Polynomial& q);
    Polynomial& operator-=(const Polynomial& q);
};

// q(x) = p(x - s).
Polynomial shiftPolynomial(const Polynomial& p, double s);
// q(x) = p(x / s).
Polynomial scaleArgument(const Polynomial& p, double s);

Polynomial unitPiece2(int a); // U2_0 = (1-x)^2/2, U2_1 = (1+2x-2x^2)/2, U2_2 = x^2/2
Polynomial unitPiece1(int a); // 1 - x for a <= 0, x otherwise
void unitValues1(double x, double out[2]);
void unitValues2(double x, double out[3]);

// Pieces in the global coordinate on cells o-1, o, o+1 (degree 2) or o-1, o
// (degree 1); cells outside the depth give the zero polynomial.
void functionPieces2(int d, int o, bool dirichlet, Polynomial out[3]);
void functionPieces1(int d, int o, bool dirichlet, Polynomial out[2]);

// Value (or derivative) of the degree-2 function (d, o) at x in [0, 1].
double basisValue(int d, int o, double x, bool dirichlet, bool derivative);

// Exact integral over [0, 1] of the product of two degree-2 functions, each
// differentiated when its flag is set.
double basisIntegral(int d1, int o1, bool dirichlet1, bool derivative1, int d2, int o2, bool dirichlet2,
                     bool derivative2);

// The integer weights (1 3 3 1 with reflections) of the functions 2o-1 ..
// 2o+2 of depth d+1 that sum to function (d, o).
void upsampleIntegerWeights(int d, int o, bool dirichlet, int out[4]);

// Offset classes of the tables: 3 classes (0, interior, last) or 7 classes
// (0, 1, 2, interior, last three).
int offsetClass3(int o, int resolution);
int offsetClass7(int o, int resolution);

} // namespace Poisson

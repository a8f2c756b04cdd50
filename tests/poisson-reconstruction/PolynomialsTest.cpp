/*
 * Checks closed-form root solvers, a dense linear solver and small calculus helpers against
 * results that can be worked out by hand. The root cases sit in one table and reach their solver
 * through a helper that goes by the number of coefficients. Coefficient order differs between the
 * groups: the closed forms take the highest power first, while the real-root, derivative and
 * integral helpers take the constant first.
 */
#include "poisson-reconstruction/Polynomials.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

using namespace Poisson;

namespace {

struct RootCase {
    const char* name;
    std::vector<double> coefficients; // highest power first
    std::vector<Complex> roots;       // in the solver's order
};

// The vector's length picks the degree, and a length other than 2, 3 or 4 goes to the quartic,
// which reads five entries. A table row therefore needs two to five coefficients, and roots needs
// room for four.
int solve(const std::vector<double>& c, Complex* roots)
{
    const double eps = 1e-12;
    switch (c.size()) {
    case 2: return solveLinear(c[0], c[1], roots, eps);
    case 3: return solveQuadratic(c[0], c[1], c[2], roots, eps);
    case 4: return solveCubic(c[0], c[1], c[2], c[3], roots, eps);
    default: return solveQuartic(c[0], c[1], c[2], c[3], c[4], roots, eps);
    }
}

} // namespace

TEST(PolynomialRoots, ClosedFormsGiveTheirRootsInOrder)
{
    const double h = std::sqrt(3.0) / 2;
    // Rows are compared place by place, so x^3 - 6x^2 + 11x - 6 has to give 1, 3, 2 and not the
    // sorted 1, 2, 3. Zero leading coefficients lower the degree: {0, 2, -4} leaves 2x - 4 with
    // the root 2.
    const std::vector<RootCase> cases = {
        {"linear", {2, -4}, {{2, 0}}},
        {"quadratic two real", {1, -3, 2}, {{1, 0}, {2, 0}}},
        {"quadratic complex", {1, 0, 1}, {{0, -1}, {0, 1}}},
        {"quadratic degenerates to linear", {0, 2, -4}, {{2, 0}}},
        {"quadratic without root", {0, 0, 5}, {}},
        {"cubic three real", {1, -6, 11, -6}, {{1, 0}, {3, 0}, {2, 0}}},
        {"cubic one real", {1, 0, 0, -1}, {{1, 0}, {-0.5, h}, {-0.5, -h}}},
        {"quartic", {1, -10, 35, -50, 24}, {{4, 0}, {1, 0}, {3, 0}, {2, 0}}},
    };
    for (const RootCase& c : cases) {
        Complex roots[4];
        const int n = solve(c.coefficients, roots);
        // The count has to match before the loop, since n also indexes the expected roots.
        ASSERT_EQ(n, int(c.roots.size())) << c.name;
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(roots[i].re, c.roots[i].re, 1e-9) << c.name << " root " << i;
            EXPECT_NEAR(roots[i].im, c.roots[i].im, 1e-9) << c.name << " root " << i;
        }
    }
}

TEST(PolynomialRoots, RealRootsKeepOnlyRealOnes)
{
    double out[2];
    // The second argument of realRoots is the value to be met: with 1.0, {3, 2, 0} asks for 3 + 2x
    // = 1, which gives -1.
    const double a[3] = {-1, 0, 1}, b[3] = {1, 0, 1}, c[3] = {3, 2, 0};
    ASSERT_EQ(realRoots(a, 0.0, 1e-6, out), 2);
    EXPECT_DOUBLE_EQ(out[0], -1);
    EXPECT_DOUBLE_EQ(out[1], 1);
    EXPECT_EQ(realRoots(b, 0.0, 1e-6, out), 0);
    ASSERT_EQ(realRoots(c, 1.0, 1e-6, out), 1);
    EXPECT_DOUBLE_EQ(out[0], -1);
}

TEST(PolynomialRoots, DenseSolveFailsOnSingularSystems)
{
    const double singular[4] = {1, 2, 2, 4}, identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double v2[2] = {1, 2}, v3[3] = {3, -1, 7};
    double out[3];
    EXPECT_FALSE(solveDense(singular, v2, out, 2));
    ASSERT_TRUE(solveDense(identity, v3, out, 3));
    EXPECT_DOUBLE_EQ(out[0], 3);
    EXPECT_DOUBLE_EQ(out[1], -1);
    EXPECT_DOUBLE_EQ(out[2], 7);
    // The zero in the first diagonal place makes elimination without a row exchange divide by
    // zero. The right side is m times x, its first entry being 2 * -2 + 1 * 3 = -1, so the solve
    // has to return x.
    const double m[9] = {0, 2, 1, 1, 0, 3, 4, 1, 0}, x[3] = {1, -2, 3};
    double b[3];
    for (int r = 0; r < 3; ++r)
        b[r] = m[r * 3] * x[0] + m[r * 3 + 1] * x[1] + m[r * 3 + 2] * x[2];
    ASSERT_TRUE(solveDense(m, b, out, 3));
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(out[r], x[r], 1e-12);
}

TEST(PolynomialCalculus, DerivativesIntegralsAndInverse)
{
    const double q[3] = {1, 2, 3}, l[2] = {4, 6};
    double d[2], a[3];
    derivative(q, d);
    antiderivative(l, a);
    EXPECT_EQ(d[0], 2);
    EXPECT_EQ(d[1], 6);
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a[1], 4);
    EXPECT_EQ(a[2], 3);
    const double p2[3] = {0, 0, 3}, p3[4] = {1, 1, 1, 1};
    EXPECT_DOUBLE_EQ(definiteIntegral(p2, 2, 0, 2), 8);
    EXPECT_DOUBLE_EQ(definiteIntegral(p3, 3, 0, 1), 1 + 0.5 + 1.0 / 3 + 0.25);
    // An infinite bound stays infinite in every power instead of overflowing.
    const double one[3] = {0, 0, 1};
    EXPECT_EQ(definiteIntegral(one, 2, 0, DBL_MAX), DBL_MAX / 3);
    const float diag[9] = {2, 0, 0, 0, 4, 0, 0, 0, 8};
    float inv[9];
    inverse3x3(diag, inv);
    EXPECT_FLOAT_EQ(inv[0], 0.5f);
    EXPECT_FLOAT_EQ(inv[4], 0.25f);
    EXPECT_FLOAT_EQ(inv[8], 0.125f);
    CountedArray16 array;
    array.resize(3);
    EXPECT_EQ(array.count(), 3u);
    EXPECT_EQ(array.data()[2].bytes[15], 0);
    array.resize(0);
    EXPECT_EQ(array.count(), 0u);
    EXPECT_EQ(array.data(), nullptr);
}

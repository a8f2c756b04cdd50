/*
 * Stores a B-spline as integer coefficients per cell, so that refining and differentiating are
 * exact integer steps. The constructor folds periodic and mirror images into cells 0 .. n - 1
 * through addImage; refined and differentiated return new lists and leave their source unchanged.
 * elementIntegrals gives the real integrals that such coefficients weigh.
 */
#include "poisson-reconstruction/BSplineElements.h"

#include "poisson-reconstruction/BSplineBasis.h"

namespace Poisson {

// Adds to the slots, so images reaching the same cell sum up; cells outside the list are skipped.
void BSplineElements::addImage(int o, int sign)
{
    const int n = size();
    if (degree == 1) {
        if (o - 1 >= 0 && o - 1 < n)
            elements[o - 1][0] += sign;
        if (o >= 0 && o < n)
            elements[o][1] += sign;
    } else {
        for (int k = 0; k < 3; ++k) {
            const int e = o - 1 + k;
            if (e >= 0 && e < n)
                elements[e][k] += sign;
        }
    }
}

BSplineElements::BSplineElements(int deg, int n, int b, bool dirichlet)
    : degree(deg), denominator(1), elements(n, std::array<int, 3>{0, 0, 0})
{
    // An image at o touches an element when some of o - 1 .. o + 1 lies in 0 .. n - 1.
    auto touches = [n](int o) { return o + 1 >= 0 && o - 1 < n; };
    if (degree == 1) {
        // A corner on the boundary is its own mirror image, so subtracting the image leaves the
        // zero function.
        if (dirichlet && b % n == 0)
            return;
        addImage(b, 1);
        for (int o = b - 2 * n; touches(o); o -= 2 * n)
            addImage(o, 1);
        for (int o = b + 2 * n; touches(o); o += 2 * n)
            addImage(o, 1);
        // For a boundary corner the mirror image is the function itself, already added above, and
        // would count twice.
        if (b % n != 0) {
            const int s = dirichlet ? -1 : 1;
            for (int o = -b; touches(o); o -= 2 * n)
                addImage(o, s);
            for (int o = 2 * n - b; touches(o); o += 2 * n)
                addImage(o, s);
        }
        return;
    }
    addImage(b, 1);
    for (int o = b - 2 * n; touches(o); o -= 2 * n)
        addImage(o, 1);
    for (int o = b + 2 * n; touches(o); o += 2 * n)
        addImage(o, 1);
    const int s = dirichlet ? -1 : 1;
    // With n = 4 and b = 0 the image at -1 reaches cell 0 in slot 2, so that cell holds {0, 1, s}.
    for (int o = -b - 1; touches(o); o -= 2 * n)
        addImage(o, s);
    for (int o = 2 * n - b - 1; touches(o); o += 2 * n)
        addImage(o, s);
}

BSplineElements BSplineElements::refined() const
{
    BSplineElements r;
    r.degree = degree;
    r.denominator = denominator * 4;
    r.elements.assign(elements.size() * 2, std::array<int, 3>{0, 0, 0});
    static const int w[4] = {1, 3, 3, 1};
    for (int i = 0; i < size(); ++i)
        for (int m = 0; m <= degree; ++m) {
            const int c = elements[i][m];
            if (!c)
                continue;
            for (int k = -1; k <= 2; ++k) {
                // Slot m of cell i belongs to the function centred on i + 1 - m; its child 2(i + 1
                // - m) + k covers cell 2i with slot s0 and cell 2i + 1 with slot s1.
                const int s0 = 2 * m - k - 1, s1 = 2 * m - k;
                if (s0 >= 0 && s0 <= 2)
                    r.elements[2 * i][s0] += w[k + 1] * c;
                if (s1 >= 0 && s1 <= 2)
                    r.elements[2 * i + 1][s1] += w[k + 1] * c;
            }
        }
    return r;
}

BSplineElements BSplineElements::differentiated() const
{
    BSplineElements d;
    d.degree = 1;
    d.denominator = denominator;
    d.elements.assign(elements.size(), std::array<int, 3>{0, 0, 0});
    for (int i = 0; i < size(); ++i) {
        // The three pieces have derivatives x, (1 - x) - x and -(1 - x), hence these differences.
        d.elements[i][0] = elements[i][0] - elements[i][1];
        d.elements[i][1] = elements[i][1] - elements[i][2];
    }
    return d;
}

void BSplineElements::elementIntegrals(double t11[2][2], double t12[2][3], double t21[3][2], double t22[3][3])
{
    // Piece numbers run against slot numbers, so the arrays are filled in reverse to be indexed by
    // slot.
    Polynomial a[2] = {unitPiece1(1), unitPiece1(0)};
    Polynomial b[3] = {unitPiece2(2), unitPiece2(1), unitPiece2(0)};
    auto integral = [](const Polynomial& p, const Polynomial& q) { return (p * q).integral(0.0, 1.0); };
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j)
            t11[i][j] = integral(a[i], a[j]);
        for (int j = 0; j < 3; ++j)
            t12[i][j] = integral(a[i], b[j]);
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 2; ++j)
            t21[i][j] = integral(b[i], a[j]);
        for (int j = 0; j < 3; ++j)
            t22[i][j] = integral(b[i], b[j]);
    }
}

} // namespace Poisson

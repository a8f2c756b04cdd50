/*
 * Builds the one-dimensional basis functions of a grid of 2^d cells on [0, 1] and tabulates their
 * values, products and refinement weights. BSplineElements supplies integer coefficients per cell;
 * functionPieces1 and functionPieces2 turn them into polynomials in x, which basisValue evaluates
 * and PieceTable stores. basisIntegral works on the integer coefficients directly and fills both
 * integral tables. Functions away from the boundary are translates of each other, so the tables
 * other than PieceTable compute one representative offset per class and leave the entries of empty
 * classes untouched.
 */
#include "poisson-reconstruction/BSplineBasis.h"

#include "poisson-reconstruction/BSplineElements.h"
#include "poisson-reconstruction/BasisValueTable.h"
#include "poisson-reconstruction/IntegralTableParentChild.h"
#include "poisson-reconstruction/IntegralTableSameDepth.h"
#include "poisson-reconstruction/PieceTable.h"
#include "poisson-reconstruction/UpsampleWeights.h"

#include <algorithm>
#include <cmath>

namespace Poisson {

Polynomial::Polynomial(int deg, double c0, double c1, double c2) : degree(deg)
{
    c[0] = c0;
    c[1] = c1;
    c[2] = c2;
}

double Polynomial::operator()(double x) const
{
    // Horner's scheme, from the highest coefficient down.
    double v = 0.0;
    for (int i = degree; i >= 0; --i)
        v = v * x + c[i];
    return v;
}

Polynomial Polynomial::derivative() const
{
    Polynomial q;
    q.degree = std::max(0, degree - 1);
    for (int i = 1; i <= degree; ++i)
        q.c[i - 1] = i * c[i];
    return q;
}

double Polynomial::integral(double a, double b) const
{
    // pa and pb hold the powers i + 1 of the limits. For 2x from 1 to 3 the term i = 1 gives 2 *
    // (9 - 1) / 2 = 8.
    double s = 0.0, pa = a, pb = b;
    for (int i = 0; i <= degree; ++i) {
        s += c[i] * (pb - pa) / (i + 1);
        pa *= a;
        pb *= b;
    }
    return s;
}

Polynomial Polynomial::operator*(const Polynomial& q) const
{
    Polynomial r;
    // The degrees add, so the coefficient array must hold the sum: two quadratics need degree 4.
    r.degree = degree + q.degree;
    for (int i = 0; i <= degree; ++i)
        for (int j = 0; j <= q.degree; ++j)
            r.c[i + j] += c[i] * q.c[j];
    return r;
}

Polynomial Polynomial::operator*(double s) const
{
    Polynomial r = *this;
    for (int i = 0; i <= degree; ++i)
        r.c[i] *= s;
    return r;
}

Polynomial& Polynomial::operator+=(const Polynomial& q)
{
    // The degree only grows, even when leading terms cancel. Coefficients of this polynomial above
    // its old degree must already be zero, because q is added onto them.
    degree = std::max(degree, q.degree);
    for (int i = 0; i <= q.degree; ++i)
        c[i] += q.c[i];
    return *this;
}

Polynomial& Polynomial::operator-=(const Polynomial& q)
{
    degree = std::max(degree, q.degree);
    for (int i = 0; i <= q.degree; ++i)
        c[i] -= q.c[i];
    return *this;
}

// Returns p(x - s), for degrees up to 4, the extent of the binomial table. With p = x^2 and s = 3
// the inner loop adds 1, then 2 * -3 = -6, then 9, giving x^2 - 6x + 9.
Polynomial shiftPolynomial(const Polynomial& p, double s)
{
    // c_k (x - s)^k expanded with binomial coefficients.
    static const int binomial[5][5] = {{1}, {1, 1}, {1, 2, 1}, {1, 3, 3, 1}, {1, 4, 6, 4, 1}};
    Polynomial q;
    q.degree = p.degree;
    for (int k = 0; k <= p.degree; ++k) {
        double power = 1.0;
        for (int j = k; j >= 0; --j) {
            q.c[j] += p.c[k] * binomial[k][j] * power;
            power *= -s;
        }
    }
    return q;
}

// Returns p(x / s) by dividing coefficient k by s^k. With s = 1/4, x^2 becomes 16x^2, so a piece
// defined on [0, 1] is squeezed onto [0, 1/4].
Polynomial scaleArgument(const Polynomial& p, double s)
{
    Polynomial q = p;
    double f = 1.0;
    for (int k = 0; k <= p.degree; ++k) {
        q.c[k] *= f;
        f /= s;
    }
    return q;
}

// The two linear pieces on a unit cell: falling 1 - x for a = 0, rising x for a = 1.
Polynomial unitPiece1(int a) { return a <= 0 ? Polynomial(1, 1.0, -1.0) : Polynomial(1, 0.0, 1.0); }

// Each quadratic piece comes from integrating the linear ones, and the end pieces have just one of
// the two terms. a = 0 gives (1 - x)^2 / 2, a = 1 gives 1/2 + x - x^2 and a = 2 gives x^2 / 2;
// together they sum to 1.
Polynomial unitPiece2(int a)
{
    // Integral from x to 1 of U1_a plus integral from 0 to x of U1_(a-1).
    Polynomial r(2, 0.0);
    if (a < 2) {
        const Polynomial l = unitPiece1(a);
        Polynomial anti;
        anti.degree = 2;
        anti.c[1] = l.c[0];
        anti.c[2] = l.c[1] / 2;
        // The integral from x to 1 is anti(1) - anti(x); anti has no constant term, so anti(0) is
        // 0.
        r.c[0] += anti(1.0);
        r -= anti;
    }
    if (a >= 1) {
        const Polynomial l = unitPiece1(a - 1);
        Polynomial anti;
        anti.degree = 2;
        anti.c[1] = l.c[0];
        anti.c[2] = l.c[1] / 2;
        r += anti;
    }
    return r;
}

void unitValues1(double x, double out[2])
{
    out[0] = 1.0 - x;
    out[1] = x;
}

// Closed forms of unitPiece2(0), (1) and (2) for x within a unit cell; the two must stay in step.
void unitValues2(double x, double out[3])
{
    out[0] = (1.0 - x) * (1.0 - x) / 2;
    out[1] = (1.0 + 2 * x - 2 * x * x) / 2;
    out[2] = x * x / 2;
}

// out[k] is the function's polynomial on cell o - 1 + k, in the global coordinate x. Cells outside
// the grid keep a zero polynomial, so a caller can index all three pieces at any offset.
void functionPieces2(int d, int o, bool dirichlet, Polynomial out[3])
{
    const int r = 1 << d;
    const BSplineElements e(2, r, o, dirichlet);
    for (int k = 0; k < 3; ++k) {
        out[k] = Polynomial(2, 0.0);
        const int j = o - 1 + k;
        if (j < 0 || j >= r)
            continue;
        // Coefficient m goes with unit piece 2 - m. The shift has to precede the scaling: together
        // they give p(r * x - j), which maps cell j onto [0, 1]. For r = 4 and j = 2 that is p(4x
        // - 2) on [0.5, 0.75].
        for (int m = 0; m < 3; ++m)
            if (e.elements[j][m])
                out[k] += scaleArgument(shiftPolynomial(unitPiece2(2 - m), j), 1.0 / r) * double(e.elements[j][m]);
        out[k] = out[k] / e.denominator;
    }
}

// Linear counterpart over the cells o - 1 and o. PieceTable also passes o = 2^d, where only the
// last cell remains and out[1] stays zero.
void functionPieces1(int d, int o, bool dirichlet, Polynomial out[2])
{
    const int r = 1 << d;
    const BSplineElements e(1, r, o, dirichlet);
    for (int k = 0; k < 2; ++k) {
        out[k] = Polynomial(1, 0.0);
        const int j = o - 1 + k;
        if (j < 0 || j >= r)
            continue;
        for (int m = 0; m < 2; ++m)
            if (e.elements[j][m])
                out[k] += scaleArgument(shiftPolynomial(unitPiece1(1 - m), j), 1.0 / r) * double(e.elements[j][m]);
        out[k] = out[k] / e.denominator;
    }
}

double basisValue(int d, int o, double x, bool dirichlet, bool derivative)
{
    const int r = 1 << d;
    if (x < 0.0 || x > 1.0 || o < 0 || o >= r)
        return 0.0;
    // x = 1 would fall in cell r, so it is clamped into the last cell. With r = 4, o = 1 and x =
    // 0.6 the cell is 2 and k is 2, the third piece.
    int cell = std::min(r - 1, std::max(0, int(std::floor(r * x))));
    const int k = cell - (o - 1);
    if (k < 0 || k > 2)
        return 0.0;
    Polynomial pieces[3];
    functionPieces2(d, o, dirichlet, pieces);
    const Polynomial& p = pieces[k];
    return derivative ? p.c[1] + 2 * p.c[2] * x : p.c[0] + p.c[1] * x + p.c[2] * x * x;
}

// Integral over [0, 1] of the product of two basis functions or their derivatives, possibly from
// different depths. Both are written on the finer grid, integer coefficient products are summed
// over the shared cells, and each sum is weighted by the integral of the matching pair of unit
// pieces.
double basisIntegral(int d1, int o1, bool dirichlet1, bool derivative1, int d2, int o2, bool dirichlet2,
                     bool derivative2)
{
    const int d = std::max(d1, d2);
    BSplineElements a(2, 1 << d1, o1, dirichlet1), b(2, 1 << d2, o2, dirichlet2);
    // Refining the coarser function until the depths agree makes a cell index mean the same
    // interval in both. For depths 2 and 3, a is refined once.
    for (int i = d1; i < d; ++i)
        a = a.refined();
    for (int i = d2; i < d; ++i)
        b = b.refined();
    // Finds the half-open range of cells with a nonzero coefficient, or -1 for both ends when
    // there is none.
    auto support = [](const BSplineElements& e, int& first, int& end) {
        first = -1;
        end = -1;
        for (int i = 0; i < e.size(); ++i)
            if (e.elements[i][0] || e.elements[i][1] || e.elements[i][2]) {
                if (first < 0)
                    first = i;
                end = i + 1;
            }
    };
    int fa, ea, fb, eb;
    support(a, fa, ea);
    support(b, fb, eb);
    if (fa < 0 || fb < 0)
        return 0.0;
    const int first = std::max(fa, fb), end = std::min(ea, eb);
    if (first >= end)
        return 0.0;
    const BSplineElements da = derivative1 ? a.differentiated() : BSplineElements();
    const BSplineElements db = derivative2 ? b.differentiated() : BSplineElements();
    const BSplineElements& ea2 = derivative1 ? da : a;
    const BSplineElements& eb2 = derivative2 ? db : b;
    const int na = derivative1 ? 2 : 3, nb = derivative2 ? 2 : 3;
    // The products are summed as 64-bit integers, so there is no rounding before the weighting;
    // the cast comes before the multiplication to widen it too.
    long long m[3][3] = {};
    for (int cell = first; cell < end; ++cell)
        for (int i = 0; i < na; ++i)
            for (int k = 0; k < nb; ++k)
                m[i][k] += (long long)ea2.elements[cell][i] * eb2.elements[cell][k];
    double t11[2][2], t12[2][3], t21[3][2], t22[3][3];
    BSplineElements::elementIntegrals(t11, t12, t21, t22);
    double sum = 0.0;
    for (int i = 0; i < na; ++i)
        for (int k = 0; k < nb; ++k) {
            double t;
            if (na == 3 && nb == 3)
                t = t22[i][k];
            else if (na == 3)
                t = t21[i][k];
            else if (nb == 3)
                t = t12[i][k];
            else
                t = t11[i][k];
            sum += double(m[i][k]) * t;
        }
    sum /= double(a.denominator) * double(b.denominator);
    // The unit integrals assume cells of width 1. Cells of width 1 / r contribute a factor 1 / r
    // from dx and a factor r per derivative, so a single derivative cancels out.
    const double r = double(1 << d);
    if (derivative1 && derivative2)
        return sum * r;
    if (!derivative1 && !derivative2)
        return sum / r;
    return sum;
}

// Weights, times 4, of the children 2o - 1 to 2o + 2 in the parent function o. Children beyond the
// boundary are mirrored back inside, with a changed sign under Dirichlet conditions. For d = 1 and
// o = 0, child -1 folds onto child 0, so out is {0, 4, 3, 1}, or {0, 2, 3, 1} with Dirichlet.
void upsampleIntegerWeights(int d, int o, bool dirichlet, int out[4])
{
    const int r = 1 << d;
    out[0] = out[1] = out[2] = out[3] = 0;
    bool parentReflected = false;
    // Folds a parent offset outside the grid back in, with period 2r. For r = 4, o = -1 becomes 7
    // and then 0. The entries of out then refer to the children of the folded offset.
    o %= 2 * r;
    if (o < 0)
        o += 2 * r;
    if (o >= r) {
        o = 2 * r - 1 - o;
        parentReflected = true;
    }
    static const int binomial[4] = {1, 3, 3, 1};
    for (int k = 0; k < 4; ++k) {
        int c = 2 * o - 1 + k;
        int w = binomial[k];
        // The children repeat with period 4r: 2r real ones followed by their mirror images.
        if (c < 0)
            c = 4 * r - ((-c) % (4 * r));
        c %= 4 * r;
        if (c >= 2 * r) {
            c = 4 * r - 1 - c;
            if (dirichlet)
                w = -w;
        }
        const int pos = c - (2 * o - 1);
        if (pos >= 0 && pos < 4)
            out[pos] += w;
    }
    if (dirichlet && parentReflected)
        for (int k = 0; k < 4; ++k)
            out[k] = -out[k];
}

int offsetClass3(int o, int resolution) { return o == 0 ? 0 : (o == resolution - 1 ? 2 : 1); }

// The first three and last three offsets have classes of their own, because a neighbour two cells
// away may be the boundary function. At resolution 16, offset 13 gives class 4 and offset 15 class
// 6. Low offsets win on small grids: at resolution 4 the classes are 0, 1, 2 and 6.
int offsetClass7(int o, int resolution) { return o <= 2 ? o : (o < resolution - 3 ? 3 : o - resolution + 7); }

namespace {

// Representative offset of a 7-class entry, or -1 when no offset of the
// depth falls in the class.
int representative7(int cls, int r)
{
    const int o = cls <= 3 ? cls : r - 7 + cls;
    // Mapping the candidate back rejects classes a small grid lacks: for r = 4, class 4 proposes
    // offset 1, whose own class is 1.
    if (o < 0 || o >= r || offsetClass7(o, r) != cls)
        return -1;
    return o;
}

int representative3(int cls, int r)
{
    const int o = cls == 0 ? 0 : (cls == 1 ? 1 : r - 1);
    if (o < 0 || o >= r || offsetClass3(o, r) != cls)
        return -1;
    return o;
}

} // namespace

IntegralTableSameDepth::IntegralTableSameDepth(int d, bool dirichlet1, bool dirichlet2)
    : depth(d), resolution(1 << d)
{
    for (int cls = 0; cls < 7; ++cls) {
        const int o = representative7(cls, resolution);
        if (o < 0)
            continue;
        // A function spans three cells, so only offsets at most 2 apart overlap. Slot 2k + l holds
        // the integral with k and l as derivative flags of the first and second function.
        for (int j = 0; j < 5; ++j) {
            const int o2 = o + j - 2;
            if (o2 < 0 || o2 >= resolution)
                continue;
            for (int k = 0; k < 2; ++k)
                for (int l = 0; l < 2; ++l)
                    entries[cls][j][2 * k + l] = basisIntegral(d, o, dirichlet1, k, d, o2, dirichlet2, l);
        }
    }
}

IntegralTableParentChild::IntegralTableParentChild(int d, bool dirichletParent, bool dirichletChild)
    : depth(d), resolution(1 << d)
{
    for (int cls = 0; cls < 7; ++cls) {
        const int o = representative7(cls, resolution);
        if (o < 0)
            continue;
        // In child cells the parent spans 2o - 2 to 2o + 3 and a child one cell to either side of
        // itself, so the children 2o - 3 to 2o + 4 are the eight that can overlap.
        for (int j = 0; j < 8; ++j) {
            const int c = 2 * o + j - 3;
            if (c < 0 || c >= 2 * resolution)
                continue;
            for (int k = 0; k < 2; ++k)
                for (int l = 0; l < 2; ++l)
                    entries[cls][j][2 * k + l] = basisIntegral(d, o, dirichletParent, k, d + 1, c, dirichletChild, l);
        }
    }
}

BasisValueTable::BasisValueTable(Kind k, int d, bool dirichlet) : kind(k), depth(d), resolution(1 << d)
{
    const double r = resolution;
    for (int cls = 0; cls < 3; ++cls) {
        const int o = representative3(cls, resolution);
        if (o < 0)
            continue;
        int count = 0;
        // Each kind samples positions across the function's support, from cell o - 1 to o + 1. The
        // corner kinds omit the support's two ends, where value and slope vanish. For d = 2 and o
        // = 1, Corner samples x = 0.25 and 0.5; positions outside [0, 1] get 0 from basisValue.
        switch (kind) {
        case Center: count = 3; break;
        case ChildCenter: count = 6; break;
        case Corner: count = 2; break;
        default: count = 5; break;
        }
        for (int j = 0; j < count; ++j) {
            double x;
            switch (kind) {
            case Center: x = (o + 0.5 + (j - 1)) / r; break;
            case ChildCenter: x = (2 * o + 0.5 + (j - 2)) / (2 * r); break;
            case Corner: x = (o + j) / r; break;
            default: x = (2 * o + (j - 1)) / (2 * r); break;
            }
            for (int der = 0; der < 2; ++der)
                values[cls][j][der] = basisValue(d, o, x, dirichlet, der == 1);
        }
    }
}

UpsampleWeights::UpsampleWeights(int d, bool dirichlet) : depth(d), resolution(1 << d)
{
    for (int cls = 0; cls < 3; ++cls) {
        const int o = representative3(cls, resolution);
        if (o < 0)
            continue;
        int w[4];
        upsampleIntegerWeights(d, o, dirichlet, w);
        for (int k = 0; k < 4; ++k)
            weights[cls][k] = w[k] / 4.0;
    }
}

PieceTable::PieceTable(int deg, int depth, bool dir) : degree(deg), dirichlet(dir), maxDepth(depth)
{
    // One sample at each multiple of half the finest cell width, both ends of [0, 1] included.
    sampleCount = (1 << (depth + 1)) + 1;
    if (degree == 2) {
        // 2^d functions at each depth: for depth 2, 1 + 2 + 4 = 7.
        functionCount = (1 << (depth + 1)) - 1;
        pieces.resize(functionCount);
        for (int d = 0; d <= depth; ++d)
            for (int o = 0; o < (1 << d); ++o) {
                Polynomial p[3];
                functionPieces2(d, o, dirichlet, p);
                for (int k = 0; k < 3; ++k)
                    pieces[index2(d, o)][k] = p[k];
            }
    } else {
        // Linear functions number 2^d + 1 per depth: for depth 2, 2 + 3 + 5 = 10 = 2 + 8. They are
        // stored depth by depth in the order of n, and only the first two pieces are set.
        functionCount = depth + (1 << (depth + 1));
        pieces.resize(functionCount);
        int n = 0;
        for (int d = 0; d <= depth; ++d)
            for (int o = 0; o <= (1 << d); ++o, ++n) {
                Polynomial p[2];
                functionPieces1(d, o, dirichlet, p);
                pieces[n][0] = p[0];
                pieces[n][1] = p[1];
            }
    }
}

} // namespace Poisson

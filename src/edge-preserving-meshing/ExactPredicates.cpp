/*
 * Decides the orientation, in-sphere and collinearity tests without rounding error, by carrying
 * each value as a sum of doubles. Coordinate differences become short expansions, the arithmetic
 * helpers combine them into a determinant, and the sign is read off the last term. inSphereTight
 * tries a floating-point bound first and falls back on the expansions when that cannot settle the
 * sign. The functions share no state, but each helper relies on its inputs being ordered and free
 * of zeros, and hands on its result in the same form.
 */
#include "edge-preserving-meshing/ExactPredicates.h"

#include <vector>

namespace VeskQuillon {
namespace ExactPredicates {

namespace {

// A number as a sum of doubles of increasing magnitude that do not overlap;
// zeros are left out, so the last term carries the sign.
using Expansion = std::vector<double>;

// a + b = s + e exactly.
inline void twoSum(double a, double b, double& s, double& e)
{
    s = a + b;
    const double bv = s - a;
    const double av = s - bv;
    // In real arithmetic this is zero; in doubles it is what the rounding of s lost. A compiler
    // allowed to reassociate would fold it away and every expansion would lose its low terms.
    e = (a - av) + (b - bv);
}

// Dekker's split of a into two halves of 26 bits.
inline void split(double a, double& hi, double& lo)
{
    const double c = 134217729.0 * a; // 2^27 + 1
    // The parentheses matter: c - (c - a) rounds a to its upper bits, and the subtraction for lo
    // is then exact. The scaling by c needs a to be far enough from the overflow limit.
    hi = c - (c - a);
    lo = a - hi;
}

// a * b = p + e exactly.
inline void twoProduct(double a, double b, double& p, double& e)
{
    p = a * b;
    double ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    // Products of halves fit a double exactly. The largest is taken against p first, so each
    // partial sum is exact too.
    e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// a - b without loss, as zero, one or two terms; equal inputs give the empty expansion, which
// stands for zero throughout.
Expansion difference(double a, double b)
{
    double s, e;
    twoSum(a, -b, s, e);
    Expansion r;
    if (e != 0.0)
        r.push_back(e);
    if (s != 0.0)
        r.push_back(s);
    return r;
}

// e + b, by Shewchuk's growing of an expansion.
void grow(Expansion& e, double b)
{
    double q = b;
    std::size_t out = 0;
    // Each pass writes at most one term, so out never passes i and the update can be done in
    // place. Growing {2^-60, 1} by -1 keeps 2^-60 as the first error, then cancels -1 + 1, leaving
    // {2^-60}.
    for (std::size_t i = 0; i < e.size(); ++i) {
        double s, h;
        twoSum(q, e[i], s, h);
        q = s;
        if (h != 0.0)
            e[out++] = h;
    }
    e.resize(out);
    if (q != 0.0)
        e.push_back(q);
}

Expansion add(Expansion a, const Expansion& b)
{
    for (const double x : b)
        grow(a, x);
    return a;
}

Expansion negate(Expansion a)
{
    for (double& x : a)
        x = -x;
    return a;
}

Expansion subtract(const Expansion& a, const Expansion& b)
{
    return add(a, negate(b));
}

// e * b, by Shewchuk's scaling of an expansion.
Expansion scale(const Expansion& e, double b)
{
    Expansion r;
    if (e.empty() || b == 0.0)
        return r;
    // One term from the first product, two from each later one and one for the final q: at most
    // 2n.
    r.reserve(2 * e.size());
    double q, h;
    twoProduct(e[0], b, q, h);
    if (h != 0.0)
        r.push_back(h);
    for (std::size_t i = 1; i < e.size(); ++i) {
        double t1, t0;
        twoProduct(e[i], b, t1, t0);
        double s;
        twoSum(q, t0, s, h);
        if (h != 0.0)
            r.push_back(h);
        twoSum(t1, s, q, h);
        if (h != 0.0)
            r.push_back(h);
    }
    if (q != 0.0)
        r.push_back(q);
    return r;
}

Expansion multiply(const Expansion& a, const Expansion& b)
{
    Expansion r;
    // Moving r into add's by-value parameter saves copying the running sum on every pass.
    for (const double x : b)
        r = add(std::move(r), scale(a, x));
    return r;
}

int sign(const Expansion& e)
{
    // The terms do not overlap, so the last outweighs all the others together and its sign is that
    // of the sum.
    return e.empty() ? 0 : (e.back() > 0.0 ? 1 : -1);
}

// a * d - b * c.
Expansion cross(const Expansion& a, const Expansion& b, const Expansion& c, const Expansion& d)
{
    return subtract(multiply(a, d), multiply(b, c));
}

// p - q per coordinate.
void differences(const double* p, const double* q, Expansion* out)
{
    for (int k = 0; k < 3; ++k)
        out[k] = difference(p[k], q[k]);
}

// The xy minor p_x q_y - q_x p_y.
Expansion minor(const Expansion* p, const Expansion* q)
{
    return cross(p[0], q[0], p[1], q[1]);
}

// det[p; q; r] expanded along z, from the xy minors of q r, r p and p q.
Expansion determinant(const Expansion* p, const Expansion* q, const Expansion* r, const Expansion& qr,
                      const Expansion& rp, const Expansion& pq)
{
    return add(add(multiply(p[2], qr), multiply(q[2], rp)), multiply(r[2], pq));
}

} // namespace

// Sign of det[a - d; b - d; c - d], 0 exactly when the four points are coplanar. The unit points
// on x, y and z with d at the origin give 1; swapping two points flips the sign.
int orientExact(const double* a, const double* b, const double* c, const double* d)
{
    Expansion ad[3], bd[3], cd[3];
    differences(a, d, ad);
    differences(b, d, bd);
    differences(c, d, cd);
    return sign(determinant(ad, bd, cd, minor(bd, cd), minor(cd, ad), minor(ad, bd)));
}

int inSphereExact(const double* a, const double* b, const double* c, const double* d, const double* e)
{
    Expansion ae[3], be[3], ce[3], de[3];
    differences(a, e, ae);
    differences(b, e, be);
    differences(c, e, ce);
    differences(d, e, de);
    // Same expansion of the determinant as the filter's: the six minors
    // shared by its four 3 x 3 determinants.
    const Expansion ab = minor(ae, be), bc = minor(be, ce), cd = minor(ce, de);
    const Expansion da = minor(de, ae), ac = minor(ae, ce), bd = minor(be, de);
    // determinant wants the minor c a here, which is ac with its sign turned; bcd needs d b from
    // bd likewise.
    const Expansion abc = determinant(ae, be, ce, bc, negate(ac), ab);
    const Expansion bcd = determinant(be, ce, de, cd, negate(bd), bc);
    const Expansion cda = determinant(ce, de, ae, da, ac, cd);
    const Expansion dab = determinant(de, ae, be, ab, bd, da);
    auto lift = [](const Expansion* p) {
        return add(add(multiply(p[0], p[0]), multiply(p[1], p[1])), multiply(p[2], p[2]));
    };
    // Cofactors along the column of squared distances from e, hence the alternating signs. For a
    // positively oriented a, b, c, d the result is positive with e inside the sphere, and 0 on it.
    const Expansion det = add(subtract(multiply(lift(de), abc), multiply(lift(ce), dab)),
                              subtract(multiply(lift(be), cda), multiply(lift(ae), bcd)));
    return sign(det);
}

int inSphereTight(const double* a, const double* b, const double* c, const double* d, const double* e)
{
    const double det = inSphereDeterminant(a, b, c, d, e);
    const double aex = a[0] - e[0], aey = a[1] - e[1], aez = a[2] - e[2];
    const double bex = b[0] - e[0], bey = b[1] - e[1], bez = b[2] - e[2];
    const double cex = c[0] - e[0], cey = c[1] - e[1], cez = c[2] - e[2];
    const double dex = d[0] - e[0], dey = d[1] - e[1], dez = d[2] - e[2];
    const double aexbey = aex * bey, bexaey = bex * aey, bexcey = bex * cey, cexbey = cex * bey;
    const double cexdey = cex * dey, dexcey = dex * cey, dexaey = dex * aey, aexdey = aex * dey;
    const double aexcey = aex * cey, cexaey = cex * aey, bexdey = bex * dey, dexbey = dex * bey;
    const double alift = aex * aex + aey * aey + aez * aez;
    const double blift = bex * bex + bey * bey + bez * bez;
    const double clift = cex * cex + cey * cey + cez * cez;
    const double dlift = dex * dex + dey * dey + dez * dez;
    const double aezp = std::fabs(aez), bezp = std::fabs(bez), cezp = std::fabs(cez), dezp = std::fabs(dez);
    const double abp = std::fabs(aexbey) + std::fabs(bexaey), bcp = std::fabs(bexcey) + std::fabs(cexbey);
    const double cdp = std::fabs(cexdey) + std::fabs(dexcey), dap = std::fabs(dexaey) + std::fabs(aexdey);
    const double acp = std::fabs(aexcey) + std::fabs(cexaey), bdp = std::fabs(bexdey) + std::fabs(dexbey);
    // The determinant's terms with every product made positive, so cancellation cannot shrink it:
    // it measures how large the rounding error may be. The lifts are sums of squares and need no
    // fabs.
    const double permanent = (cdp * bezp + bdp * cezp + bcp * dezp) * alift +
                             (dap * cezp + acp * dezp + cdp * aezp) * blift +
                             (abp * dezp + bdp * aezp + dap * bezp) * clift +
                             (bcp * aezp + acp * bezp + abp * cezp) * dlift;
    const double bound = kInSphereBound * permanent;
    // Strict comparisons send a tie, such as det and bound both zero, to the exact test, so 0 is
    // returned only from there.
    if (det > bound)
        return 1;
    if (-det > bound)
        return -1;
    return inSphereExact(a, b, c, d, e);
}

bool collinear(const double* a, const double* b, const double* c)
{
    Expansion ba[3], ca[3];
    differences(b, a, ba);
    differences(c, a, ca);
    // The components of (b - a) x (c - a), all zero only for collinear points. Coinciding points
    // count as collinear. For (0,0,0), (1,1,1), (2,2,3) the first is 1*3 - 1*2 = 1, so the loop
    // ends at once.
    for (int k = 0; k < 3; ++k) {
        const int i = (k + 1) % 3, j = (k + 2) % 3;
        if (sign(cross(ba[i], ba[j], ca[i], ca[j])) != 0)
            return false;
    }
    return true;
}

} // namespace ExactPredicates
} // namespace VeskQuillon

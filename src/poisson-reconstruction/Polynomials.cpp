/*
 * Finds polynomial roots in closed form, solves small dense systems and does the calculus of
 * low-degree polynomials. The root solvers form a chain: when the leading coefficient is
 * negligible against eps, the call passes to the next lower degree, so the returned count can be
 * smaller than the nominal degree. The quartic also needs the cubic for a real root of its
 * resolvent, and realRoots() filters the quadratic's result. Coefficients go to the solvers
 * highest power first but sit in arrays constant first.
 */
#include "poisson-reconstruction/Polynomials.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace Poisson {

Complex add(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
Complex subtract(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
Complex multiply(Complex a, Complex b)
{
    return {a.re * b.re - a.im * b.im, a.im * b.re + a.re * b.im};
}
// Multiplies by the conjugate of b and divides by its squared length, so b must not be zero.
Complex divide(Complex a, Complex b)
{
    const double n = b.re * b.re + b.im * b.im;
    const Complex c = multiply(a, Complex{b.re, -b.im});
    return {c.re / n, c.im / n};
}

double angle(Complex z)
{
    if (z.re * z.re + z.im * z.im == 0.0)
        return 0.0;
    if (z.re == 0.0)
        return z.im < 0.0 ? -M_PI / 2 : M_PI / 2;
    // atan covers only the right half-plane, so points on the left are turned by half a circle:
    // for -1 + i it gives -pi/4, and adding pi yields 3 pi/4.
    const double a = std::atan(z.im / z.re);
    if (z.re > 0.0)
        return a;
    return z.im >= 0.0 ? a + M_PI : a - M_PI;
}

Complex complexSqrt(Complex z)
{
    // The inner root is the length of z, the outer one the length of the result. For z = -4 that
    // is 2 at half of angle pi, giving 2i.
    const double r = std::sqrt(std::sqrt(z.re * z.re + z.im * z.im));
    const double a = angle(z) / 2;
    return {r * std::cos(a), r * std::sin(a)};
}

int solveLinear(double a1, double a0, Complex* roots, double eps)
{
    // A constant has no roots to report, not even when a0 is zero as well.
    if (std::fabs(a1) <= eps)
        return 0;
    roots[0] = {-a0 / a1, 0.0};
    return 1;
}

int solveQuadratic(double a2, double a1, double a0, Complex* roots, double eps)
{
    if (std::fabs(a2) <= eps)
        return solveLinear(a1, a0, roots, eps);
    const double disc = a1 * a1 - 4 * a2 * a0;
    const double c = -a1 / (2 * a2);
    if (disc < 0) {
        const double s = std::sqrt(-disc) / (2 * a2);
        roots[0] = {c, -s};
        roots[1] = {c, s};
    } else {
        // A double root is written twice. For x^2 - 3x + 2, c is 1.5 and s is 0.5, giving 1 and 2;
        // a negative a2 reverses the order.
        const double s = std::sqrt(disc) / (2 * a2);
        roots[0] = {c - s, 0.0};
        roots[1] = {s - a1 / (2 * a2), 0.0};
    }
    return 2;
}

int solveCubic(double a3, double a2, double a1, double a0, Complex* roots, double eps)
{
    if (std::fabs(a3) <= eps)
        return solveQuadratic(a2, a1, a0, roots, eps);
    const double b = a2 / a3, c = a1 / a3, d = a0 / a3;
    const double q = (b * b - 3 * c) / 9;
    const double r = (2 * b * b * b - 9 * b * c + 27 * d) / 54;
    // Here the cubic has three distinct real roots and the trigonometric form applies. For x^3 -
    // 6x^2 + 11x - 6, q is 1/3 and r is 0, so g = 0.5 and h = 0.25; the values -1, 1 and 0 become
    // 1, 3 and 2 after the shift by b / 3.
    if (q * q * q > r * r) {
        const double sq = std::sqrt(q);
        const double theta = std::acos(r / (sq * q));
        const double g = sq * std::cos(theta / 3);
        const double h = sq * std::sin(theta / 3) * std::sqrt(3.0) / 2;
        roots[0] = {-2 * g, 0.0};
        roots[1] = {g + 2 * h, 0.0};
        roots[2] = {g - 2 * h, 0.0};
    } else {
        const double f = std::sqrt(r * r - q * q * q);
        // pow() gives NaN for a negative base with a fractional exponent, so the sign is taken out
        // first.
        auto cubeRoot = [](double v) { return v < 0 ? -std::pow(-v, 1.0 / 3) : std::pow(v, 1.0 / 3); };
        const double u = cubeRoot(f - r), v = cubeRoot(-r - f);
        roots[0] = {u + v, 0.0};
        roots[1] = {-(u + v) / 2, (u - v) * std::sqrt(3.0) / 2};
        roots[2] = {-(u + v) / 2, -(u - v) * std::sqrt(3.0) / 2};
    }
    for (int i = 0; i < 3; ++i)
        roots[i].re -= b / 3;
    return 3;
}

int solveQuartic(double a4, double a3, double a2, double a1, double a0, Complex* roots, double eps)
{
    if (std::fabs(a4) < eps)
        return solveCubic(a3, a2, a1, a0, roots, eps);
    const double b = a3 / a4, c = a2 / a4, d = a1 / a4, e = a0 / a4;
    Complex cubic[3];
    solveCubic(1.0, -c, b * d - 4 * e, 4 * c * e - e * b * b - d * d, cubic, eps);
    // Both branches of solveCubic() put a real root first, so the imaginary part can be dropped.
    const double y1 = cubic[0].re;
    const double m = b * b / 4 - c + y1;
    Complex rq = complexSqrt({m, 0.0});
    const double w = 3 * b * b / 4 - 2 * c;
    Complex dd, ee;
    // f divides by rq, so a real part this close to zero takes the form without that division. For
    // x^4 - 5x^2 + 4, y1 is -5 and m is 0 up to rounding; then s = 3 and w = 10 give dd = 4, ee =
    // 2 and the roots 2, -2, 1, -1.
    if (std::fabs(rq.re) > 1e-7) {
        const Complex f = divide({(4 * b * c - 8 * d - b * b * b) / 4, 0.0}, rq);
        dd = complexSqrt(add({w - m, 0.0}, f));
        ee = complexSqrt(subtract({w - m, 0.0}, f));
    } else {
        rq = {0.0, 0.0};
        const Complex s = complexSqrt({y1 * y1 - 4 * e, 0.0});
        dd = complexSqrt({w + 2 * s.re, 2 * s.im});
        ee = complexSqrt({w - 2 * s.re, -2 * s.im});
    }
    const Complex base{-b / 4, 0.0};
    const Complex halfR{rq.re / 2, rq.im / 2}, halfD{dd.re / 2, dd.im / 2}, halfE{ee.re / 2, ee.im / 2};
    roots[0] = add(add(base, halfR), halfD);
    roots[1] = subtract(add(base, halfR), halfD);
    roots[2] = add(subtract(base, halfR), halfE);
    roots[3] = subtract(subtract(base, halfR), halfE);
    return 4;
}

bool solveDense(const double* matrix, const double* values, double* solutions, int n)
{
    std::vector<double> a(matrix, matrix + std::size_t(n) * n);
    std::vector<double> v(values, values + n);
    std::vector<int> pivotOfColumn(n, -1);
    std::vector<char> used(n, 0);
    for (int j = 0; j < n; ++j) {
        int pivot = -1;
        double best = 0.0;
        for (int r = 0; r < n; ++r) {
            const double x = std::fabs(a[std::size_t(r) * n + j]);
            // Rows are never swapped: a row serves as pivot once, and the largest remaining entry
            // is taken to limit rounding errors.
            if (!used[r] && x != 0.0 && x > best) {
                best = x;
                pivot = r;
            }
        }
        if (pivot < 0)
            return false;
        used[pivot] = 1;
        pivotOfColumn[j] = pivot;
        // Copied first, because the loop below overwrites this very entry with 1.
        const double p = a[std::size_t(pivot) * n + j];
        for (int k = 0; k < n; ++k)
            a[std::size_t(pivot) * n + k] /= p;
        v[pivot] /= p;
        for (int r = 0; r < n; ++r) {
            if (r == pivot)
                continue;
            const double f = a[std::size_t(r) * n + j];
            if (f == 0.0)
                continue;
            for (int k = 0; k < n; ++k)
                a[std::size_t(r) * n + k] -= f * a[std::size_t(pivot) * n + k];
            v[r] -= f * v[pivot];
        }
    }
    // Each unknown is read from its pivot row. For rows (0, 2) and (4, 0) with values 6 and 8,
    // column 0 uses row 1, giving 2 and 3. A singular matrix returns earlier and leaves solutions
    // untouched.
    for (int j = 0; j < n; ++j)
        solutions[j] = v[pivotOfColumn[j]];
    return true;
}

void derivative(const double q[3], double out[2])
{
    out[0] = q[1];
    out[1] = 2 * q[2];
}

void antiderivative(const double l[2], double out[3])
{
    out[0] = 0.0;
    out[1] = l[0];
    out[2] = l[1] / 2;
}

double definiteIntegral(const double* c, int degree, double a, double b)
{
    double sum = 0.0, pa = a, pb = b;
    const bool infA = std::fabs(a) == DBL_MAX, infB = std::fabs(b) == DBL_MAX;
    for (int i = 0; i <= degree; ++i) {
        sum += c[i] * (pb - pa) / (i + 1);
        // Multiplying DBL_MAX by itself would overflow to infinity, so such a bound is carried
        // along as it is.
        pa = infA ? a : pa * a;
        pb = infB ? b : pb * b;
    }
    return sum;
}

// out needs room for two values; a double root appears twice.
int realRoots(const double q[3], double level, double eps, double* out)
{
    Complex roots[2];
    const int n = solveQuadratic(q[2], q[1], q[0] - level, roots, eps);
    int count = 0;
    for (int i = 0; i < n; ++i)
        if (std::fabs(roots[i].im) <= eps)
            out[count++] = roots[i].re;
    return count;
}

// m must be invertible, and out must be a different array because m is still read while out is
// written.
void inverse3x3(const float m[9], float out[9])
{
    const float det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[3] * (m[1] * m[8] - m[2] * m[7])
                      + m[6] * (m[1] * m[5] - m[2] * m[4]);
    out[0] = (m[4] * m[8] - m[5] * m[7]) / det;
    out[1] = (m[2] * m[7] - m[1] * m[8]) / det;
    out[2] = (m[1] * m[5] - m[2] * m[4]) / det;
    out[3] = (m[5] * m[6] - m[3] * m[8]) / det;
    out[4] = (m[0] * m[8] - m[2] * m[6]) / det;
    out[5] = (m[2] * m[3] - m[0] * m[5]) / det;
    out[6] = (m[3] * m[7] - m[4] * m[6]) / det;
    out[7] = (m[1] * m[6] - m[0] * m[7]) / det;
    out[8] = (m[0] * m[4] - m[1] * m[3]) / det;
}

// The members start as 0 and null, so the resize() inside the assignment has nothing to free.
CountedArray16::CountedArray16(const CountedArray16& other) { *this = other; }

CountedArray16& CountedArray16::operator=(const CountedArray16& other)
{
    // Assigning an array to itself must stop here, since resize() would free the source before the
    // copy.
    if (this != &other) {
        resize(other.mCount);
        if (mCount)
            std::memcpy(mData, other.mData, mCount * sizeof(Element));
    }
    return *this;
}

CountedArray16::~CountedArray16() { resize(0); }

// Old contents are dropped, not carried over, even when the size stays the same.
void CountedArray16::resize(std::uint64_t n)
{
    delete[] mData;
    mData = nullptr;
    mCount = n;
    if (n > 0)
        mData = new Element[n]();
}

} // namespace Poisson

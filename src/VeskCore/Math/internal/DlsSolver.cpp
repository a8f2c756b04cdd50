#include "VeskCore/Math/internal/DlsSolver.h"

#include "VeskCore/Math/internal/DlsElimination.h"

#include <Eigen/Eigenvalues>
#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

namespace VeskCore {
namespace Math {

namespace {

using Square27 = Eigen::Matrix<double, 27, 27>;
using Vector27 = Eigen::Matrix<double, 27, 1>;

// A complex pair of eigenvalues whose imaginary part is below this may give
// roots with imaginary parts below 1e-6 (Im lambda = u . Im s is at most
// 6e-7 for them): such a matrix takes the full complex decomposition.
constexpr double kNearlyReal = 1e-4;

// The root of eigenvector v: s = (v9, v3, v1) / v0, when every imaginary
// part is below 1e-6.
template <class V>
bool dlsRootOf(const V& v, Eigen::Vector3d& s)
{
    const std::complex<double> v0 = v(0);
    const std::complex<double> c1 = std::complex<double>(v(9)) / v0;
    const std::complex<double> c2 = std::complex<double>(v(3)) / v0;
    const std::complex<double> c3 = std::complex<double>(v(1)) / v0;
    if (!(std::abs(c1.imag()) < 1e-6 && std::abs(c2.imag()) < 1e-6 && std::abs(c3.imag()) < 1e-6))
        return false;
    s = Eigen::Vector3d(c1.real(), c2.real(), c3.real());
    return true;
}

// The roots from the complex eigenvectors of S, in their order.
int dlsRootsFromEigenvectors(const Square27& S, Eigen::Vector3d* roots)
{
    const Eigen::EigenSolver<Square27> eig(S, true);
    if (eig.info() != Eigen::Success)
        return 0;
    const auto& V = eig.eigenvectors();
    int count = 0;
    for (int k = 0; k < 27; ++k)
        if (dlsRootOf(V.col(k), roots[count]))
            ++count;
    return count;
}

// The eigenvector of the upper Hessenberg matrix H for its real eigenvalue
// lambda, by two steps of inverse iteration: Gaussian elimination with
// row interchanges between neighbours (O(n^2) on a Hessenberg matrix), a
// zero pivot replaced by a tiny one, as LAPACK's dhsein does.
Vector27 hessenbergEigenvector(const Square27& H, double lambda)
{
    Square27 A = H;
    A.diagonal().array() -= lambda;
    const double tiny = std::numeric_limits<double>::epsilon() * std::max(H.cwiseAbs().maxCoeff(), 1e-300);
    bool swapped[26];
    double factor[26];
    for (int k = 0; k < 26; ++k) {
        swapped[k] = std::fabs(A(k + 1, k)) > std::fabs(A(k, k));
        if (swapped[k])
            for (int c = k; c < 27; ++c)
                std::swap(A(k, c), A(k + 1, c));
        if (A(k, k) == 0.0)
            A(k, k) = tiny;
        factor[k] = A(k + 1, k) / A(k, k);
        for (int c = k + 1; c < 27; ++c)
            A(k + 1, c) -= factor[k] * A(k, c);
    }
    if (A(26, 26) == 0.0)
        A(26, 26) = tiny;
    Vector27 x = Vector27::Ones();
    for (int step = 0; step < 2; ++step) {
        for (int k = 0; k < 26; ++k) {
            if (swapped[k])
                std::swap(x(k), x(k + 1));
            x(k + 1) -= factor[k] * x(k);
        }
        for (int r = 26; r >= 0; --r) {
            double sum = x(r);
            for (int c = r + 1; c < 27; ++c)
                sum -= A(r, c) * x(c);
            x(r) = sum / A(r, r);
        }
        const double norm = x.norm();
        if (!(norm > 0.0) || !std::isfinite(norm))
            break;
        x /= norm;
    }
    return x;
}

// Reflects rows (or columns) k .. k + count - 1 of h over the range
// [from, to] of the other index: h <- (I - beta v v^T) h, or h (I - beta v v^T).
template <bool columns, int count>
void reflect(Square27& h, int k, const double* v, double beta, int from, int to)
{
    for (int j = from; j <= to; ++j) {
        double dot = 0.0;
        for (int e = 0; e < count; ++e)
            dot += v[e] * (columns ? h(j, k + e) : h(k + e, j));
        dot *= beta;
        for (int e = 0; e < count; ++e)
            (columns ? h(j, k + e) : h(k + e, j)) -= dot * v[e];
    }
}

// One implicit double-shift QR step on the unreduced window [lo, hi] of the
// upper Hessenberg matrix h, with the eigenvalues of the window's trailing
// 2 x 2 block as the shifts: the first column of (h - s1)(h - s2) has three
// nonzero entries; the reflector that maps them onto the axis, applied on
// both sides, leaves a bulge below the subdiagonal, which the reflectors of
// the next columns push down and out. Rows and columns outside the window
// are left as they are: their entries do not change the eigenvalues.
void doubleShiftStep(Square27& h, int lo, int hi)
{
    const double sum = h(hi - 1, hi - 1) + h(hi, hi);
    const double product = h(hi - 1, hi - 1) * h(hi, hi) - h(hi - 1, hi) * h(hi, hi - 1);
    double x[3] = {h(lo, lo) * (h(lo, lo) - sum) + h(lo, lo + 1) * h(lo + 1, lo) + product,
                   h(lo + 1, lo) * (h(lo, lo) + h(lo + 1, lo + 1) - sum), h(lo + 1, lo) * h(lo + 2, lo + 1)};
    for (int k = lo; k < hi; ++k) {
        const int count = std::min(3, hi - k + 1);
        double norm = 0.0;
        for (int e = 0; e < count; ++e)
            norm += x[e] * x[e];
        norm = std::sqrt(norm);
        if (norm > 0.0) {
            // v = x - alpha e1 with alpha of the sign opposite to x0's.
            const double alpha = x[0] > 0.0 ? -norm : norm;
            double v[3] = {x[0] - alpha, x[1], x[2]};
            const double beta = 1.0 / (-alpha * v[0]);
            if (k > lo) {
                h(k, k - 1) = alpha;
                for (int e = 1; e < count; ++e)
                    h(k + e, k - 1) = 0.0;
            }
            if (count == 3) {
                reflect<false, 3>(h, k, v, beta, k, hi);
                reflect<true, 3>(h, k, v, beta, lo, std::min(k + 3, hi));
            } else {
                reflect<false, 2>(h, k, v, beta, k, hi);
                reflect<true, 2>(h, k, v, beta, lo, hi);
            }
        }
        if (k + 1 < hi)
            for (int e = 0; e < 3; ++e)
                x[e] = k + 1 + e <= hi ? h(k + 1 + e, k) : 0.0;
    }
}

// The eigenvalues (wr + i wi) of the upper Hessenberg matrix h by double-shift
// QR steps, each at its position on the diagonal; a complex pair has
// wi[k] > 0 > wi[k + 1]. An entry below the diagonal that is negligible
// beside its two diagonal neighbours splits the matrix; a 1 x 1 or 2 x 2
// block split off at the bottom gives its eigenvalues. False when a block
// takes more than 30 steps to split.
bool hessenbergEigenvalues(Square27 h, double* wr, double* wi)
{
    constexpr double eps = std::numeric_limits<double>::epsilon();
    const double size = std::max(h.cwiseAbs().maxCoeff(), 1e-300);
    int hi = 26;
    int steps = 0;
    while (hi >= 0) {
        int lo = hi;
        while (lo > 0) {
            const double beside = std::fabs(h(lo - 1, lo - 1)) + std::fabs(h(lo, lo));
            if (std::fabs(h(lo, lo - 1)) <= eps * (beside > 0.0 ? beside : size)) {
                h(lo, lo - 1) = 0.0;
                break;
            }
            --lo;
        }
        if (lo == hi) {
            wr[hi] = h(hi, hi);
            wi[hi] = 0.0;
            hi -= 1;
            steps = 0;
        } else if (lo == hi - 1) {
            // [a b; c d]: d + p +- sqrt(p^2 + b c) with p = (a - d) / 2.
            const double d = h(hi, hi), bc = h(hi - 1, hi) * h(hi, hi - 1);
            const double p = 0.5 * (h(hi - 1, hi - 1) - d);
            const double q = p * p + bc;
            if (q >= 0.0) {
                const double r = p + std::copysign(std::sqrt(q), p);
                wr[hi - 1] = d + r;
                wr[hi] = r != 0.0 ? d - bc / r : d + r;
                wi[hi - 1] = wi[hi] = 0.0;
            } else {
                wr[hi - 1] = wr[hi] = d + p;
                wi[hi - 1] = std::sqrt(-q);
                wi[hi] = -wi[hi - 1];
            }
            hi -= 2;
            steps = 0;
        } else {
            if (++steps > 30)
                return false;
            doubleShiftStep(h, lo, hi);
        }
    }
    return true;
}

} // namespace

int dlsRealRoots(const double* D, const double* u, Eigen::Vector3d* roots)
{
    double f1[20], f2[20], f3[20];
    dlsJacobianCoefficients(D, f1, f2, f3);
    double source[64];
    dlsMacaulaySource(f1, f2, f3, u, source);

    Square27 S;
    if (!DlsElimination::instance().multiplicationMatrix(source, S))
        return 0;
    // Only real eigenvalues give real roots, unless a complex pair is all
    // but real: the eigenvalues from the real Schur form of the Hessenberg
    // matrix of S (scaled to a largest entry of 1, as the full
    // decomposition does), the eigenvectors of the real ones by inverse
    // iteration on it.
    const double scale = S.cwiseAbs().maxCoeff();
    if (!(scale > 0.0))
        return dlsRootsFromEigenvectors(S, roots);
    const Eigen::HessenbergDecomposition<Square27> hessenberg(S / scale);
    const Square27 H = hessenberg.matrixH();
    double wr[27], wi[27];
    if (!hessenbergEigenvalues(H, wr, wi))
        return dlsRootsFromEigenvectors(S, roots);
    bool real[27];
    for (int i = 0; i < 27; ++i) {
        real[i] = wi[i] == 0.0;
        // A complex pair all but real takes the full decomposition.
        if (!real[i] && !(std::fabs(wi[i]) * scale >= kNearlyReal))
            return dlsRootsFromEigenvectors(S, roots);
    }
    const Square27 Q = hessenberg.matrixQ();
    int count = 0;
    for (int i = 0; i < 27; ++i) {
        if (!real[i])
            continue;
        const Vector27 v = Q * hessenbergEigenvector(H, wr[i]);
        if (v.allFinite() && dlsRootOf(v, roots[count]))
            ++count;
    }
    return count;
}

Eigen::Matrix3d dlsRotationFromCayley(const Eigen::Vector3d& s)
{
    const double norm = std::sqrt(1.0 + s.squaredNorm());
    const Eigen::Quaterniond q(1.0 / norm, -s(0) / norm, -s(1) / norm, -s(2) / norm);
    return q.toRotationMatrix();
}

} // namespace Math
} // namespace VeskCore

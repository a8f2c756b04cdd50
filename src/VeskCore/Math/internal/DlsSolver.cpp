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

// The eigenvalues (wr + i wi) of the upper Hessenberg matrix H by Francis'
// implicit double-shift QR on H's active rows and columns alone (no Schur
// vectors), each at its position on the diagonal; a complex pair has
// wi[k] > 0 > wi[k + 1]. False when an eigenvalue takes more than 30 steps.
bool hessenbergEigenvalues(Square27 a, double* wr, double* wi)
{
    constexpr int n = 27;
    double anorm = 0.0;
    for (int i = 0; i < n; ++i)
        for (int j = std::max(i - 1, 0); j < n; ++j)
            anorm += std::fabs(a(i, j));
    int nn = n - 1;
    double t = 0.0;
    while (nn >= 0) {
        int its = 0;
        int l;
        do {
            for (l = nn; l >= 1; --l) {
                double s = std::fabs(a(l - 1, l - 1)) + std::fabs(a(l, l));
                if (s == 0.0)
                    s = anorm;
                if (std::fabs(a(l, l - 1)) + s == s) {
                    a(l, l - 1) = 0.0;
                    break;
                }
            }
            double x = a(nn, nn);
            if (l == nn) {
                wr[nn] = x + t;
                wi[nn--] = 0.0;
                continue;
            }
            double y = a(nn - 1, nn - 1);
            double w = a(nn, nn - 1) * a(nn - 1, nn);
            if (l == nn - 1) {
                const double p = 0.5 * (y - x);
                const double q = p * p + w;
                double z = std::sqrt(std::fabs(q));
                x += t;
                if (q >= 0.0) {
                    z = p + std::copysign(z, p);
                    wr[nn - 1] = wr[nn] = x + z;
                    if (z != 0.0)
                        wr[nn] = x - w / z;
                    wi[nn - 1] = wi[nn] = 0.0;
                } else {
                    wr[nn - 1] = wr[nn] = x + p;
                    wi[nn - 1] = z;
                    wi[nn] = -z;
                }
                nn -= 2;
                continue;
            }
            if (its == 30)
                return false;
            if (its == 10 || its == 20) {
                // Exceptional shift.
                t += x;
                for (int i = 0; i <= nn; ++i)
                    a(i, i) -= x;
                const double s = std::fabs(a(nn, nn - 1)) + std::fabs(a(nn - 1, nn - 2));
                y = x = 0.75 * s;
                w = -0.4375 * s * s;
            }
            ++its;
            int m;
            double p = 0.0, q = 0.0, r = 0.0, z;
            for (m = nn - 2; m >= l; --m) {
                z = a(m, m);
                r = x - z;
                double s = y - z;
                p = (r * s - w) / a(m + 1, m) + a(m, m + 1);
                q = a(m + 1, m + 1) - z - r - s;
                r = a(m + 2, m + 1);
                s = std::fabs(p) + std::fabs(q) + std::fabs(r);
                p /= s;
                q /= s;
                r /= s;
                if (m == l)
                    break;
                const double u = std::fabs(a(m, m - 1)) * (std::fabs(q) + std::fabs(r));
                const double v = std::fabs(p) * (std::fabs(a(m - 1, m - 1)) + std::fabs(z) + std::fabs(a(m + 1, m + 1)));
                if (u + v == v)
                    break;
            }
            for (int i = m + 2; i <= nn; ++i) {
                a(i, i - 2) = 0.0;
                if (i != m + 2)
                    a(i, i - 3) = 0.0;
            }
            for (int k = m; k <= nn - 1; ++k) {
                if (k != m) {
                    p = a(k, k - 1);
                    q = a(k + 1, k - 1);
                    r = k != nn - 1 ? a(k + 2, k - 1) : 0.0;
                    x = std::fabs(p) + std::fabs(q) + std::fabs(r);
                    if (x != 0.0) {
                        p /= x;
                        q /= x;
                        r /= x;
                    }
                }
                const double s = std::copysign(std::sqrt(p * p + q * q + r * r), p);
                if (s == 0.0)
                    continue;
                if (k == m) {
                    if (l != m)
                        a(k, k - 1) = -a(k, k - 1);
                } else {
                    a(k, k - 1) = -s * x;
                }
                p += s;
                x = p / s;
                y = q / s;
                z = r / s;
                q /= p;
                r /= p;
                for (int j = k; j <= nn; ++j) {
                    p = a(k, j) + q * a(k + 1, j);
                    if (k != nn - 1) {
                        p += r * a(k + 2, j);
                        a(k + 2, j) -= p * z;
                    }
                    a(k + 1, j) -= p * y;
                    a(k, j) -= p * x;
                }
                const int last = std::min(nn, k + 3);
                for (int i = l; i <= last; ++i) {
                    p = x * a(i, k) + y * a(i, k + 1);
                    if (k != nn - 1) {
                        p += z * a(i, k + 2);
                        a(i, k + 2) -= p * r;
                    }
                    a(i, k + 1) -= p * q;
                    a(i, k) -= p;
                }
            }
        } while (l < nn - 1);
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
    // but real: the eigenvalues by QR steps on the Hessenberg matrix of S
    // (scaled to a largest entry of 1, as the full decomposition does), the
    // eigenvectors of the real ones by inverse iteration on it.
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

#include "VeskCore/Math/internal/DlsSolver.h"

#include "VeskCore/Math/internal/DlsElimination.h"

#include <Eigen/Eigenvalues>
#include <Eigen/Geometry>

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

} // namespace

int dlsRealRoots(const double* D, const double* u, Eigen::Vector3d* roots)
{
    double f1[20], f2[20], f3[20];
    dlsJacobianCoefficients(D, f1, f2, f3);
    double source[64];
    for (int i = 0; i < 20; ++i) {
        source[i] = f1[i];
        source[20 + i] = f2[i];
        source[40 + i] = f3[i];
    }
    for (int i = 0; i < 4; ++i)
        source[60 + i] = u[i];

    Square27 S;
    if (!DlsElimination::instance().multiplicationMatrix(source, S))
        return 0;
    // Only real eigenvalues give real roots, unless a complex pair is all
    // but real: the eigenvalues from the Schur form of the Hessenberg
    // matrix (of S scaled to a largest entry of 1, as the full
    // decomposition does), the eigenvectors of the real ones by inverse
    // iteration on it.
    const double scale = S.cwiseAbs().maxCoeff();
    if (!(scale > 0.0))
        return dlsRootsFromEigenvectors(S, roots);
    const Eigen::HessenbergDecomposition<Square27> hessenberg(S / scale);
    const Square27 H = hessenberg.matrixH();
    Eigen::RealSchur<Square27> schur;
    schur.computeFromHessenberg(H, Square27::Zero(), false);
    if (schur.info() != Eigen::Success)
        return 0;
    const Square27& T = schur.matrixT();
    bool real[27];
    for (int i = 0; i < 27; ++i) {
        real[i] = i == 26 || T(i + 1, i) == 0.0;
        if (real[i])
            continue;
        // A 2 x 2 block: the pair (as the eigen-decomposition gives it).
        const double p = 0.5 * (T(i, i) - T(i + 1, i + 1));
        const double z = std::sqrt(std::fabs(p * p + T(i + 1, i) * T(i, i + 1)));
        if (!(z * scale >= kNearlyReal))
            return dlsRootsFromEigenvectors(S, roots);
        real[i + 1] = false;
        ++i;
    }
    const Square27 Q = hessenberg.matrixQ();
    int count = 0;
    for (int i = 0; i < 27; ++i) {
        if (!real[i])
            continue;
        const Vector27 v = Q * hessenbergEigenvector(H, T(i, i));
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

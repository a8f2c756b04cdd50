#include "VeskCore/Math/internal/DlsSolver.h"

#include <Eigen/Eigenvalues>
#include <Eigen/Geometry>
#include <Eigen/LU>

#include <cmath>
#include <complex>

namespace VeskCore {
namespace Math {

int dlsRealRoots(const double* D, const double* u, Eigen::Vector3d* roots)
{
    double f1[20], f2[20], f3[20];
    dlsJacobianCoefficients(D, f1, f2, f3);

    Eigen::Matrix<double, 120, 120> M;
    dlsMacaulayMatrix(M.data(), f1, f2, f3, u);

    const Eigen::Matrix<double, 93, 93> m22 = M.block<93, 93>(27, 27);
    const Eigen::PartialPivLU<Eigen::Matrix<double, 93, 93>> lu(m22);
    const Eigen::Matrix<double, 93, 27> m21 = M.block<93, 27>(27, 0);
    const Eigen::Matrix<double, 93, 27> solved = lu.solve(m21);
    const Eigen::Matrix<double, 27, 27> S = M.block<27, 27>(0, 0) - M.block<27, 93>(0, 27) * solved;

    if (!S.allFinite())
        return 0;
    const Eigen::EigenSolver<Eigen::Matrix<double, 27, 27>> eig(S, true);
    if (eig.info() != Eigen::Success)
        return 0;

    const auto& V = eig.eigenvectors();
    int count = 0;
    for (int k = 0; k < 27; ++k) {
        const std::complex<double> v0 = V(0, k);
        const std::complex<double> c1 = V(9, k) / v0;
        const std::complex<double> c2 = V(3, k) / v0;
        const std::complex<double> c3 = V(1, k) / v0;
        if (std::abs(c1.imag()) < 1e-6 && std::abs(c2.imag()) < 1e-6 && std::abs(c3.imag()) < 1e-6)
            roots[count++] = Eigen::Vector3d(c1.real(), c2.real(), c3.real());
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

// The one instantiation of each factorisation declared in the header, and
// the symmetric eigen solver; the singular value decompositions are in
// DenseDecompositionsSvd.cpp, the general eigen solvers in
// DenseDecompositionsEigen.cpp (the three files compile in parallel).
#include "VeskCore/Math/DenseDecompositions.h"

template class Eigen::PartialPivLU<Eigen::MatrixXd>;
template class Eigen::PartialPivLU<Eigen::Matrix3d>;
template class Eigen::PartialPivLU<Eigen::Matrix4d>;
template class Eigen::FullPivLU<Eigen::MatrixXd>;
template class Eigen::ColPivHouseholderQR<Eigen::MatrixXd>;
template class Eigen::HouseholderQR<Eigen::MatrixXd>;

namespace VeskCore::Dense {

void selfAdjointEigen(const Eigen::Matrix<double, 12, 12>& A, Eigen::Matrix<double, 12, 1>& values,
                      Eigen::Matrix<double, 12, 12>& vectors)
{
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix<double, 12, 12>> solver(A);
    values = solver.eigenvalues();
    vectors = solver.eigenvectors();
}

Eigen::Matrix<double, 9, 1> smallestEigenvector(const Eigen::Matrix<double, 9, 9>& N)
{
    using Vector = Eigen::Matrix<double, 9, 1>;
    using Matrix = Eigen::Matrix<double, 9, 9>;
    // A shift far below any eigenvalue that matters keeps a singular N
    // (exact correspondences) definite.
    const Eigen::LLT<Matrix> llt(N + (1e-14 * N.trace()) * Matrix::Identity());
    if (llt.info() == Eigen::Success) {
        Vector x;
        x << 1.0, 0.83, 0.71, 0.59, 0.47, 0.37, 0.29, 0.19, 0.11;
        x.normalize();
        for (int k = 0; k < 40; ++k) {
            Vector y = llt.solve(x);
            y.normalize();
            if (y.dot(x) < 0.0)
                y = -y;
            const double change = (y - x).norm();
            x = y;
            if (change <= 1e-13)
                return x;
            if (!x.allFinite())
                break;
        }
    }
    const Eigen::SelfAdjointEigenSolver<Matrix> solver(N);
    return solver.eigenvectors().col(0);
}

Eigen::MatrixXd leadingQ(const Eigen::ColPivHouseholderQR<Eigen::MatrixXd>& qr, Eigen::Index k)
{
    const Eigen::MatrixXd Q = qr.householderQ();
    return Q.leftCols(k);
}

} // namespace VeskCore::Dense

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

void selfAdjointEigen(const Eigen::Matrix<double, 9, 9>& A, Eigen::Matrix<double, 9, 1>& values,
                      Eigen::Matrix<double, 9, 9>& vectors)
{
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix<double, 9, 9>> solver(A);
    values = solver.eigenvalues();
    vectors = solver.eigenvectors();
}

Eigen::MatrixXd leadingQ(const Eigen::ColPivHouseholderQR<Eigen::MatrixXd>& qr, Eigen::Index k)
{
    const Eigen::MatrixXd Q = qr.householderQ();
    return Q.leftCols(k);
}

} // namespace VeskCore::Dense

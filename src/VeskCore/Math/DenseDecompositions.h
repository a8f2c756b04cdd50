#pragma once
// <Eigen/Dense>, with the decompositions that many files use compiled once,
// in DenseDecompositions.cpp, instead of in every file that uses them (each
// costs several seconds of compile time per file). Include this header in
// place of <Eigen/Dense>, <Eigen/LU> or <Eigen/SVD>.
#include <Eigen/Dense>

namespace VeskCore {
// A linear system of up to 16 rows in 4 unknowns (up to eight views of a
// point), without heap use.
using SmallSystem4 = Eigen::Matrix<double, Eigen::Dynamic, 4, 0, 16, 4>;
} // namespace VeskCore

extern template class Eigen::JacobiSVD<Eigen::MatrixXd>;
extern template class Eigen::JacobiSVD<Eigen::Matrix3d>;
extern template class Eigen::JacobiSVD<Eigen::Matrix4d>;
extern template class Eigen::JacobiSVD<VeskCore::SmallSystem4>;
extern template class Eigen::PartialPivLU<Eigen::MatrixXd>;
extern template class Eigen::PartialPivLU<Eigen::Matrix3d>;
extern template class Eigen::PartialPivLU<Eigen::Matrix4d>;
extern template class Eigen::FullPivLU<Eigen::MatrixXd>;
extern template class Eigen::ColPivHouseholderQR<Eigen::MatrixXd>;
extern template class Eigen::HouseholderQR<Eigen::MatrixXd>;

// The eigen solvers build through member templates, which an extern template
// cannot keep out of the caller: these functions run them, compiled once.
// Each gives exactly what the Eigen solver of the same matrix type gives.
namespace VeskCore::Dense {

// Eigen::SelfAdjointEigenSolver (lower triangle read): eigenvalues ascending,
// unit eigenvectors as columns.
void selfAdjointEigen(const Eigen::Matrix<double, 12, 12>& A, Eigen::Matrix<double, 12, 1>& values,
                      Eigen::Matrix<double, 12, 12>& vectors);
// The unit eigenvector of the smallest eigenvalue of a positive
// semi-definite matrix (the null vector of a normal matrix A^T A), by
// inverse iteration; by the full symmetric eigen-solve where that does not settle
// (the two smallest eigenvalues close).
Eigen::Matrix<double, 9, 1> smallestEigenvector(const Eigen::Matrix<double, 9, 9>& N);

// Eigen::EigenSolver of a general real matrix, with eigenvectors.
void eigen(const Eigen::Matrix3d& A, Eigen::Vector3cd& values, Eigen::Matrix3cd& vectors);
void eigen(const Eigen::Matrix4d& A, Eigen::Vector4cd& values, Eigen::Matrix4cd& vectors);

// The first k columns of the orthogonal factor of a QR decomposition.
Eigen::MatrixXd leadingQ(const Eigen::ColPivHouseholderQR<Eigen::MatrixXd>& qr, Eigen::Index k);

} // namespace VeskCore::Dense

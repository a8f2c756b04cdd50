#pragma once
// <Eigen/Dense>, with the decompositions that many files use compiled once,
// in DenseDecompositions.cpp, instead of in every file that uses them (each
// costs several seconds of compile time per file). Include this header in
// place of <Eigen/Dense>, <Eigen/LU> or <Eigen/SVD>.
#include <Eigen/Dense>

extern template class Eigen::JacobiSVD<Eigen::MatrixXd>;
extern template class Eigen::JacobiSVD<Eigen::Matrix3d>;
extern template class Eigen::PartialPivLU<Eigen::MatrixXd>;
extern template class Eigen::PartialPivLU<Eigen::Matrix3d>;
extern template class Eigen::PartialPivLU<Eigen::Matrix4d>;
extern template class Eigen::FullPivLU<Eigen::MatrixXd>;
extern template class Eigen::ColPivHouseholderQR<Eigen::MatrixXd>;
extern template class Eigen::HouseholderQR<Eigen::MatrixXd>;

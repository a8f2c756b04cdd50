// The one instantiation of each factorisation declared in the header; the
// singular value decompositions are in DenseDecompositionsSvd.cpp (two
// files compile in parallel).
#include "VeskCore/Math/DenseDecompositions.h"

template class Eigen::PartialPivLU<Eigen::MatrixXd>;
template class Eigen::PartialPivLU<Eigen::Matrix3d>;
template class Eigen::PartialPivLU<Eigen::Matrix4d>;
template class Eigen::FullPivLU<Eigen::MatrixXd>;
template class Eigen::ColPivHouseholderQR<Eigen::MatrixXd>;
template class Eigen::HouseholderQR<Eigen::MatrixXd>;

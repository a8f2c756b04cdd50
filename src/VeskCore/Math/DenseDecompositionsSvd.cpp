// The singular value decompositions declared in DenseDecompositions.h.
#include "VeskCore/Math/DenseDecompositions.h"

template class Eigen::JacobiSVD<Eigen::MatrixXd>;
template class Eigen::JacobiSVD<Eigen::Matrix3d>;
template class Eigen::JacobiSVD<Eigen::Matrix4d>;
template class Eigen::JacobiSVD<VeskCore::SmallSystem4>;

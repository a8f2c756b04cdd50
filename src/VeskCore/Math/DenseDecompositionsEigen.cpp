// The general eigen solvers declared in DenseDecompositions.h.
#include "VeskCore/Math/DenseDecompositions.h"

namespace VeskCore::Dense {

// Both overloads run Eigen's general real solver; column i of vectors belongs to values(i),
// eigenvalues are unsorted, and complex ones come in conjugate pairs.
void eigen(const Eigen::Matrix3d& A, Eigen::Vector3cd& values, Eigen::Matrix3cd& vectors)
{
    const Eigen::EigenSolver<Eigen::Matrix3d> solver(A, true);
    values = solver.eigenvalues();
    vectors = solver.eigenvectors();
}

void eigen(const Eigen::Matrix4d& A, Eigen::Vector4cd& values, Eigen::Matrix4cd& vectors)
{
    // The true flag is required, since eigenvectors() asserts when only eigenvalues were computed.
    const Eigen::EigenSolver<Eigen::Matrix4d> solver(A, true);
    values = solver.eigenvalues();
    vectors = solver.eigenvectors();
}

} // namespace VeskCore::Dense

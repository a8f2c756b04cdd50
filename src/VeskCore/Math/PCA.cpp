/*
 * Takes the principal axes and variances from a singular value decomposition of the centred data,
 * without forming a covariance matrix.
 */
#include "VeskCore/Math/PCA.h"

#include "VeskCore/Assert.h"

#include "VeskCore/Math/DenseDecompositions.h"

#include <cmath>

namespace VeskCore {

PCA::PCA(const Eigen::MatrixXd& data)
{
    const Eigen::Index d = data.rows();
    const Eigen::Index n = data.cols();
    VESK_CHECK(n >= 2 && d >= 2, , "Invalid PCA arguments");

    const Eigen::VectorXd mean = data.rowwise().mean();
    // With this divisor the squared singular values are the variances themselves.
    centered = (data.colwise() - mean).transpose() / std::sqrt(static_cast<double>(n - 1));

    Eigen::JacobiSVD<Eigen::MatrixXd> svd(centered, Eigen::ComputeFullV);
    components = svd.matrixV();
    eigenvalues = svd.singularValues().array().square();
}

} // namespace VeskCore

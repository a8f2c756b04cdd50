#pragma once
// Principal component analysis of a d x N matrix, one observation per
// column: the principal axes and the (unbiased) variance along each,
// largest first. Computed once by the constructor.
#include <Eigen/Core>

namespace VeskCore {

class PCA {
public:
    // Needs N >= 2 and d >= 2; otherwise a warning is logged and the results
    // stay empty.
    explicit PCA(const Eigen::MatrixXd& data);

    // min(N, d) variances in decreasing order.
    const Eigen::VectorXd& getEigenvalues() const { return eigenvalues; }
    // d x d, the principal axes as unit columns in the order of the variances.
    const Eigen::MatrixXd& getComponents() const { return components; }

private:
    Eigen::VectorXd eigenvalues;
    Eigen::MatrixXd components;
    Eigen::MatrixXd centered;
};

} // namespace VeskCore

#pragma once
// Cholesky factorisation A = U^T U of a symmetric positive definite matrix
// whose upper triangle holds nonzeros only from a first row on in every
// column (its envelope). The factor keeps that envelope, so the work is that
// of the envelope: a banded system costs n b^2 instead of n^3 / 3. Blocks of
// columns are factorised with dense kernels over the window of later columns
// that reach into them.
#include <Eigen/Core>

#include <vector>

namespace VeskSBA {

class EnvelopeCholesky {
public:
    // first[c] <= c: the first row of column c's envelope.
    void setEnvelope(std::vector<int> first);
    int size() const { return static_cast<int>(mFirst.size()); }
    // Entries the envelope holds (upper triangle, diagonal included).
    double envelopeSize() const;

    // Factorises the upper triangle of a (its entries outside the envelope
    // must be zero); false when a is not positive definite.
    bool factorize(const Eigen::MatrixXd& a);
    // x = A^-1 x with the last factorisation.
    void solveInPlace(Eigen::VectorXd& x) const;

private:
    std::vector<int> mFirst;
    // reach[k]: one past the last column whose envelope starts above row k.
    std::vector<int> mReach;
    Eigen::MatrixXd mU;
};

} // namespace VeskSBA

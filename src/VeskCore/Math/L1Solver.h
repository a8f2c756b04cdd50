#pragma once
// Least absolute deviations: x minimising |A x - b|_1 for a sparse A with at
// least as many rows as columns, by over-relaxed ADMM on
//   minimise |z|_1 subject to A x - z = b.
// A^T A is factorised once (sparse LDL^T) when the solver is built; every
// iteration then costs two triangular solves and four sparse products.
#include <cstdint>

#include <Eigen/Core>
#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>

namespace VeskCore {

class L1Solver {
public:
    typedef Eigen::SparseMatrix<double, Eigen::ColMajor, int> SparseMatrix;

    struct Settings {
        std::int32_t maxIterations = 1000; // iteration cap of one solve
        double rho = 1.0;                  // penalty of the augmented Lagrangian
        double alpha = 1.0;                // over-relaxation
        double absTol = 1e-4;
        double relTol = 1e-2;
    };

    // How the last solve ended.
    struct Summary {
        bool factorizationFailed = false; // nothing was solved
        bool converged = false;           // the stop test held (else the cap ended it)
        std::int32_t iterations = 0;
        double primalResidual = 0.0;
        double dualResidual = 0.0;
    };

    // Copies the settings and A. A failed factorisation of A^T A (a zero
    // pivot, for example an empty column) reports "Invalid input"; every
    // solve then fails at its first iteration.
    L1Solver(const Settings& settings, const SparseMatrix& A);

    void setMaxIterations(std::int32_t maxIterations) { mSettings.maxIterations = maxIterations; }
    std::int32_t getMaxIterations() const { return mSettings.maxIterations; }
    bool isFactorized() const { return mFactorized; }

    // Starts from z = u = 0 every time (no warm start). x receives the last
    // x-update; with a failed factorisation it is left as it was, after the
    // line "L1 Minimization failed. ". A null x reports "Invalid input".
    void solve(const Eigen::VectorXd& b, Eigen::VectorXd* x);

    const Summary& getSummary() const { return mSummary; }

private:
    Settings mSettings;
    SparseMatrix mA;
    // A^T stored by columns: its products with vectors run on this thread
    // (Eigen spreads row-major products over OpenMP threads, which costs
    // far more than these small products on a busy machine).
    SparseMatrix mAt;
    Eigen::SimplicialLDLT<SparseMatrix> mLdlt;
    bool mFactorized = false;
    Summary mSummary;
};

} // namespace VeskCore

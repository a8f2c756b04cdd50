#pragma once
// Box-constrained convex quadratic programs,
//   minimise 1/2 x^T P x + q^T x subject to lower <= x <= upper,
// by the alternating direction method of multipliers (splitting x = z) with
// one sparse LDL^T factorisation of P + rho I made at construction.
#include <Eigen/Core>
#include <Eigen/SparseCore>

#include <cstdint>
#include <memory>

namespace VeskCore {

class QpSolver {
public:
    typedef Eigen::SparseMatrix<double, Eigen::ColMajor, int> SparseMatrix;

    // Every field is filled by the caller. The tolerances answer to two names.
    struct Settings {
        std::int32_t maxIterations; // most iterations of one solve
        double rho;                 // penalty, also the weight of the identity added to P
        double alpha;               // over-relaxation (1 = none)
        union {
            double epsAbs; // absolute tolerance
            double absTol;
        };
        union {
            double epsRel; // relative tolerance
            double relTol;
        };
    };

    enum class Status {
        NotSolved,
        Converged,
        IterationLimit,      // stopped by maxIterations before the stop test held
        InvalidSettings,     // maxIterations <= 0
        InvalidProblem,      // no variables, or bound vectors of the wrong size
        InvalidBounds,       // some lower bound above its upper bound
        FactorizationFailed, // P + rho I has a zero pivot
    };

    // P (n x n, symmetric; the lower triangle is read) and q (n) are borrowed
    // and must outlive the solver. All bounds start infinite.
    QpSolver(const Settings& settings, const SparseMatrix& P, const Eigen::VectorXd& q);
    // The constant of the objective does not enter the minimisation.
    QpSolver(const Settings& settings, const SparseMatrix& P, const Eigen::VectorXd& q, double constant);
    ~QpSolver();
    QpSolver(const QpSolver&) = delete;
    QpSolver& operator=(const QpSolver&) = delete;

    void setLowerBound(const Eigen::VectorXd& lower);
    void setUpperBound(const Eigen::VectorXd& upper);

    // True only when the stop test held; x (resized to n) then holds the
    // solution clipped into the bounds. At the iteration limit x holds the
    // clipped last iterate and the result is false, without a log line (the
    // status says IterationLimit). For the failures of
    // Status, x is left as given (only a failed factorisation resizes it).
    bool solve(Eigen::VectorXd& x);

    // For a sequence of problems with one pattern: P's values changed in
    // place (its pattern did not), so factorise P + rho I again with the
    // ordering found at construction.
    void refactorize();
    void setMaxIterations(std::int32_t iterations) { mSettings.maxIterations = iterations; }

    Status getStatus() const { return mStatus; }
    // Iterations run by the last solve.
    int getIterations() const { return mIterations; }

private:
    struct Factorization;

    Settings mSettings;
    const SparseMatrix& mP;
    const Eigen::VectorXd& mQ;
    Eigen::VectorXd mLower;
    Eigen::VectorXd mUpper;
    std::unique_ptr<Factorization> mFactorization;
    Status mStatus = Status::NotSolved;
    int mIterations = 0;
};

} // namespace VeskCore

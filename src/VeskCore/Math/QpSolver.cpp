#include "VeskCore/Math/QpSolver.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"

#include <Eigen/SparseCholesky>

#include <algorithm>
#include <cmath>
#include <limits>

namespace VeskCore {

struct QpSolver::Factorization {
    Eigen::SimplicialLDLT<SparseMatrix> ldlt;
    bool ok = false;
};

QpSolver::QpSolver(const Settings& settings, const SparseMatrix& P, const Eigen::VectorXd& q)
    : mSettings(settings), mP(P), mQ(q), mFactorization(new Factorization)
{
    VESK_ASSERT(P.rows() == P.cols(), "P must be a symmetric matrix.");
    VESK_ASSERT(q.size() == P.cols(), "The dimensions of P and q must be consistent.");

    const Eigen::Index n = P.cols();
    mLower = Eigen::VectorXd::Constant(n, -std::numeric_limits<double>::infinity());
    mUpper = Eigen::VectorXd::Constant(n, std::numeric_limits<double>::infinity());

    // Returning here leaves ok false, and solve rejects such a problem by its sizes before it
    // looks at the factor.
    if (P.rows() != P.cols() || n == 0)
        return;
    SparseMatrix K(n, n);
    // Starting from the identity puts every diagonal entry into the pattern, even where P stores
    // none.
    K.setIdentity();
    K *= settings.rho;
    K += P;
    mFactorization->ldlt.compute(K);
    mFactorization->ok = mFactorization->ldlt.info() == Eigen::Success;
}

void QpSolver::refactorize()
{
    const Eigen::Index n = mP.cols();
    if (mP.rows() != n || n == 0)
        return;
    SparseMatrix K(n, n);
    K.setIdentity();
    K *= mSettings.rho;
    K += mP;
    // factorize repeats just the numeric part and relies on the symbolic analysis made by compute,
    // hence the need for an unchanged pattern.
    mFactorization->ldlt.factorize(K);
    mFactorization->ok = mFactorization->ldlt.info() == Eigen::Success;
}

QpSolver::QpSolver(const Settings& settings, const SparseMatrix& P, const Eigen::VectorXd& q, double)
    : QpSolver(settings, P, q)
{
}

// Defined here because unique_ptr needs the complete Factorization type to delete it.
QpSolver::~QpSolver() = default;

// The size is not checked until solve, so bounds may be replaced between solves without a new
// factorisation.
void QpSolver::setLowerBound(const Eigen::VectorXd& lower) { mLower = lower; }

void QpSolver::setUpperBound(const Eigen::VectorXd& upper) { mUpper = upper; }

bool QpSolver::solve(Eigen::VectorXd& x)
{
    mIterations = 0;
    const Eigen::Index n = mP.cols();

    if (mSettings.maxIterations <= 0) {
        logLine("QpSolver: the iteration limit must be positive, got ", mSettings.maxIterations, ".");
        mStatus = Status::InvalidSettings;
        return false;
    }
    // Must precede the bounds test, since minCoeff needs a non-empty vector and the subtraction
    // equal sizes.
    if (n == 0 || mP.rows() != n || mQ.size() != n || mLower.size() != n || mUpper.size() != n) {
        logLine("QpSolver: the problem has no variables or vectors of the wrong size.");
        mStatus = Status::InvalidProblem;
        return false;
    }

    Eigen::Index worst = 0;
    const double minGap = (mUpper - mLower).minCoeff(&worst);
    if (minGap < 0.0) {
        logLine("You specified invalid lower or upper bounds for the problem. lower_bound[", static_cast<long long>(worst),
                "] = ", mLower(worst), " but upper_bound[", static_cast<long long>(worst), "] = ", mUpper(worst));
        mStatus = Status::InvalidBounds;
        return false;
    }

    const double rho = mSettings.rho;
    const double alpha = mSettings.alpha;
    // Each solve starts cold from zero; the values passed in x are not used as a starting point.
    Eigen::VectorXd z = Eigen::VectorXd::Zero(n);
    Eigen::VectorXd u = Eigen::VectorXd::Zero(n);
    Eigen::VectorXd zPrev(n);
    Eigen::VectorXd xHat(n);
    const double t = std::sqrt(static_cast<double>(n)) * mSettings.epsAbs;
    double rPrim = 0.0;
    double rDual = 0.0;

    x.resize(n);
    for (int k = 0; k < mSettings.maxIterations; ++k) {
        if (!mFactorization->ok) {
            mStatus = Status::FactorizationFailed;
            logLine("QpSolver: the factorisation of P + rho I failed.");
            return false;
        }
        // Example with P = 1, q = -3, rho = alpha = 1 and bounds [0, 1]: x = 3 / 2 = 1.5, z is
        // clipped to 1 and u becomes 0.5. Later rounds raise u towards 2, where x = (1 - 2 + 3) /
        // 2 = 1 meets z.
        x = mFactorization->ldlt.solve(rho * (z - u) - mQ);
        // Keeps the old z for the dual residual without a copy; z itself is overwritten two lines
        // on.
        z.swap(zPrev);
        xHat = alpha * x + (1.0 - alpha) * zPrev;
        z = (xHat + u).cwiseMax(mLower).cwiseMin(mUpper);
        u += xHat - z;
        mIterations = k + 1;

        rPrim = (x - z).norm();
        rDual = rho * (z - zPrev).norm();
        const double epsPrim = t + mSettings.epsRel * std::max(x.norm(), z.norm());
        const double epsDual = t + mSettings.epsRel * rho * u.norm();
        // Both residuals must pass: x agrees with its clipped copy z, and z has stopped moving.
        // The comparison is strict, so with both tolerances at zero the loop runs to its limit.
        if (rPrim < epsPrim && rDual < epsDual) {
            // x may still differ from z by the tolerance and so lie slightly outside the box.
            x = x.cwiseMax(mLower).cwiseMin(mUpper);
            mStatus = Status::Converged;
            return true;
        }
    }

    // Not a failure to report here: callers that cap the iterations on
    // purpose (the first steps of an iteratively reweighted solve) read the
    // status, and those that need convergence say so themselves.
    x = x.cwiseMax(mLower).cwiseMin(mUpper);
    mStatus = Status::IterationLimit;
    return false;
}

} // namespace VeskCore

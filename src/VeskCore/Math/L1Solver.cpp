/*
 * Minimises the sum of absolute residuals of a sparse linear system by alternating a least-squares
 * step, a soft-threshold step and a multiplier update. The constructor factorises the normal
 * matrix once and solve reuses that factor, which works because rho does not enter the system
 * matrix. Each solve resets the summary before anything else, so it holds no figures from an
 * earlier run.
 */
#include "VeskCore/Math/L1Solver.h"

#include <algorithm>
#include <cmath>

#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"

namespace VeskCore {

namespace {

// Elementwise soft thresholding: max(0, v - k) - max(0, -v - k).
Eigen::VectorXd shrink(const Eigen::VectorXd& v, double k)
{
    // With k = 1, 3 becomes 2, -3 becomes -2 and 0.5 becomes 0, which is how residuals reach
    // exactly zero.
    return (v.array() - k).max(0.0) - (-v.array() - k).max(0.0);
}

} // namespace

L1Solver::L1Solver(const Settings& settings, const SparseMatrix& A) : mSettings(settings), mA(A), mAt(A.transpose())
{
    const SparseMatrix AtA = mAt * mA;
    mLdlt.compute(AtA);
    mFactorized = mLdlt.info() == Eigen::Success;
    VESK_ASSERT(mFactorized, "Invalid input");
}

void L1Solver::solve(const Eigen::VectorXd& b, Eigen::VectorXd* x)
{
    mSummary = Summary();
    VESK_CHECK(x != nullptr, , "Invalid input");
    VESK_CHECK(b.size() == mA.rows(), , "Invalid input");

    const Eigen::Index m = mA.rows();
    const Eigen::Index n = mA.cols();
    Eigen::VectorXd z = Eigen::VectorXd::Zero(m);
    Eigen::VectorXd u = Eigen::VectorXd::Zero(m);
    Eigen::VectorXd zOld(m), Ax(m), h(m);
    const double normB = b.norm();
    const double absPrimal = std::sqrt(static_cast<double>(m)) * mSettings.absTol;
    const double absDual = std::sqrt(static_cast<double>(n)) * mSettings.absTol;
    const double rho = mSettings.rho;
    const double alpha = mSettings.alpha;

    for (std::int32_t it = 0; it < mSettings.maxIterations; ++it) {
        if (!mFactorized) {
            logLine("L1 Minimization failed. ");
            mSummary.factorizationFailed = true;
            return;
        }
        *x = mLdlt.solve(mAt * (b + z - u));
        Ax = mA * (*x);
        h = alpha * Ax + (1.0 - alpha) * (z + b);
        // h had to be formed from the previous z; the swap then keeps that z for the dual residual
        // without a copy.
        z.swap(zOld);
        z = shrink(h - b + u, 1.0 / rho);
        u += h - z - b;

        const double r = (Ax - z - b).norm();
        const double s = (-rho * (mAt * (z - zOld))).norm();
        const double epsPrimal = absPrimal + mSettings.relTol * std::max({Ax.norm(), z.norm(), normB});
        const double epsDual = absDual + mSettings.relTol * (rho * (mAt * u)).norm();
        mSummary.iterations = it + 1;
        mSummary.primalResidual = r;
        mSummary.dualResidual = s;
        if (r < epsPrimal && s < epsDual) {
            mSummary.converged = true;
            return;
        }
    }
}

} // namespace VeskCore

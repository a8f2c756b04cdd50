/*
 * Finds camera centres and one scale per pair by repeatedly solving a weighted quadratic program.
 * The constructor assigns the columns, builds the residual matrix mA and prepares the fixed
 * pattern of the normal matrix mP with the list of products that fill it. solve() then loops:
 * weights from the residuals of mX, new values written into mP in place, a refactorisation, and a
 * bounded solve that updates mX. The centres are copied out only after the loop has ended without
 * a failure.
 */
#include "DozuViD/GlobalPipeline/TranslationSolverNonLinear.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>

#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Math/QpSolver.h"

namespace DozuViD {

TranslationSolverNonLinear::TranslationSolverNonLinear(const Options& options, const RelativePoses& pairs,
                                                       const Rotations& rotations)
    : mOptions(options)
{
    VESK_ASSERT(mOptions.maxQpIterations > 0, "Invalid input");
    VESK_ASSERT(mOptions.maxIrlsIterations > 0, "Invalid input");
    mValid = true;
    for (const RelativePose& p : pairs)
        mValid = mValid && p.firstView < rotations.size() && p.secondView < rotations.size();
    VESK_ASSERT(mValid, "Invalid input");
    // buildSystem() would index past the rotations for such a pair. Stopping here leaves the
    // system empty, and solve() refuses to run because it tests mValid.
    if (!mValid)
        return;
    setupVariables(pairs);
    buildSystem(pairs, rotations);
}

void TranslationSolverNonLinear::setupVariables(const RelativePoses& pairs)
{
    std::set<std::int32_t> views;
    for (const RelativePose& p : pairs) {
        views.insert(static_cast<std::int32_t>(p.firstView));
        views.insert(static_cast<std::int32_t>(p.secondView));
    }
    // Starting at -3 gives the smallest view the marker of the held one and the next view column
    // 0. Views 2, 5 and 9 get -3, 0 and 3, and the scales of the pairs follow from column 6.
    std::int32_t column = -3;
    for (const std::int32_t v : views) {
        mViewColumn[v] = column;
        column += 3;
    }
    // Without views nothing has advanced the counter, so it must be lifted from -3 for the
    // variable count to be 0.
    if (views.empty())
        column = 0;
    mPairColumn.resize(pairs.size());
    for (std::size_t k = 0; k < pairs.size(); ++k)
        mPairColumn[k] = column++;
    mSummary.variables = column;
}

void TranslationSolverNonLinear::buildSystem(const RelativePoses& pairs, const Rotations& rotations)
{
    std::vector<Eigen::Triplet<double, int>> triplets;
    triplets.reserve(9 * pairs.size());
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const RelativePose& p = pairs[k];
        const std::int32_t ci = mViewColumn.at(static_cast<std::int32_t>(p.firstView));
        const std::int32_t cj = mViewColumn.at(static_cast<std::int32_t>(p.secondView));
        // The camera-frame translation is turned into the world frame, where the centres live. Its
        // negated coordinates form the scale's column, so a row of A x reads c_i - c_j - s d.
        const Eigen::Vector3d direction = rotations[p.secondView].transpose() * p.translation;
        for (int c = 0; c < 3; ++c) {
            const int row = static_cast<int>(3 * k) + c;
            if (ci != -3)
                triplets.emplace_back(row, ci + c, 1.0);
            if (cj != -3)
                triplets.emplace_back(row, cj + c, -1.0);
            triplets.emplace_back(row, mPairColumn[k], -direction(c));
        }
    }
    mA.resize(static_cast<Eigen::Index>(3 * pairs.size()), mSummary.variables);
    mA.setFromTriplets(triplets.begin(), triplets.end());
    buildNormalPattern();
}

void TranslationSolverNonLinear::buildNormalPattern()
{
    const SparseMatrix At = mA.transpose();
    // The pattern from ones, so that no entry cancels out of it.
    SparseMatrix ones = mA;
    ones.makeCompressed();
    std::fill(ones.valuePtr(), ones.valuePtr() + ones.nonZeros(), 1.0);
    mP = SparseMatrix(SparseMatrix(ones.transpose()) * ones).triangularView<Eigen::Lower>();
    mP.makeCompressed();
    const int* outer = mP.outerIndexPtr();
    const int* inner = mP.innerIndexPtr();
    mNormalTerms.clear();
    mNormalTerms.reserve(static_cast<std::size_t>(6 * At.nonZeros()));
    // Column k of A^T is row k of A, its entries by ascending column.
    for (Eigen::Index k = 0; k < At.outerSize(); ++k) {
        // Each row of A contributes the products of its entries that land in the lower triangle.
        // Entries in columns 0, 3 and 6 yield (0,0), (3,0), (3,3), (6,0), (6,3) and (6,6). The
        // position of each in the value array is looked up once here, so a reweighting needs no
        // search.
        for (SparseMatrix::InnerIterator a(At, k); a; ++a) {
            for (SparseMatrix::InnerIterator b(At, k); b; ++b) {
                if (a.index() < b.index())
                    continue;
                const int column = static_cast<int>(b.index());
                const int* found = std::lower_bound(inner + outer[column], inner + outer[column + 1],
                                                    static_cast<int>(a.index()));
                VESK_THROW_CHECK(found != inner + outer[column + 1] && *found == a.index(),
                                 "Entry outside the normal pattern");
                mNormalTerms.push_back({static_cast<std::int32_t>(k), static_cast<std::int32_t>(found - inner),
                                        a.value(), b.value()});
            }
        }
    }
    // Every entry in row order: stable by index keeps the rows ascending.
    std::stable_sort(mNormalTerms.begin(), mNormalTerms.end(),
                     [](const NormalTerm& x, const NormalTerm& y) { return x.index < y.index; });
}

void TranslationSolverNonLinear::updateNormalMatrix(const Eigen::VectorXd& weights)
{
    // Only the values are rewritten; the index arrays stay, as the stored positions in
    // mNormalTerms depend on them.
    double* values = mP.valuePtr();
    std::fill(values, values + mP.nonZeros(), 0.0);
    for (const NormalTerm& t : mNormalTerms)
        values[t.index] += (t.first * weights(t.row)) * t.second;
}

void TranslationSolverNonLinear::updateWeights(Eigen::VectorXd& weights) const
{
    // With w = 1 / |r| the quadratic term w r^2 equals |r|, which turns least squares into an L1
    // cost. The 1e-12 caps the weight at 1e6 when a residual is zero; a residual of 0.1 gets about
    // 10.
    const Eigen::VectorXd r = mA * mX;
    for (Eigen::Index k = 0; k < r.size(); ++k)
        weights(k) = 1.0 / std::sqrt(r(k) * r(k) + 1e-12);
}

bool TranslationSolverNonLinear::solve(Positions& positions)
{
    Summary summary;
    // The variable count was set by the constructor and has to survive the reset of the other
    // figures.
    summary.variables = mSummary.variables;
    mSummary = summary;
    bool fits = mValid;
    for (const auto& v : mViewColumn)
        fits = fits && static_cast<std::size_t>(v.first) < positions.size();
    if (!fits) {
        VeskCore::logLine("Could not solve.");
        return false;
    }

    const Eigen::Index n = mA.cols();
    const std::size_t m = mPairColumn.size();
    mX = Eigen::VectorXd::Zero(n);
    Eigen::VectorXd weights = Eigen::VectorXd::Ones(mA.rows());
    // Centres are unbounded, scales are at least 1. Without that bound, all centres and scales at
    // zero would fit perfectly.
    Eigen::VectorXd lower = Eigen::VectorXd::Constant(n, -std::numeric_limits<double>::infinity());
    for (const std::int32_t column : mPairColumn)
        lower(column) = 1.0;
    const Eigen::VectorXd q = Eigen::VectorXd::Zero(n);
    VeskCore::QpSolver::Settings settings;
    settings.maxIterations = 10;
    settings.rho = 1.0;
    settings.alpha = 1.0;
    settings.absTol = 1e-6;
    settings.relTol = 1e-4;

    VeskCore::logLine("Estimating ", static_cast<unsigned long long>(positions.size()), " global camera positions from ",
                      static_cast<unsigned long long>(m), " relative translations.");
    // One solver over the lower triangle of A^T W A: the pattern stays, so
    // each reweighting only factorises again.
    std::unique_ptr<VeskCore::QpSolver> qp;
    for (std::int32_t i = 0; i < mOptions.maxIrlsIterations;) {
        if (i > 0)
            updateWeights(weights);
        updateNormalMatrix(weights);
        // The limit doubles before use, so the default cap gives 20, 40, 80, 160, 320, 640 and
        // then 1000 from the seventh step on.
        settings.maxIterations = std::min(2 * settings.maxIterations, mOptions.maxQpIterations);
        const Eigen::VectorXd previous = mX;
        // A limit of 0 or less solves nothing and leaves x as it is.
        if (settings.maxIterations > 0) {
            if (!qp) {
                qp = std::make_unique<VeskCore::QpSolver>(settings, mP, q, 0.0);
                qp->setLowerBound(lower);
            } else {
                // The values of mP have changed since the last factorisation, so the solver must
                // factorise again before it solves.
                qp->setMaxIterations(settings.maxIterations);
                qp->refactorize();
            }
            qp->solve(mX);
            const VeskCore::QpSolver::Status status = qp->getStatus();
            ++mSummary.qpSolves;
            // The shorter caps of the first steps stop them early on purpose.
            if (status == VeskCore::QpSolver::Status::IterationLimit &&
                settings.maxIterations >= mOptions.maxQpIterations)
                ++mSummary.qpIterationLimits;
            if (status != VeskCore::QpSolver::Status::Converged &&
                status != VeskCore::QpSolver::Status::IterationLimit) {
                // The failed solve may have left a partial result, so the last accepted solution
                // is put back.
                mX = previous;
                VeskCore::logLine("Could not solve.");
                return false;
            }
        }
        ++i;
        mSummary.iterations = i;
        // The norm runs over centres and scales together and is absolute, in units where the
        // smallest permitted scale is 1.
        if ((mX - previous).norm() < 1e-6) {
            mSummary.converged = true;
            VeskCore::logLine("Converged after ", i, " iterations.");
            break;
        }
    }

    for (const auto& v : mViewColumn) {
        Eigen::Vector3d& c = positions[static_cast<std::size_t>(v.first)];
        if (v.second == -3)
            c.setZero();
        else
            c = mX.segment<3>(v.second);
    }
    // Each coordinate adds at least 1e-6, so 100 pairs with a perfect fit still report a cost of
    // 3e-4.
    const Eigen::VectorXd r = mA * mX;
    mSummary.cost = (r.array().square() + 1e-12).sqrt().sum();
    mSummary.succeeded = true;
    // A step at the full cap means the cap is too low for this problem.
    if (mSummary.qpIterationLimits > 0)
        VeskCore::logLine(mSummary.qpIterationLimits, " of ", mSummary.qpSolves,
                          " quadratic programs stopped at the iteration cap of ",
                          mOptions.maxQpIterations, ".");
    VeskCore::logLine("Done.");
    return true;
}

} // namespace DozuViD

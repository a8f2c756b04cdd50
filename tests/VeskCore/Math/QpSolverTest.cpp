/*
 * Tests a solver that minimises 0.5 x'Px + q'x with optional lower and upper bounds on the
 * variables. Small random problems are compared with an exhaustive search, and hand-sized ones
 * with solutions derived on paper. Control runs from the constructor, through the optional bound
 * setters, to solve, which returns a flag, fills x and leaves the reason in the status. A change
 * to the values of P needs a refactorisation before the next solve. The failure cases check that
 * bad input and early stops are reported as such.
 */
#include "VeskCore/Math/QpSolver.h"

#include "support/LogCapture.h"

#include "VeskCore/Math/DenseDecompositions.h"
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using VeskCore::QpSolver;

namespace {

// Marks a side without a bound.
const double kInf = std::numeric_limits<double>::infinity();

// Zero entries are not stored, so the sparsity pattern follows the values of the dense matrix.
QpSolver::SparseMatrix toSparse(const Eigen::MatrixXd& m) { return m.sparseView(); }

// Tolerances of 1e-10 keep the solver's own error well below the 1e-6 and 1e-7 allowed in the
// comparisons.
QpSolver::Settings tight() { return QpSolver::Settings{20000, 1.0, 1.6, {1e-10}, {1e-10}}; }

double objective(const Eigen::MatrixXd& P, const Eigen::VectorXd& q, const Eigen::VectorXd& x)
{
    return 0.5 * x.dot(P * x) + q.dot(x);
}

// Exact minimiser by enumerating every assignment of free / at lower / at
// upper to the variables and keeping the best feasible stationary point.
Eigen::VectorXd bruteForce(const Eigen::MatrixXd& P, const Eigen::VectorXd& q, const Eigen::VectorXd& lo,
                           const Eigen::VectorXd& hi)
{
    const int n = static_cast<int>(q.size());
    // There are 3^n assignments: 9, 27 or 81 for the two to four variables used here.
    int combos = 1;
    for (int i = 0; i < n; ++i)
        combos *= 3;
    Eigen::VectorXd best;
    double bestValue = kInf;
    for (int c = 0; c < combos; ++c) {
        Eigen::VectorXd x = Eigen::VectorXd::Zero(n);
        std::vector<int> freeIdx;
        int code = c;
        bool ok = true;
        for (int i = 0; i < n; ++i, code /= 3) {
            // Each base-3 digit of c is the state of one variable, lowest digit first. For n = 2,
            // c = 5 reads 2 then 1: x0 at its upper bound, x1 at its lower.
            const int s = code % 3;
            if (s == 0)
                freeIdx.push_back(i);
            else if (s == 1) {
                // A variable cannot rest on an infinite bound. The assignment is dropped after
                // this loop, before the infinite value enters any arithmetic.
                if (!std::isfinite(lo(i)))
                    ok = false;
                x(i) = lo(i);
            } else {
                if (!std::isfinite(hi(i)))
                    ok = false;
                x(i) = hi(i);
            }
        }
        if (!ok)
            continue;
        if (!freeIdx.empty()) {
            const int f = static_cast<int>(freeIdx.size());
            Eigen::MatrixXd A(f, f);
            Eigen::VectorXd b(f);
            // Setting the gradient to zero for the free variables gives P_ff x_f = -q_f - P_fb
            // x_b, where b marks the variables held at a bound.
            for (int a = 0; a < f; ++a) {
                b(a) = -q(freeIdx[a]);
                for (int j = 0; j < n; ++j)
                    if (std::find(freeIdx.begin(), freeIdx.end(), j) == freeIdx.end())
                        b(a) -= P(freeIdx[a], j) * x(j);
                for (int e = 0; e < f; ++e)
                    A(a, e) = P(freeIdx[a], freeIdx[e]);
            }
            // P is positive definite in the caller, so every block for the free variables is too,
            // and the solution is unique.
            const Eigen::VectorXd sol = A.ldlt().solve(b);
            for (int a = 0; a < f; ++a)
                x(freeIdx[a]) = sol(a);
        }
        // The small slack keeps candidates that sit on a bound and miss it by rounding.
        if (((x - lo).array() < -1e-12).any() || ((hi - x).array() < -1e-12).any())
            continue;
        // No multiplier signs are checked. The true minimiser is among the candidates, so the
        // lowest feasible value identifies it.
        const double v = objective(P, q, x);
        if (v < bestValue) {
            bestValue = v;
            best = x;
        }
    }
    // Stays empty if no candidate was feasible, which the caller catches by checking the size.
    return best;
}

} // namespace

TEST(QpSolver, AgreesWithBruteForceOnSmallProblems)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> uni(-1.0, 1.0);
    for (int trial = 0; trial < 30; ++trial) {
        const int n = 2 + trial % 3;
        Eigen::MatrixXd B(n, n);
        for (int i = 0; i < n * n; ++i)
            B.data()[i] = uni(rng);
        // B B' alone may be nearly singular; the added diagonal guarantees a single minimiser, so
        // x itself can be compared and not just the objective.
        const Eigen::MatrixXd P = B * B.transpose() + 0.1 * Eigen::MatrixXd::Identity(n, n);
        Eigen::VectorXd q(n), lo(n), hi(n);
        for (int i = 0; i < n; ++i) {
            q(i) = 2.0 * uni(rng);
            // Every fifth trial frees the first variable from below, and every seventh frees the
            // second from above.
            lo(i) = (trial % 5 == 0 && i == 0) ? -kInf : -0.5 + 0.3 * uni(rng);
            // The gap is at least 0.2, so bounds never cross. An infinite lower bound is replaced
            // by -0.5 here, as adding to it would make the upper bound minus infinity.
            hi(i) = (std::isfinite(lo(i)) ? lo(i) : -0.5) + 0.2 + std::abs(uni(rng));
            if (trial % 7 == 0 && i == 1)
                hi(i) = kInf;
        }
        const QpSolver::SparseMatrix Ps = toSparse(P);
        QpSolver solver(tight(), Ps, q);
        solver.setLowerBound(lo);
        solver.setUpperBound(hi);
        Eigen::VectorXd x;
        ASSERT_TRUE(solver.solve(x)) << "trial " << trial;
        EXPECT_EQ(solver.getStatus(), QpSolver::Status::Converged);
        const Eigen::VectorXd expected = bruteForce(P, q, lo, hi);
        ASSERT_EQ(expected.size(), n);
        EXPECT_LT((x - expected).norm(), 1e-6) << "trial " << trial;
        // Bounds hold exactly, without a tolerance, although the solution is only close to the
        // expected one.
        EXPECT_TRUE(((x - lo).array() >= 0.0).all() && ((hi - x).array() >= 0.0).all());
    }
}

// A solver refactorised after P's values changed in place (same pattern)
// gives exactly what a new solver gives, also with a new iteration limit.
TEST(QpSolver, RefactorisedSolverMatchesANewOne)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> uni(-1.0, 1.0);
    const int n = 6;
    Eigen::MatrixXd B(n, n);
    for (int i = 0; i < n * n; ++i)
        B.data()[i] = uni(rng);
    QpSolver::SparseMatrix P = toSparse(B * B.transpose() + Eigen::MatrixXd::Identity(n, n));
    const Eigen::VectorXd q = Eigen::VectorXd::Constant(n, 0.5);
    const Eigen::VectorXd lo = Eigen::VectorXd::Constant(n, -0.2);
    QpSolver::Settings settings = tight();
    QpSolver reused(settings, P, q);
    reused.setLowerBound(lo);
    for (int step = 0; step < 3; ++step) {
        if (step > 0) {
            // The factors accumulate: 1.5 in the first change, then 2, so P ends at three times
            // its start. Uniform scaling keeps it symmetric and positive definite.
            for (int k = 0; k < P.nonZeros(); ++k)
                P.valuePtr()[k] *= 1.0 + 0.5 * step;
            settings.maxIterations = 50 * step;
            reused.setMaxIterations(settings.maxIterations);
            // No matrix is passed: the solver reads the changed values from the caller's P, which
            // must therefore stay alive as long as the solver.
            reused.refactorize();
        }
        QpSolver fresh(settings, P, q);
        fresh.setLowerBound(lo);
        Eigen::VectorXd x, y;
        // Compares the return flags, not success: with a limit of 50 or 100 iterations either
        // outcome is fine if both solvers agree.
        EXPECT_EQ(reused.solve(x), fresh.solve(y)) << "step " << step;
        EXPECT_EQ(reused.getIterations(), fresh.getIterations()) << "step " << step;
        EXPECT_EQ(x, y) << "step " << step;
    }
}

TEST(QpSolver, UnboundedPinnedAndSingularProblems)
{
    // Unbounded: the unconstrained minimiser -P^-1 q.
    Eigen::MatrixXd P(2, 2);
    P << 2, 0.5, 0.5, 1;
    Eigen::VectorXd q(2);
    q << 1, -1;
    const auto Ps = toSparse(P);
    {
        // Without calls to the setters no variable is bounded. The solution is about (-0.857,
        // 1.429).
        QpSolver solver(tight(), Ps, q);
        Eigen::VectorXd x;
        ASSERT_TRUE(solver.solve(x));
        EXPECT_LT((x - P.ldlt().solve(-q)).norm(), 1e-7);
    }
    // Equal bounds pin a variable.
    {
        QpSolver solver(tight(), Ps, q);
        solver.setLowerBound(Eigen::Vector2d(0.25, -kInf));
        solver.setUpperBound(Eigen::Vector2d(0.25, kInf));
        Eigen::VectorXd x;
        ASSERT_TRUE(solver.solve(x));
        EXPECT_EQ(x(0), 0.25);
        // With x0 fixed, the second gradient entry 0.5 * 0.25 + x1 - 1 vanishes at x1 = 0.875.
        EXPECT_NEAR(x(1), (1.0 - 0.5 * 0.25) / 1.0, 1e-7);
    }
    // Singular P (a linear term in x1) is fine once P + rho I factorises.
    {
        Eigen::MatrixXd S(2, 2);
        S << 1, 0, 0, 0;
        const auto Ss = toSparse(S);
        QpSolver solver(tight(), Ss, q);
        solver.setLowerBound(Eigen::Vector2d(-kInf, -2.0));
        // The objective falls without end as x1 grows, so this finite bound is what gives the
        // problem a solution, x1 = 3. In x0 the gradient x0 + 1 gives -1.
        solver.setUpperBound(Eigen::Vector2d(kInf, 3.0));
        Eigen::VectorXd x;
        ASSERT_TRUE(solver.solve(x));
        EXPECT_NEAR(x(0), -1.0, 1e-7);
        EXPECT_NEAR(x(1), 3.0, 1e-12);
    }
}

TEST(QpSolver, ReportsFailuresInsteadOfSucceeding)
{
    Eigen::MatrixXd P = Eigen::MatrixXd::Identity(3, 3);
    Eigen::VectorXd q = Eigen::VectorXd::Ones(3);
    const auto Ps = toSparse(P);

    // Inverted bounds: the most negative gap is named, x untouched.
    {
        VeskTest::LogCapture log;
        QpSolver solver(tight(), Ps, q);
        // The gaps upper minus lower are 1, -0.5 and -3, so index 2 is the one reported.
        solver.setLowerBound(Eigen::Vector3d(0, 1, 5));
        solver.setUpperBound(Eigen::Vector3d(1, 0.5, 2));
        Eigen::VectorXd x = Eigen::Vector3d(7, 7, 7);
        EXPECT_FALSE(solver.solve(x));
        EXPECT_EQ(solver.getStatus(), QpSolver::Status::InvalidBounds);
        EXPECT_TRUE(log.contains("You specified invalid lower or upper bounds for the problem. lower_bound[2] = 5 "
                                 "but upper_bound[2] = 2"));
        EXPECT_EQ(x, Eigen::Vector3d(7, 7, 7));
    }
    // A non-positive iteration limit is refused, not reported as success.
    for (int limit : {0, -3}) {
        QpSolver::Settings s = tight();
        s.maxIterations = limit;
        QpSolver solver(s, Ps, q);
        // Deliberately two entries for a problem of three variables: the size would change if the
        // refused solve wrote to x.
        Eigen::VectorXd x = Eigen::Vector2d(1, 2);
        EXPECT_FALSE(solver.solve(x));
        EXPECT_EQ(solver.getStatus(), QpSolver::Status::InvalidSettings);
        EXPECT_EQ(x.size(), 2);
    }
    // The iteration limit is reported by the status alone (callers cap the
    // iterations on purpose); the iterate still respects the bounds.
    {
        VeskTest::LogCapture log;
        // Two iterations cannot reach 1e-12, which forces the early stop.
        QpSolver::Settings s{2, 1.0, 1.0, {1e-12}, {1e-12}};
        QpSolver solver(s, Ps, q);
        solver.setLowerBound(Eigen::Vector3d(0, 0, 0));
        solver.setUpperBound(Eigen::Vector3d(1, 1, 1));
        Eigen::VectorXd x;
        EXPECT_FALSE(solver.solve(x));
        EXPECT_EQ(solver.getStatus(), QpSolver::Status::IterationLimit);
        EXPECT_EQ(solver.getIterations(), 2);
        EXPECT_FALSE(log.contains("QpSolver")) << log.text();
        EXPECT_TRUE((x.array() >= 0.0).all() && (x.array() <= 1.0).all());
    }
    // Bound vectors of the wrong size and a problem without variables.
    {
        QpSolver solver(tight(), Ps, q);
        solver.setLowerBound(Eigen::Vector2d(0, 0));
        Eigen::VectorXd x;
        EXPECT_FALSE(solver.solve(x));
        // A bound vector of the wrong length shows up as a status from solve, so callers have to
        // check there.
        EXPECT_EQ(solver.getStatus(), QpSolver::Status::InvalidProblem);

        const QpSolver::SparseMatrix empty(0, 0);
        const Eigen::VectorXd none;
        QpSolver nothing(tight(), empty, none, 3.0);
        EXPECT_FALSE(nothing.solve(x));
        EXPECT_EQ(nothing.getStatus(), QpSolver::Status::InvalidProblem);
    }
    // Input checks of the constructor.
    {
        VeskTest::LogCapture log;
        const QpSolver::SparseMatrix rect(2, 3);
        const Eigen::VectorXd q2 = Eigen::VectorXd::Ones(2);
        // P has 2 rows and 3 columns, and q has 2 entries, so both checks fire. The constructor
        // only logs; the object exists, and its solve returns false.
        QpSolver bad(tight(), rect, q2);
        EXPECT_TRUE(log.contains("P must be a symmetric matrix."));
        EXPECT_TRUE(log.contains("The dimensions of P and q must be consistent."));
        Eigen::VectorXd x;
        EXPECT_FALSE(bad.solve(x));
    }
    // A zero pivot of P + rho I.
    {
        QpSolver::Settings s = tight();
        s.rho = 1.0;
        // With rho = 1 the diagonal becomes -1 + 1 = 0, leaving nothing to divide by in the
        // factorisation.
        Eigen::MatrixXd M = -Eigen::MatrixXd::Identity(2, 2);
        const auto Ms = toSparse(M);
        const Eigen::VectorXd q2 = Eigen::VectorXd::Ones(2);
        QpSolver solver(s, Ms, q2);
        Eigen::VectorXd x;
        EXPECT_FALSE(solver.solve(x));
        EXPECT_EQ(solver.getStatus(), QpSolver::Status::FactorizationFailed);
    }
    // Both spellings of the tolerances are the same fields.
    QpSolver::Settings s{10, 1.0, 1.0, {1e-6}, {1e-4}};
    EXPECT_EQ(s.absTol, 1e-6);
    EXPECT_EQ(s.relTol, 1e-4);
}

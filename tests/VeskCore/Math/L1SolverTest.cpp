/*
 * Tests an iterative solver that minimises the L1 norm of Ax - b for a sparse matrix. The matrix
 * is factorised at construction, so a bad matrix shows up before the first solve, and each solve
 * takes only a right-hand side, an output vector and the iteration cap. Three properties are
 * checked: a few gross errors in b do not move the solution, solves do not influence each other,
 * and failures leave the output untouched.
 */
#include "VeskCore/Math/L1Solver.h"

#include "support/LogCapture.h"
#include "support/SyntheticDataset.h"

#include "VeskCore/Math/DenseDecompositions.h"

#include <gtest/gtest.h>

#include <vector>

using VeskCore::L1Solver;

namespace {

// A sparse 60 x 12 system: each row mixes three variables.
L1Solver::SparseMatrix randomSystem(std::uint32_t seed)
{
    // Row r uses columns r, r + 5 and r + 10 modulo 12; row 3 uses 3, 8 and 1. These never
    // coincide, so setFromTriplets sums no duplicates, and each column gets 15 entries.
    VeskTest::SyntheticRandom draw(seed);
    std::vector<Eigen::Triplet<double, int>> triplets;
    for (int r = 0; r < 60; ++r)
        for (int k = 0; k < 3; ++k)
            triplets.emplace_back(r, (r + 5 * k) % 12, draw.uniform(-2.0, 2.0));
    L1Solver::SparseMatrix A(60, 12);
    A.setFromTriplets(triplets.begin(), triplets.end());
    return A;
}

// With tolerances this small, a run with a low cap stops at the cap and not by convergence.
L1Solver::Settings tight(int iterations)
{
    L1Solver::Settings s;
    s.maxIterations = iterations;
    s.absTol = 1e-9;
    s.relTol = 1e-9;
    return s;
}

} // namespace

// A consistent system is solved; with some grossly wrong entries of b the
// L1 solution stays on the consistent one, where least squares would not.
TEST(L1Solver, RecoversTheConsistentSolutionDespiteGrossErrors)
{
    const L1Solver::SparseMatrix A = randomSystem(3);
    VeskTest::SyntheticRandom draw(4);
    Eigen::VectorXd x0(12);
    for (int i = 0; i < 12; ++i)
        x0(i) = draw.uniform(-1.0, 1.0);
    for (const int wrong : {0, 1, 6}) {
        Eigen::VectorXd b = A * x0;
        // Spoils rows 3, 10, 17 and so on; six wrong entries are a tenth of the 60 rows.
        for (int k = 0; k < wrong; ++k)
            b(7 * k + 3) += 50.0;
        L1Solver solver(tight(20000), A);
        Eigen::VectorXd x;
        solver.solve(b, &x);
        EXPECT_TRUE(solver.getSummary().converged) << wrong;
        EXPECT_LT((x - x0).norm(), 1e-4) << wrong << " wrong entries";
        if (wrong > 0) {
            // Least squares on the same data must miss by more than 0.1, which proves that the
            // errors are large enough to tell the two norms apart.
            const Eigen::MatrixXd Ad = Eigen::MatrixXd(A);
            const Eigen::VectorXd ls = Ad.colPivHouseholderQr().solve(b);
            EXPECT_GT((ls - x0).norm(), 0.1) << "least squares would have been good enough";
        }
    }
}

// Every solve starts again from z = u = 0: the same cap gives the same x,
// whatever ran before.
TEST(L1Solver, SolvesDoNotWarmStart)
{
    const L1Solver::SparseMatrix A = randomSystem(5);
    const Eigen::VectorXd b = A * Eigen::VectorXd::Ones(12) + Eigen::VectorXd::Constant(60, 0.3);
    L1Solver first(tight(3), A);
    Eigen::VectorXd x3;
    first.solve(b, &x3);
    first.setMaxIterations(40);
    Eigen::VectorXd x40;
    first.solve(b, &x40);
    first.setMaxIterations(3);
    Eigen::VectorXd again;
    first.solve(b, &again);
    EXPECT_EQ(first.getSummary().iterations, 3);
    EXPECT_EQ(again, x3);
    // If three iterations had already converged, the equality above would prove nothing; a
    // different x after 40 shows that a warm start would be noticed.
    EXPECT_NE(x40, x3);
}

TEST(L1Solver, FailuresLeaveTheSolutionAsItWas)
{
    // Column 2 is constrained by no row: A^T A has a zero pivot.
    std::vector<Eigen::Triplet<double, int>> triplets = {{0, 0, 1.0}, {1, 1, 1.0}, {2, 0, 1.0}, {3, 1, 2.0}};
    L1Solver::SparseMatrix A(4, 3);
    A.setFromTriplets(triplets.begin(), triplets.end());
    const Eigen::VectorXd b = Eigen::VectorXd::Ones(4);
    // A recognisable value, so any write to x is visible.
    const Eigen::VectorXd start = Eigen::VectorXd::Constant(3, 7.0);
    {
        VeskTest::LogCapture log;
        L1Solver solver(tight(10), A);
        EXPECT_FALSE(solver.isFactorized());
        EXPECT_TRUE(log.contains("Assert failed at src/VeskCore/Math/L1Solver(")) << log.text();
        EXPECT_TRUE(log.contains("Invalid input"));
        Eigen::VectorXd x = start;
        solver.solve(b, &x);
        EXPECT_TRUE(log.contains("L1 Minimization failed. \n")) << log.text();
        EXPECT_EQ(x, start);
    }

    // Adds an entry in column 2, which makes the system solvable. The factors belong to the
    // constructor, so a new solver is needed after changing A.
    triplets.emplace_back(2, 2, 1.0);
    A.setFromTriplets(triplets.begin(), triplets.end());
    L1Solver solver(tight(0), A);
    Eigen::VectorXd x = start;
    solver.solve(b, &x);
    EXPECT_EQ(x, start) << "a cap of 0 runs no iteration";

    VeskTest::LogCapture log;
    // Raises the cap from 0 so that the null output is what stops the call, not the lack of
    // iterations.
    solver.setMaxIterations(5);
    solver.solve(b, nullptr);
    EXPECT_TRUE(log.contains("Invalid input"));
}

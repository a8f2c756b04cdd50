#include "VeskSBA/internal/EnvelopeCholesky.h"

#include <Eigen/Cholesky>
#include <gtest/gtest.h>

#include <random>

namespace {

using VeskSBA::EnvelopeCholesky;

// A random positive definite matrix that is zero above first[c] in every
// column c (and symmetric).
Eigen::MatrixXd envelopeMatrix(const std::vector<int>& first, std::mt19937& rng)
{
    const int n = static_cast<int>(first.size());
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Eigen::MatrixXd a = Eigen::MatrixXd::Zero(n, n);
    for (int c = 0; c < n; ++c)
        for (int r = first[static_cast<std::size_t>(c)]; r < c; ++r)
            a(r, c) = a(c, r) = u(rng);
    for (int c = 0; c < n; ++c)
        a(c, c) = 1.0 + a.col(c).cwiseAbs().sum();
    return a;
}

TEST(EnvelopeCholesky, SolvesAsTheDenseFactorisation)
{
    // Sizes around the column blocks; bands, a full matrix, a diagonal one
    // and an envelope that is not monotone (a late column reaching the top,
    // as a shared intrinsic block does).
    struct Case {
        int n;
        int band; // < 0: full
        bool lateFullColumns;
    };
    const Case cases[] = {{1, 0, false},  {7, -1, false},   {63, 5, false}, {64, 64, false},
                          {65, 3, true},  {200, 0, false},  {200, 23, true}, {300, -1, false}};
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        std::vector<int> first(static_cast<std::size_t>(c.n));
        for (int k = 0; k < c.n; ++k)
            first[static_cast<std::size_t>(k)] = c.band < 0 ? 0 : std::max(0, k - c.band - (k % 3));
        if (c.lateFullColumns)
            for (int k = std::max(0, c.n - 4); k < c.n; ++k)
                first[static_cast<std::size_t>(k)] = 0;
        const Eigen::MatrixXd a = envelopeMatrix(first, rng);
        EnvelopeCholesky envelope;
        envelope.setEnvelope(first);
        ASSERT_TRUE(envelope.factorize(a)) << c.n << " band " << c.band;
        Eigen::VectorXd x = Eigen::VectorXd::NullaryExpr(c.n, [&]() { return std::uniform_real_distribution<double>(-1, 1)(rng); });
        const Eigen::VectorXd b = x;
        envelope.solveInPlace(x);
        const Eigen::VectorXd expected = a.llt().solve(b);
        EXPECT_LT((x - expected).cwiseAbs().maxCoeff(), 1e-12 * (1.0 + expected.cwiseAbs().maxCoeff()))
            << c.n << " band " << c.band;
        EXPECT_LT((a * x - b).cwiseAbs().maxCoeff(), 1e-10) << c.n << " band " << c.band;
    }
}

TEST(EnvelopeCholesky, RefusesAMatrixThatIsNotPositiveDefinite)
{
    std::mt19937 rng(2);
    std::vector<int> first(100);
    for (int k = 0; k < 100; ++k)
        first[static_cast<std::size_t>(k)] = std::max(0, k - 8);
    Eigen::MatrixXd a = envelopeMatrix(first, rng);
    EnvelopeCholesky envelope;
    envelope.setEnvelope(first);
    // A negative pivot in the second column block.
    a(90, 90) = -1.0;
    EXPECT_FALSE(envelope.factorize(a));
    // The same envelope factorises a sound matrix again afterwards.
    a(90, 90) = 20.0;
    EXPECT_TRUE(envelope.factorize(a));
    EXPECT_FALSE(envelope.factorize(Eigen::MatrixXd::Identity(99, 99)));
}

} // namespace

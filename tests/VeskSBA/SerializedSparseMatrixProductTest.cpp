/*
 * Checks a sparse product that is set up once and then evaluated repeatedly, against Eigen's dense
 * product and a hand-worked sum. The constructor takes pointers to both factors and the result and
 * gives the result its size and pattern; each evaluation then refills the values from the factors'
 * current ones. Factor values may therefore change between evaluations, but their patterns must
 * not, and the matrices must outlive the product object.
 */
#include "VeskSBA/SerializedSparseMatrixProduct.h"

#include "support/LogCapture.h"

using VeskTest::LogCapture;

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <random>

namespace {

using Matrix = SerializedSparseMatrixProduct::Matrix;

// Each cell takes one draw to decide whether it is stored and, if so, a second for its value in
// [-1, 1). Compressed storage leaves no gaps, so the tests can walk valuePtr() from 0 to
// nonZeros().
Matrix randomSparse(int rows, int cols, double density, std::mt19937& rng)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<Eigen::Triplet<double, int>> t;
    for (int j = 0; j < cols; ++j)
        for (int i = 0; i < rows; ++i)
            if (u(rng) < density)
                t.emplace_back(i, j, u(rng) * 2.0 - 1.0);
    Matrix m(rows, cols);
    m.setFromTriplets(t.begin(), t.end());
    m.makeCompressed();
    return m;
}

TEST(SerializedSparseMatrixProduct, GeneralModeMatchesProduct)
{
    std::mt19937 rng(7);
    Matrix a = randomSparse(30, 40, 0.1, rng);
    Matrix b = randomSparse(40, 25, 0.1, rng);
    Matrix p;
    SerializedSparseMatrixProduct product(&a, &b, &p, false);
    ASSERT_TRUE(product.isValid());
    EXPECT_EQ(p.rows(), 30);
    EXPECT_EQ(p.cols(), 25);
    for (int k = 0; k < p.nonZeros(); ++k)
        EXPECT_EQ(p.valuePtr()[k], 0.0);
    const Eigen::MatrixXd expected = Eigen::MatrixXd(a) * Eigen::MatrixXd(b);
    product.evaluate();
    EXPECT_LT((Eigen::MatrixXd(p) - expected).cwiseAbs().maxCoeff(), 1e-14);
    // New values, same pattern; twice in a row gives the same result.
    for (int k = 0; k < a.nonZeros(); ++k)
        a.valuePtr()[k] *= 3.0;
    // The second call must overwrite, not accumulate: adding up would give 6 times the first
    // product instead of 3.
    product.evaluateParallel();
    product.evaluateParallel();
    EXPECT_LT((Eigen::MatrixXd(p) - 3.0 * expected).cwiseAbs().maxCoeff(), 1e-13);
    // Pattern is the structural product: every entry some product reaches.
    Matrix structural = (a * b).pruned(0.0, 0.0);
    // Pruning drops entries whose terms cancel to exactly zero, so p may hold more entries than
    // this matrix but not fewer.
    EXPECT_GE(p.nonZeros(), structural.nonZeros());
}

TEST(SerializedSparseMatrixProduct, LowerTriangleModeFormsOnlyTheLowerTriangle)
{
    std::mt19937 rng(11);
    Matrix m = randomSparse(35, 60, 0.08, rng);
    Matrix mt = m.transpose();
    Matrix p;
    SerializedSparseMatrixProduct product(&m, &mt, &p, true);
    ASSERT_TRUE(product.isValid());
    for (int j = 0; j < p.outerSize(); ++j)
        for (Matrix::InnerIterator it(p, j); it; ++it)
            EXPECT_GE(it.row(), it.col());
    const Eigen::MatrixXd full = Eigen::MatrixXd(m) * Eigen::MatrixXd(mt);
    const Eigen::MatrixXd lower = full.triangularView<Eigen::Lower>();
    product.evaluate();
    EXPECT_LT((Eigen::MatrixXd(p) - lower).cwiseAbs().maxCoeff(), 1e-14);
    product.evaluate();
    EXPECT_LT((Eigen::MatrixXd(p) - lower).cwiseAbs().maxCoeff(), 1e-14);
    Matrix q;
    SerializedSparseMatrixProduct parallel(&m, &mt, &q, true);
    parallel.evaluateParallel();
    // Zero tolerance: the parallel evaluation must round every sum just as the serial one does.
    EXPECT_EQ((Eigen::MatrixXd(p) - Eigen::MatrixXd(q)).cwiseAbs().maxCoeff(), 0.0);
}

// Three products land on one entry: 1 * 4 + 2 * 5 + 3 * 6 = 32. The entry lies on the diagonal, so
// lower-triangle mode keeps it too.
TEST(SerializedSparseMatrixProduct, SharedEntryIsListedOnceAndSummed)
{
    // P(0,0) = a00 b00 + a01 b10 + a02 b20.
    Matrix a(1, 3), b(3, 1);
    a.insert(0, 0) = 1.0;
    a.insert(0, 1) = 2.0;
    a.insert(0, 2) = 3.0;
    b.insert(0, 0) = 4.0;
    b.insert(1, 0) = 5.0;
    b.insert(2, 0) = 6.0;
    a.makeCompressed();
    b.makeCompressed();
    for (bool lower : {false, true}) {
        Matrix p;
        SerializedSparseMatrixProduct product(&a, &b, &p, lower);
        EXPECT_EQ(p.nonZeros(), 1);
        product.evaluate();
        EXPECT_EQ(p.coeff(0, 0), 32.0);
    }
}

TEST(SerializedSparseMatrixProduct, MismatchedSizesAreReported)
{
    // Four columns against five rows cannot be multiplied. Evaluating the invalid product must
    // still be harmless and leave p empty.
    Matrix a(3, 4), b(5, 2), p;
    LogCapture log;
    SerializedSparseMatrixProduct product(&a, &b, &p, false);
    EXPECT_EQ(log.count("Invalid input"), 1);
    EXPECT_EQ(log.count("SerializedSparseMatrixProduct"), 1);
    EXPECT_FALSE(product.isValid());
    product.evaluate();
    EXPECT_EQ(p.nonZeros(), 0);
}

} // namespace

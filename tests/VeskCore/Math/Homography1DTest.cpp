/*
 * Tests the estimators of a projective map of the line, mostly on samples of one known map. truth
 * defines that map and correspondences tabulates it as x over y, so the results can be compared by
 * matrix or by mapped value. Noise, homogeneous input and rescaled x values follow, and finally
 * inputs that must leave the map as it was.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "support/SyntheticDataset.h"
#include "VeskCore/Math/Homography1D.h"
#include "support/LogCapture.h"

using VeskCore::Homography1D;
using VeskTest::LogCapture;

namespace {

// y = (2x + 1) / (0.5x + 1)
double truth(double x)
{
    // The denominator is zero at x = -2, so sample values have to stay away from it. The
    // determinant 2 * 1 - 1 * 0.5 = 1.5 is nonzero, which makes the map invertible.
    return (2.0 * x + 1.0) / (0.5 * x + 1.0);
}

Eigen::MatrixXd correspondences(const std::vector<double>& xs)
{
    Eigen::MatrixXd m(2, static_cast<Eigen::Index>(xs.size()));
    for (std::size_t i = 0; i < xs.size(); ++i) {
        m(0, static_cast<Eigen::Index>(i)) = xs[i];
        m(1, static_cast<Eigen::Index>(i)) = truth(xs[i]);
    }
    return m;
}

} // namespace

TEST(Homography1D, DefaultIsIdentity)
{
    Homography1D h;
    for (double x : {-3.0, 0.0, 2.5}) {
        EXPECT_EQ(h.map(x), x);
        EXPECT_EQ(h.mapInverse(x), x);
    }
    EXPECT_EQ(h.getSampleSize(), 3);
    EXPECT_EQ(h.getMinRefineSize(), 0);
}

TEST(Homography1D, AllEstimatorsAgreeOnAnExactMap)
{
    const Eigen::MatrixXd x = correspondences({0.0, 1.0, 3.0});
    Eigen::Matrix2d expected;
    expected << 2, 1, 0.5, 1;
    Homography1D a, b, c;
    a.compute(x);
    b.computeUnnormalized(x);
    c.computeFromThreePoints(x);
    for (const Homography1D* h : {&a, &b, &c}) {
        EXPECT_LT((h->getMatrix() - expected).norm(), 1e-12);
        // Compared exactly: the free scale of the matrix is fixed by setting this entry to 1, and
        // the expected matrix is written in that scale.
        EXPECT_EQ(h->getMatrix()(1, 1), 1.0);
        for (double v : {-0.7, 0.25, 5.0})
            EXPECT_NEAR(h->mapInverse(h->map(v)), v, 1e-12);
    }
}

TEST(Homography1D, ThreeParametersOfASegment)
{
    Eigen::MatrixXd x(2, 3);
    // The columns are the pairs (0, 300), (1, 50) and (0.5, 133.33). They give roughly (300 -
    // 200x) / (1 + x); a straight line would put 175 at the middle instead.
    x << 0, 1, 0.5, 300, 50, 133.33;
    Homography1D h;
    h.computeFromThreePoints(x);
    EXPECT_NEAR(h.map(0), 300, 1e-9);
    EXPECT_NEAR(h.map(1), 50, 1e-9);
    EXPECT_NEAR(h.map(0.5), 133.33, 1e-9);
    EXPECT_NEAR(h.mapInverse(300), 0, 1e-9);
}

TEST(Homography1D, NoisyLeastSquaresAndNormalisationInvariance)
{
    VeskTest::SyntheticRandom rng(9);
    Eigen::MatrixXd x(2, 50);
    for (int i = 0; i < 50; ++i) {
        x(0, i) = rng.uniform(-1, 4);
        x(1, i) = truth(x(0, i)) + 1e-4 * rng.gaussian();
    }
    Homography1D h;
    Eigen::MatrixXd T1, T2;
    h.compute(x, T1, T2);
    for (double v : {-0.5, 1.0, 3.5})
        EXPECT_NEAR(h.map(v), truth(v), 1e-3);
    Eigen::VectorXd errors;
    h.computeErrors(x, errors);
    EXPECT_EQ(errors.size(), 50);
    EXPECT_LT(errors.maxCoeff(), 1e-5);

    // A common shift and positive scale of the x values changes only T1.
    Eigen::MatrixXd shifted = x;
    // The value v now sits at 3v + 7, so g has to be read there: g.map(10) must equal h.map(1).
    // The y row is unchanged, hence S2 equals T2.
    shifted.row(0) = (x.row(0).array() * 3.0 + 7.0).matrix();
    Homography1D g;
    Eigen::MatrixXd S1, S2;
    g.compute(shifted, S1, S2);
    EXPECT_LT((S2 - T2).norm(), 1e-12);
    for (double v : {-0.5, 1.0, 3.5})
        EXPECT_NEAR(g.map(v * 3.0 + 7.0), h.map(v), 1e-9);
}

TEST(Homography1D, HomogeneousFormDividesByTheWeights)
{
    const Eigen::MatrixXd x = correspondences({0.0, 1.0, 3.0, -0.5});
    Eigen::MatrixXd w(4, 4);
    // Each column is x and its weight, then y and its weight. The pair (1, 2) becomes (2, 2, -2,
    // -1), and dividing gives 2 / 2 = 1 and -2 / -1 = 2, so a negative weight must work too.
    w << 2 * x.row(0), Eigen::RowVectorXd::Constant(4, 2.0), -x.row(1), Eigen::RowVectorXd::Constant(4, -1.0);
    Homography1D h;
    h.compute(w);
    EXPECT_NEAR(h.map(2.0), truth(2.0), 1e-9);
}

TEST(Homography1D, BadShapesAndBreakdownsKeepTheMap)
{
    LogCapture log;
    Homography1D h;
    h.compute(Eigen::MatrixXd::Ones(3, 5));
    h.computeUnnormalized(Eigen::MatrixXd::Ones(2, 2));
    h.computeFromThreePoints(Eigen::MatrixXd::Ones(2, 4));
    EXPECT_FALSE(h.isDegenerate(Eigen::MatrixXd::Ones(1, 1)));
    // One message for each of the four calls: three rows, two columns where three are needed, four
    // where exactly three are taken, and a single row. isDegenerate answers false for such input.
    EXPECT_EQ(log.count("Invalid input."), 4);
    EXPECT_EQ(h.getMatrix(), Eigen::MatrixXd::Identity(2, 2));

    // Three equal x values: no map, the previous one stays.
    Eigen::MatrixXd same(2, 3);
    same << 1, 1, 1, 2, 3, 4;
    h.computeFromThreePoints(same);
    h.compute(same);
    EXPECT_EQ(h.getMatrix(), Eigen::MatrixXd::Identity(2, 2));

    // Four correspondences that no single map fits.
    Eigen::MatrixXd inconsistent = correspondences({0.0, 1.0, 3.0, 5.0});
    // The first three pairs already fix the map, which sends 5 to 11 / 3.5, about 3.14; the fourth
    // now asks for 4.14.
    inconsistent(1, 3) += 1.0;
    log.clear();
    h.computeUnnormalized(inconsistent);
    EXPECT_TRUE(log.contains("Warning: "));
    EXPECT_EQ(h.getMatrix(), Eigen::MatrixXd::Identity(2, 2));
}

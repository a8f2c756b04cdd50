/*
 * Checks principal components on point sets whose axes and variances are known beforehand.
 * Observations are columns and variables are rows; the constructor does all the work, and the
 * getters then return variances in descending order with matching axes as columns. Input with too
 * few rows or columns leaves both results empty.
 */
#include "VeskCore/Math/PCA.h"

#include "support/LogCapture.h"

#include "VeskCore/Math/DenseDecompositions.h"
#include <gtest/gtest.h>

using VeskCore::PCA;

TEST(PCA, TwoPointsHaveHalfTheSquaredDistance)
{
    Eigen::MatrixXd pts(3, 2);
    pts << 1, 3, 2, 2, -1, 1; // distance^2 = 4 + 0 + 4
    PCA pca(pts);
    // Two observations give two variances, yet the basis is completed to a full 3x3.
    ASSERT_EQ(pca.getEigenvalues().size(), 2);
    // Centring leaves plus and minus (1, 0, 1), each of squared length 2; the sum 4 is divided by
    // n - 1 = 1.
    EXPECT_NEAR(pca.getEigenvalues()(0), 4.0, 1e-12);
    EXPECT_NEAR(pca.getEigenvalues()(1), 0.0, 1e-12);
    ASSERT_EQ(pca.getComponents().rows(), 3);
    ASSERT_EQ(pca.getComponents().cols(), 3);
    // An axis may point either way, so the absolute dot product is compared.
    EXPECT_NEAR(std::abs(pca.getComponents().col(0).dot(Eigen::Vector3d(1, 0, 1).normalized())), 1.0, 1e-12);
}

TEST(PCA, PlaneNormalIsTheLastAxis)
{
    // Points on the plane n . x = 2 with known in-plane spread.
    const Eigen::Vector3d n = Eigen::Vector3d(1, 2, 2).normalized();
    const Eigen::Vector3d a = n.unitOrthogonal();
    const Eigen::Vector3d b = n.cross(a);
    Eigen::MatrixXd pts(3, 40);
    for (int i = 0; i < 40; ++i)
        pts.col(i) = 2.0 * n + 5.0 * std::cos(0.3 * i) * a + 1.0 * std::sin(0.7 * i) * b;
    PCA pca(pts);
    ASSERT_EQ(pca.getEigenvalues().size(), 3);
    EXPECT_GT(pca.getEigenvalues()(0), pca.getEigenvalues()(1));
    EXPECT_NEAR(pca.getEigenvalues()(2), 0.0, 1e-12);
    EXPECT_NEAR(std::abs(pca.getComponents().col(2).dot(n)), 1.0, 1e-10);
    const Eigen::Matrix3d C = pca.getComponents();
    EXPECT_TRUE((C.transpose() * C).isIdentity(1e-12));

    // Variances are the unbiased covariance's eigenvalues.
    const Eigen::MatrixXd centred = pts.colwise() - pts.rowwise().mean();
    const Eigen::Matrix3d cov = centred * centred.transpose() / 39.0;
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> es(cov);
    // The eigen solver sorts ascending, so its index 2 pairs with index 0 here.
    EXPECT_NEAR(pca.getEigenvalues()(0), es.eigenvalues()(2), 1e-10);
    EXPECT_NEAR(pca.getEigenvalues()(1), es.eigenvalues()(1), 1e-10);
}

TEST(PCA, TooFewObservationsOrVariables)
{
    // First one variable with five observations, then three variables with a single observation.
    for (const Eigen::MatrixXd& m : {Eigen::MatrixXd(Eigen::MatrixXd::Ones(1, 5)), Eigen::MatrixXd(Eigen::MatrixXd::Ones(3, 1))}) {
        VeskTest::LogCapture log;
        PCA pca(m);
        EXPECT_TRUE(log.contains("Invalid PCA arguments"));
        EXPECT_EQ(pca.getEigenvalues().size(), 0);
        EXPECT_EQ(pca.getComponents().size(), 0);
    }
    // Identical observations: zero variances, still an orthonormal basis.
    PCA same(Eigen::MatrixXd::Constant(3, 4, 2.5));
    EXPECT_TRUE(same.getEigenvalues().isZero(0.0));
    EXPECT_TRUE((same.getComponents().transpose() * same.getComponents()).isIdentity(1e-12));
}

#include "VeskCore/Math/internal/DlsSolver.h"

#include "VeskCore/Math/DenseDecompositions.h"
#include <Eigen/Eigenvalues>
#include <gtest/gtest.h>

#include <complex>
#include <random>
#include <vector>

namespace {

Eigen::Matrix<double, 9, 1> rVector(const Eigen::Vector3d& s)
{
    // Column-major entries of the rotation of (1, s) times (1 + |s|^2).
    const Eigen::Matrix3d R = VeskCore::Math::dlsRotationFromCayley(s).transpose() * (1.0 + s.squaredNorm());
    return Eigen::Map<const Eigen::Matrix<double, 9, 1>>(R.data());
}

double cost(const Eigen::Matrix<double, 9, 9>& D, const Eigen::Vector3d& s)
{
    const auto r = rVector(s);
    return r.dot(D * r);
}

double evalCubic(const double* f, const Eigen::Vector3d& s)
{
    const double a = s(0), b = s(1), c = s(2);
    const double m[20] = {1, a * a * b, a * b, a * c, b * c, b * b * c, b * b * b, a * c * c, a, c,
                          b, b * c * c, a * a, c * c, b * b, c * c * c, a * b * c, a * b * b, a * a * c, a * a * a};
    double v = 0;
    for (int i = 0; i < 20; ++i)
        v += f[i] * m[i];
    return v;
}

} // namespace

TEST(DlsSolver, CoefficientsAreTheCostGradient)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> uni(-1, 1);
    Eigen::Matrix<double, 9, 9> D;
    for (int i = 0; i < 81; ++i)
        D.data()[i] = uni(rng); // not symmetric on purpose
    double f[3][20];
    VeskCore::Math::dlsJacobianCoefficients(D.data(), f[0], f[1], f[2]);
    for (int trial = 0; trial < 5; ++trial) {
        const Eigen::Vector3d s(uni(rng), uni(rng), uni(rng));
        for (int k = 0; k < 3; ++k) {
            const double h = 1e-6;
            Eigen::Vector3d sp = s, sm = s;
            sp(k) += h;
            sm(k) -= h;
            const double numeric = (cost(D, sp) - cost(D, sm)) / (2 * h);
            EXPECT_NEAR(evalCubic(f[k], s), numeric, 1e-6 * (1 + std::abs(numeric)));
        }
    }
}

TEST(DlsSolver, MacaulayMatrixHasItsFixedPattern)
{
    double f[3][20], u[4] = {0.5, 0.1, 0.2, 0.3};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 20; ++i)
            f[k][i] = 1.0 + i + 20 * k;
    std::vector<double> M(14400, 7.0);
    VeskCore::Math::dlsMacaulayMatrix(M.data(), f[0], f[1], f[2], u);
    int nonZero = 0;
    for (double v : M)
        nonZero += v != 0.0;
    EXPECT_EQ(nonZero, 1968);
    // Row k of the first block: u0 on the diagonal, u1, u2, u3 at s1, s2, s3
    // times the constant monomial (columns 9, 3, 1).
    EXPECT_EQ(M[0], 0.5);
    EXPECT_EQ(M[0 + 120 * 9], 0.1);
    EXPECT_EQ(M[0 + 120 * 3], 0.2);
    EXPECT_EQ(M[0 + 120 * 1], 0.3);
    for (int k = 1; k < 27; ++k)
        EXPECT_EQ(M[k + 120 * k], 0.5);
}

TEST(DlsSolver, RecoversTheRotationOfAZeroCostMinimum)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> uni(-1, 1);
    for (int trial = 0; trial < 5; ++trial) {
        const Eigen::Vector3d truth(uni(rng), uni(rng), uni(rng));
        const auto r = rVector(truth).normalized();
        // D = B^T B with r in the null space: J >= 0 and J(truth) = 0.
        Eigen::Matrix<double, 9, 9> B;
        for (int i = 0; i < 81; ++i)
            B.data()[i] = uni(rng);
        B = B * (Eigen::Matrix<double, 9, 9>::Identity() - r * r.transpose());
        const Eigen::Matrix<double, 9, 9> D = B.transpose() * B;

        const double u[4] = {0.0, 0.1, 0.2, 0.3};
        Eigen::Vector3d roots[27];
        const int n = VeskCore::Math::dlsRealRoots(D.data(), u, roots);
        double best = 1e9;
        for (int i = 0; i < n; ++i)
            best = std::min(best, (roots[i] - truth).norm());
        EXPECT_LT(best, 1e-6) << "trial " << trial << " roots " << n;
    }
}

namespace {

// The roots as the full complex eigen-decomposition of the multiplication
// matrix gives them: every eigenvector, in its order, kept when the
// imaginary parts of its ratios are below 1e-6.
int rootsByFullDecomposition(const Eigen::Matrix<double, 9, 9>& D, const double* u, Eigen::Vector3d* roots)
{
    double f[3][20];
    VeskCore::Math::dlsJacobianCoefficients(D.data(), f[0], f[1], f[2]);
    Eigen::MatrixXd M(120, 120);
    VeskCore::Math::dlsMacaulayMatrix(M.data(), f[0], f[1], f[2], u);
    const Eigen::MatrixXd solved = M.block(27, 27, 93, 93).partialPivLu().solve(M.block(27, 0, 93, 27));
    const Eigen::MatrixXd S = M.block(0, 0, 27, 27) - M.block(0, 27, 27, 93) * solved;
    const Eigen::EigenSolver<Eigen::MatrixXd> eig(S, true);
    const Eigen::MatrixXcd V = eig.eigenvectors();
    int count = 0;
    for (int k = 0; k < 27; ++k) {
        const auto v = V.col(k);
        const std::complex<double> s1 = v(9) / v(0), s2 = v(3) / v(0), s3 = v(1) / v(0);
        if (std::abs(s1.imag()) < 1e-6 && std::abs(s2.imag()) < 1e-6 && std::abs(s3.imag()) < 1e-6)
            roots[count++] = Eigen::Vector3d(s1.real(), s2.real(), s3.real());
    }
    return count;
}

} // namespace

// The solver takes the eigenvectors of the real eigenvalues only (complex
// pairs give no real root): the same roots in the same order as the full
// decomposition, for cost matrices with an exact, a nearly exact and no
// zero-cost rotation.
TEST(DlsSolver, RootsAreThoseOfTheFullDecomposition)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> uni(-1, 1);
    const double u[4] = {0.0, 0.1, 0.2, 0.3};
    for (int trial = 0; trial < 12; ++trial) {
        Eigen::Matrix<double, 9, 9> B;
        for (int i = 0; i < 81; ++i)
            B.data()[i] = uni(rng);
        if (trial % 3 != 2) {
            const auto r = rVector(Eigen::Vector3d(uni(rng), uni(rng), uni(rng))).normalized();
            B = B * (Eigen::Matrix<double, 9, 9>::Identity() - r * r.transpose());
            if (trial % 3 == 1)
                for (int i = 0; i < 81; ++i)
                    B.data()[i] += 1e-3 * uni(rng);
        }
        const Eigen::Matrix<double, 9, 9> D = B.transpose() * B;
        Eigen::Vector3d ours[27], reference[27];
        const int n = VeskCore::Math::dlsRealRoots(D.data(), u, ours);
        const int expected = rootsByFullDecomposition(D, u, reference);
        ASSERT_EQ(n, expected) << "trial " << trial;
        for (int k = 0; k < n; ++k)
            EXPECT_LT((ours[k] - reference[k]).norm(), 1e-7 * (1.0 + reference[k].norm()))
                << "trial " << trial << " root " << k;
    }
}

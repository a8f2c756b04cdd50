// The refinements of F, H and the pose minimise their costs on fixed-size
// normal equations with exact Jacobians. Here each is held against the
// generic minimiser with forward differences (cminpack's lmdif) on the
// same residuals from the same start, as the refinements ran before: the
// cost reached is the same (or lower), on scenes of several sizes and noise
// levels. The two stop where the relative decrease falls below 1.5e-8; in a
// flat valley that can leave them 1e-7 apart, so 1e-6 is the bound.
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/Math/Fundamental.h"
#include "VeskCore/Math/Homography2D.h"
#include "VeskCore/Math/LevenbergMarquardt.h"
#include "VeskCore/Math/Pnp.h"
#include "VeskCore/Math/PoseParameters.h"
#include "VeskCore/Math/internal/SampsonProblem.h"

#include "EstimationScenes.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>

using VeskCore::LevenbergMarquardt;

namespace {

// The cost of the old refinement must be matched: at most a hair above it.
// Below it is allowed: where the minimum lies at the end of a long flat
// valley (an epipole far away seen by few points) the finite-difference run
// stops at its evaluation limit before ours does.
void expectSameMinimum(double ours, double reference, const char* what, int trial)
{
    EXPECT_LE(ours, reference * (1.0 + 1e-6) + 1e-18)
        << what << " " << trial << ": " << std::setprecision(15) << ours << " against " << reference;
}

double sumOf(const Eigen::VectorXd& e) { return e.sum(); }

// Fundamental: the parameters and residuals of the fundamental matrix's refinement.
Eigen::MatrixXd referenceFundamental(const Eigen::MatrixXd& data)
{
    VeskCore::Fundamental start;
    start.compute(data);
    Eigen::MatrixXd F = start.getMatrix();
    Eigen::JacobiSVD<Eigen::Matrix3d> svd(Eigen::Matrix3d(F), Eigen::ComputeFullU | Eigen::ComputeFullV);
    Eigen::Vector3d sigma = svd.singularValues();
    sigma(2) = 0.0;
    Eigen::Matrix3d G = svd.matrixU() * sigma.asDiagonal() * svd.matrixV().transpose();
    G /= std::sqrt(G(0, 0) * G(0, 0) + G(0, 1) * G(0, 1) + G(1, 0) * G(1, 0) + G(1, 1) * G(1, 1));
    Eigen::Matrix<double, 3, 2> B;
    B.col(0) = G.row(0).transpose();
    B.col(1) = G.row(1).transpose();
    const Eigen::Vector2d ab = B.colPivHouseholderQr().solve(Eigen::Vector3d(G.row(2).transpose()));
    double x[8] = {G(0, 0), G(0, 1), G(0, 2), G(1, 0), G(1, 1), G(1, 2), ab(0), ab(1)};
    VeskCore::Fundamental::RefineCost cost{&F, data};
    LevenbergMarquardt lm;
    lm.minimize(&VeskCore::Fundamental::refineResiduals, &cost, static_cast<int>(data.cols()), 8, x,
                LevenbergMarquardt::defaultTolerance());
    Eigen::Matrix3d M;
    M << x[0], x[1], x[2], x[3], x[4], x[5], x[6] * x[0] + x[7] * x[3], x[6] * x[1] + x[7] * x[4],
        x[6] * x[2] + x[7] * x[5];
    return M / M.norm();
}

double sampsonSum(const Eigen::MatrixXd& F, const Eigen::MatrixXd& data)
{
    double sum = 0.0;
    for (Eigen::Index i = 0; i < data.cols(); ++i) {
        const Eigen::Vector3d p(data(0, i), data(1, i), 1.0), q(data(2, i), data(3, i), 1.0);
        const Eigen::Vector3d Fp = F * p, Ftq = F.transpose() * q;
        const double r = q.dot(Fp);
        sum += r * r / (Fp(0) * Fp(0) + Fp(1) * Fp(1) + Ftq(0) * Ftq(0) + Ftq(1) * Ftq(1));
    }
    return sum;
}

// Homography: the normalised matrix X, H = T2^-1 X T1, residuals the square
// roots of the first-order geometric errors.
struct HomographyReference {
    const Eigen::MatrixXd* data;
    Eigen::Matrix3d T1, T2inv;
    static int residuals(void* user, int m, int, const double* x, double* fvec, double*, int)
    {
        const HomographyReference* r = static_cast<const HomographyReference*>(user);
        const Eigen::Matrix3d H = r->T2inv * Eigen::Map<const Eigen::Matrix3d>(x) * r->T1;
        Eigen::VectorXd e;
        VeskCore::Homography2D::computeErrors(H, *r->data, e);
        for (int i = 0; i < m; ++i)
            fvec[i] = std::sqrt(e(i));
        return 0;
    }
};

Eigen::MatrixXd referenceHomography(const Eigen::MatrixXd& data)
{
    VeskCore::Homography2D start;
    Eigen::MatrixXd T1, T2;
    start.compute(data, T1, T2);
    HomographyReference r{&data, T1, Eigen::Matrix3d(T2).inverse()};
    const Eigen::Matrix3d X0 = Eigen::Matrix3d(T2) * Eigen::Matrix3d(start.getMatrix()) * r.T1.inverse();
    double x[9];
    Eigen::Map<Eigen::Matrix3d>{x} = X0;
    LevenbergMarquardt lm;
    lm.minimize(&HomographyReference::residuals, &r, static_cast<int>(data.cols()), 9, x,
                LevenbergMarquardt::defaultTolerance());
    return r.T2inv * Eigen::Map<const Eigen::Matrix3d>(x) * r.T1;
}

// Pose: rotation vector and translation, residuals the pixel distances.
struct PoseReference {
    Eigen::MatrixXd K;
    const Eigen::MatrixXd* data;
    Eigen::MatrixXd pose(const double* x) const
    {
        Eigen::MatrixXd Rt(3, 4);
        Rt << VeskCore::Math::rotationFromVector(Eigen::Vector3d(x[0], x[1], x[2])), Eigen::Vector3d(x[3], x[4], x[5]);
        return K * Rt;
    }
    static int residuals(void* user, int m, int, const double* x, double* fvec, double*, int)
    {
        const PoseReference* r = static_cast<const PoseReference*>(user);
        Eigen::VectorXd e;
        VeskCore::Math::squaredPixelErrors(r->pose(x), *r->data, e);
        for (int i = 0; i < m; ++i)
            fvec[i] = std::sqrt(e(i));
        return 0;
    }
};

Eigen::MatrixXd referencePose(const Eigen::MatrixXd& K, const Eigen::MatrixXd& P, const Eigen::MatrixXd& data)
{
    Eigen::MatrixXd k, R;
    Eigen::VectorXd t;
    VeskCore::CvUtils::decomposeProjectionMatrix(P, k, R, t);
    const Eigen::Vector3d w = VeskCore::Math::rotationVector(R);
    double x[6] = {w(0), w(1), w(2), t(0), t(1), t(2)};
    PoseReference r{K, &data};
    LevenbergMarquardt lm;
    lm.minimize(&PoseReference::residuals, &r, static_cast<int>(data.cols()), 6, x,
                LevenbergMarquardt::defaultTolerance());
    return r.pose(x);
}

} // namespace

TEST(Refinement, FundamentalReachesTheGenericMinimisersCost)
{
    VeskTest::SyntheticRandom draw(71);
    int trial = 0;
    for (int n : {12, 50, 200, 600})
        for (double noise : {0.1, 0.5, 2.0}) {
            const auto scene = EstimationTest::makeTwoViewScene(draw, n, noise);
            VeskCore::Fundamental f;
            f.refine(scene.data);
            EXPECT_NEAR(f.getMatrix().norm(), 1.0, 1e-12);
            EXPECT_NEAR(f.getMatrix().determinant(), 0.0, 1e-12);
            expectSameMinimum(sampsonSum(f.getMatrix(), scene.data),
                              sampsonSum(referenceFundamental(scene.data), scene.data), "F", trial++);
        }
}

TEST(Refinement, HomographyReachesTheGenericMinimisersCost)
{
    VeskTest::SyntheticRandom draw(72);
    int trial = 0;
    Eigen::Matrix3d H;
    H << 1.1, 0.05, 12.0, -0.03, 0.95, -7.0, 1e-4, -2e-4, 1.0;
    for (int n : {9, 40, 200, 600})
        for (double noise : {0.1, 0.5, 2.0}) {
            Eigen::MatrixXd data(4, n);
            for (int i = 0; i < n; ++i) {
                const Eigen::Vector3d p(draw.uniform(0, 640), draw.uniform(0, 480), 1.0);
                const Eigen::Vector3d q = H * p;
                data.col(i) << p(0), p(1), q(0) / q(2) + draw.gaussian(noise), q(1) / q(2) + draw.gaussian(noise);
            }
            VeskCore::Homography2D h;
            h.refine(data);
            Eigen::VectorXd ours, reference;
            h.computeErrors(data, ours);
            VeskCore::Homography2D::computeErrors(referenceHomography(data), data, reference);
            expectSameMinimum(sumOf(ours), sumOf(reference), "H", trial++);
        }
}

TEST(Refinement, PoseReachesTheGenericMinimisersCost)
{
    VeskTest::SyntheticRandom draw(73);
    int trial = 0;
    for (int n : {6, 30, 200, 600})
        for (double noise : {0.1, 0.5, 2.0}) {
            const auto s = EstimationTest::makePoseScene(draw, n, noise);
            VeskCore::Pnp pnp(s.K);
            pnp.compute(s.data);
            const Eigen::MatrixXd start = pnp.getProjectionMatrix();
            pnp.refine(s.data);
            Eigen::VectorXd ours, reference;
            pnp.computeErrors(s.data, ours);
            VeskCore::Math::squaredPixelErrors(referencePose(s.K, start, s.data), s.data, reference);
            expectSameMinimum(sumOf(ours), sumOf(reference), "pose", trial++);
        }
}

// The fundamental matrix's residuals and their analytic Jacobian against
// central differences, at states where every term counts (row 2 of M mixes
// rows 0 and 1, both frame scales differ from 1), and the normal equations
// that linearize() builds from them.
TEST(Refinement, SampsonJacobianMatchesCentralDifferences)
{
    VeskTest::SyntheticRandom draw(74);
    using Problem = VeskCore::Math::SampsonProblem;
    for (int trial = 0; trial < 5; ++trial) {
        const int n = 7 + 13 * trial; // odd and even counts
        Problem problem;
        problem.p.resize(n, 3);
        problem.q.resize(n, 3);
        for (int i = 0; i < n; ++i) {
            problem.p.row(i) << draw.uniform(-1.5, 1.5), draw.uniform(-1.5, 1.5), 1.0;
            problem.q.row(i) << draw.uniform(-1.5, 1.5), draw.uniform(-1.5, 1.5), 1.0;
        }
        problem.sa = draw.uniform(0.002, 0.02);
        problem.sb = draw.uniform(0.002, 0.02);
        Problem::State x;
        for (int k = 0; k < 8; ++k)
            x[k] = draw.uniform(-1.0, 1.0);

        Eigen::ArrayXd r;
        Eigen::Matrix<double, Eigen::Dynamic, 8> J;
        problem.residuals(x, r, J);
        ASSERT_EQ(r.size(), n);
        ASSERT_EQ(J.rows(), n);
        const Eigen::Matrix<double, Eigen::Dynamic, 8> analytic = J;
        const Eigen::ArrayXd r0 = r;
        for (int k = 0; k < 8; ++k) {
            const double h = 1e-6;
            Problem::State up = x, down = x;
            up[k] += h;
            down[k] -= h;
            Eigen::ArrayXd rUp, rDown;
            problem.residuals(up, rUp, J);
            problem.residuals(down, rDown, J);
            const Eigen::VectorXd numeric = ((rUp - rDown) / (2.0 * h)).matrix();
            const double scale = std::max(1.0, analytic.col(k).cwiseAbs().maxCoeff());
            EXPECT_LE((numeric - analytic.col(k)).cwiseAbs().maxCoeff(), 1e-6 * scale)
                << "trial " << trial << ", parameter " << k;
        }

        // linearize: the cost, J^T J and J^T r of the same residuals.
        Problem::Matrix A;
        Problem::Vector g;
        const double cost = problem.linearize(x, A, g);
        EXPECT_NEAR(cost, r0.matrix().squaredNorm(), 1e-12 * cost);
        const Problem::Matrix AExpected = analytic.transpose() * analytic;
        const Problem::Vector gExpected = analytic.transpose() * r0.matrix();
        EXPECT_LE((A - AExpected).cwiseAbs().maxCoeff(), 1e-12 * AExpected.cwiseAbs().maxCoeff());
        EXPECT_LE((g - gExpected).cwiseAbs().maxCoeff(), 1e-12 * gExpected.cwiseAbs().maxCoeff() + 1e-300);
    }
}

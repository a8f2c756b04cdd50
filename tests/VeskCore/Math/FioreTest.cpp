#include "VeskCore/Math/Fiore.h"

#include "VeskCore/Math/Absolute.h"
#include "VeskCore/Math/CvUtils.h"

#include "support/LogCapture.h"
#include "EstimationScenes.h"

#include <gtest/gtest.h>

using VeskCore::Fiore;

namespace {

// Fiore's method as written: the depths are the right singular vector of the
// smallest singular value of E = kron(N0^T, I3) D, N0 the null space of the
// homogeneous points and D the rays on a block diagonal.
Eigen::MatrixXd textbookPose(const Eigen::Matrix3d& K, const Eigen::MatrixXd& data)
{
    const Eigen::Index n = data.cols();
    Eigen::MatrixXd m(3, n), Xh(4, n);
    m << (K.inverse() * data.bottomRows(2).colwise().homogeneous()).topRows(2), Eigen::RowVectorXd::Ones(n);
    Xh << data.topRows(3), Eigen::RowVectorXd::Ones(n);
    const Eigen::Index r = Eigen::FullPivLU<Eigen::MatrixXd>(Xh).rank();
    const Eigen::MatrixXd N0 =
        Eigen::JacobiSVD<Eigen::MatrixXd>(Xh, Eigen::ComputeFullV).matrixV().rightCols(n - r);
    Eigen::MatrixXd kron, D = Eigen::MatrixXd::Zero(3 * n, n);
    Fiore::kroneckerProduct(N0.transpose(), Eigen::MatrixXd::Identity(3, 3), kron);
    for (Eigen::Index i = 0; i < n; ++i)
        D.block<3, 1>(3 * i, i) = m.col(i);
    Eigen::VectorXd zeta = Eigen::JacobiSVD<Eigen::MatrixXd>(kron * D, Eigen::ComputeFullV).matrixV().col(n - 1);
    if ((zeta.array() >= 0.0).count() < n / 2.0)
        zeta = -zeta;
    Eigen::MatrixXd pairs(6, n);
    pairs << m * zeta.asDiagonal(), data.topRows(3);
    VeskCore::Absolute absolute(true, pairs);
    return K * (absolute.getScale() * absolute.getMatrix().topRows(3));
}

} // namespace

TEST(Fiore, ExactCorrespondencesGiveThePose)
{
    VeskTest::SyntheticRandom draw(61);
    for (int n : {6, 50}) {
        const auto s = EstimationTest::makePoseScene(draw, n, 0.0);
        Fiore f(s.K);
        EXPECT_TRUE(f.getProjectionMatrix().isIdentity(0.0));
        f.compute(s.data);
        EXPECT_LT((f.getProjectionMatrix() - s.P).norm(), 1e-6 * s.P.norm()) << n;
        Fiore g(s.K);
        g.computeRowSpace(s.data);
        EXPECT_LT((g.getProjectionMatrix() - s.P).norm(), 1e-6 * s.P.norm()) << n;
        Eigen::VectorXd e;
        f.computeErrors(s.data, e);
        EXPECT_LT(e.maxCoeff(), 1e-10);
    }
    // Coplanar points: the null space has n - 3 columns.
    auto s = EstimationTest::makePoseScene(draw, 20, 0.0);
    for (int i = 0; i < 20; ++i) {
        const Eigen::Vector3d X(draw.uniform(-2, 2), draw.uniform(-2, 2), 0.0);
        s.data.col(i) << X, EstimationTest::project(s.P, X);
    }
    // Keep the plane in front of the camera.
    Eigen::MatrixXd Rt(3, 4);
    Rt << Eigen::Matrix3d::Identity(), Eigen::Vector3d(0.1, -0.2, 6.0);
    s.P = s.K * Rt;
    for (int i = 0; i < 20; ++i)
        s.data.block<2, 1>(3, i) = EstimationTest::project(s.P, s.data.block<3, 1>(0, i));
    Fiore planar(s.K);
    planar.compute(s.data);
    EXPECT_LT((planar.getProjectionMatrix() - s.P).norm(), 1e-6 * s.P.norm());
}

TEST(Fiore, RecoversThePoseAtHalfAPixel)
{
    VeskTest::SyntheticRandom draw(62);
    const auto s = EstimationTest::makePoseScene(draw, 200, 0.5);
    Fiore f(s.K);
    f.compute(s.data);
    f.refine(s.data);
    Eigen::MatrixXd K, R;
    Eigen::VectorXd t;
    VeskCore::CvUtils::decomposeProjectionMatrix(f.getProjectionMatrix(), K, R, t);
    EXPECT_LT(VeskTest::rotationErrorDegrees(R, s.R), 0.1);
    const Eigen::Vector3d c = -R.transpose() * Eigen::Vector3d(t), c0 = -s.R.transpose() * s.t;
    EXPECT_LT((c - c0).norm() / 6.0, 1e-3);
}

// Beyond a few points the depths are found without forming E; the camera
// stays the one E gives, with noise and for coplanar points too.
TEST(Fiore, ManyPointsGiveTheCameraOfTheTextbookForm)
{
    struct Case {
        int n;
        double noise;
        bool planar;
    };
    VeskTest::SyntheticRandom draw(65);
    for (const Case c : {Case{11, 1.0, false}, Case{40, 0.5, false}, Case{150, 3.0, false}, Case{60, 0.5, true}}) {
        auto s = EstimationTest::makePoseScene(draw, c.n, c.noise);
        if (c.planar) {
            // The plane z = 0, six units in front of the camera.
            s.P << s.K, s.K * Eigen::Vector3d(0.1, -0.2, 6.0);
            for (int i = 0; i < c.n; ++i) {
                const Eigen::Vector3d X(draw.uniform(-2, 2), draw.uniform(-2, 2), 0.0);
                s.data.col(i) << X, EstimationTest::project(s.P, X) + draw.gaussian2(c.noise);
            }
        }
        const Eigen::MatrixXd expected = textbookPose(s.K, s.data);
        Fiore f(s.K);
        f.compute(s.data);
        EXPECT_LT((f.getProjectionMatrix() - expected).norm(), 1e-9 * expected.norm()) << c.n;
    }
}

TEST(Fiore, LargeSetsUseTheBestThreeHundred)
{
    VeskTest::SyntheticRandom draw(63);
    auto s = EstimationTest::makePoseScene(draw, 400, 0.0);
    // The last hundred are gross outliers.
    for (int i = 300; i < 400; ++i)
        s.data.block<2, 1>(3, i) += Eigen::Vector2d(draw.uniform(50, 200), draw.uniform(-200, -50));

    // The estimating constructor has no model to rank by: the first 300.
    Fiore direct(s.K, s.data);
    EXPECT_LT((direct.getProjectionMatrix() - s.P).norm(), 1e-6 * s.P.norm());

    // With a model, the 300 smallest errors under it, wherever they are.
    Eigen::MatrixXd shuffled(5, 400);
    for (int i = 0; i < 400; ++i)
        shuffled.col(i) = s.data.col((i * 7) % 400);
    Fiore ranked(s.K);
    Eigen::MatrixXd near = s.P;
    near(0, 3) += 2.0; // off by a few pixels
    ranked.setModel(near);
    ranked.compute(shuffled);
    EXPECT_LT((ranked.getProjectionMatrix() - s.P).norm(), 1e-6 * s.P.norm());

    // All 400, outliers included, give a different pose.
    Fiore all(s.K);
    all.compute(shuffled, 400);
    EXPECT_GT((all.getProjectionMatrix() - s.P).norm(), 1e-3 * s.P.norm());
}

TEST(Fiore, HelpersAndRefusals)
{
    Eigen::MatrixXd A(2, 2), B(2, 1), out;
    A << 1, 2, 3, 4;
    B << 1, -1;
    Fiore::kroneckerProduct(A, B, out);
    Eigen::MatrixXd expected(4, 2);
    expected << 1, 2, -1, -2, 3, 4, -3, -4;
    EXPECT_EQ(out, expected);

    const Eigen::Matrix3d K = EstimationTest::cameraK();
    Eigen::MatrixXd U(2, 1), n;
    U << 320 + 80, 240 - 160;
    Fiore::normalizeImagePoints(K.inverse(), U, n);
    EXPECT_NEAR(n(0, 0), 0.1, 1e-12);
    EXPECT_NEAR(n(1, 0), -0.2, 1e-12);

    VeskTest::SyntheticRandom draw(64);
    const auto s = EstimationTest::makePoseScene(draw, 8, 0.0);
    Fiore f(s.K);
    VeskTest::LogCapture log;
    f.refine(s.data.leftCols(5));
    EXPECT_TRUE(log.contains("Invalid input."));
    EXPECT_TRUE(f.getProjectionMatrix().isIdentity(0.0));
    EXPECT_EQ(Fiore::getSampleSize(), 6);
    EXPECT_EQ(Fiore::getMinRefineSize(), 6);
    EXPECT_FALSE(f.isDegenerate(s.data));
    // A zero rotation vector gives the identity rotation.
    Eigen::MatrixXd P0(3, 4);
    P0 << Eigen::Matrix3d::Identity(), Eigen::Vector3d(0, 0, 5);
    Fiore id(Eigen::Matrix3d::Identity());
    Eigen::MatrixXd data(5, 6);
    for (int i = 0; i < 6; ++i) {
        const Eigen::Vector3d X(i % 3 - 1.0, i / 3 - 0.5, 0.2 * i);
        data.col(i) << X, EstimationTest::project(P0, X);
    }
    id.setProjectionMatrix(P0);
    id.refine(data);
    EXPECT_LT((id.getProjectionMatrix() - P0).norm(), 1e-9);
}

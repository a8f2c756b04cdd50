/*
 * Checks an estimator that fits a transform, a rotation times one scale in its 3 x 3 block,
 * between points and their observations in several cameras. Each test draws a synthetic scene,
 * builds a model from it and runs compute on a row of point indices, in some cases followed by
 * refine. The result is compared with the scene's true transform, judged by per-point errors or,
 * across threads, matched against a serial run.
 */
#include "VeskCore/Math/gDLSPPM.h"

#include "support/LogCapture.h"
#include "EstimationScenes.h"

#include <gtest/gtest.h>

#include <thread>

using VeskCore::gDLSPPM;

namespace {

void similarityError(const Eigen::MatrixXd& T, const EstimationTest::RigScene& s, double& degrees, double& scale)
{
    const Eigen::Matrix3d block = T.topLeftCorner(3, 3);
    // The block is a rotation times one scale, so its columns share the length sigma, and dividing
    // by it leaves the rotation for the angle. With a true scale of 2, a sigma of 2.002 gives a
    // scale error of 0.001.
    const double sigma = block.colwise().norm().mean();
    degrees = VeskTest::rotationErrorDegrees(block / sigma, s.rotation);
    scale = std::abs(sigma / s.scale - 1.0);
}

} // namespace

TEST(gDLSPPM, NoiselessMinimalSampleGivesTheTransform)
{
    VeskTest::SyntheticRandom draw(31);
    const auto s = EstimationTest::makeRigScene(draw, 50, 0.0);
    gDLSPPM model(s.cameras, 1, s.points, s.observations);
    EXPECT_TRUE(model.getMatrix().isIdentity(0.0));
    for (int n : {4, 7}) {
        gDLSPPM m = model;
        m.compute(EstimationTest::indexRow(n));
        EXPECT_LT((m.getMatrix() - s.T).norm(), 1e-6 * s.T.norm()) << n;
        Eigen::VectorXd e;
        m.computeErrors(EstimationTest::indexRow(50), e);
        EXPECT_LT(e.maxCoeff(), 1e-10);
    }
}

TEST(gDLSPPM, RecoversRotationAndScaleAtHalfAPixel)
{
    VeskTest::SyntheticRandom draw(32);
    const auto s = EstimationTest::makeRigScene(draw, 200, 0.5);
    gDLSPPM model(s.cameras, 1, s.points, s.observations);
    const Eigen::MatrixXd all = EstimationTest::indexRow(200);
    model.compute(all);
    model.refine(all);
    double deg, scale;
    similarityError(model.getMatrix(), s, deg, scale);
    EXPECT_LT(deg, 0.1);
    EXPECT_LT(scale, 1e-3);
    Eigen::VectorXd e;
    model.computeErrors(all, e);
    // Noise of 0.5 px adds 0.25 in x and 0.25 in y to a squared error, so the mean may lie from
    // 0.35 to 0.65.
    EXPECT_NEAR(e.mean(), 2 * 0.25, 0.15) << "mean squared reprojection close to 2 sigma^2";

    // Starting from the exact transform on exact data, refinement keeps it.
    VeskTest::SyntheticRandom clean(33);
    const auto exact = EstimationTest::makeRigScene(clean, 30, 0.0);
    gDLSPPM m(exact.cameras, 1, exact.points, exact.observations);
    m.compute(EstimationTest::indexRow(30));
    m.refine(EstimationTest::indexRow(30));
    EXPECT_LT((m.getMatrix() - exact.T).norm(), 1e-6 * exact.T.norm());
}

TEST(gDLSPPM, ErrorsDegeneracyAndRefusals)
{
    // Identity transform; a point seen by three rig cameras 1, 2 and sqrt(7) px off.
    VeskTest::SyntheticRandom draw(34);
    auto s = EstimationTest::makeRigScene(draw, 3, 0.0);
    s.T.setIdentity();
    std::vector<Eigen::Vector3d> Y;
    for (int i = 0; i < 3; ++i)
        Y.push_back(s.points.col(i));
    for (std::size_t j = 0; j < s.cameras.size(); ++j)
        for (int i = 0; i < 3; ++i)
            s.observations[j].col(i) = EstimationTest::project(s.cameras[j], Y[i]);
    s.observations[1](0, 0) += 1.0;
    s.observations[2](1, 0) += 2.0;
    s.observations[3](0, 0) += std::sqrt(7.0);
    s.observations[0](0, 0) += 100.0; // fixed camera: ignored
    // Point 1 only in camera 2, point 2 in no rig camera.
    s.observations[1](0, 1) = s.observations[3](0, 1) = NAN;
    for (int j = 1; j <= 3; ++j)
        s.observations[j](0, 2) = NAN;

    gDLSPPM model(s.cameras, 1, s.points, s.observations);
    Eigen::MatrixXd data(1, 4);
    data << 0, 1, 2, 99; // 99 is outside the point set
    Eigen::VectorXd e;
    model.computeErrors(data, e);
    ASSERT_EQ(e.size(), 4);
    // The mean of the squared offsets over the three rig cameras: (1 + 4 + 7) / 3 = 4. The 100 px
    // in camera 0 would swamp this if they counted.
    EXPECT_NEAR(e(0), 4.0, 1e-9);
    EXPECT_NEAR(e(1), 0.0, 1e-9);
    // No rig camera observes point 2, so there is nothing to average and the error is NaN, which
    // can't be mistaken for a perfect fit.
    EXPECT_TRUE(std::isnan(e(2)));
    EXPECT_TRUE(std::isnan(e(3)));

    Eigen::MatrixXd one(1, 2), two(1, 2), none(1, 0);
    one << 1, 1;
    two << 0, 1;
    EXPECT_TRUE(model.isDegenerate(one));
    EXPECT_FALSE(model.isDegenerate(two));
    EXPECT_TRUE(model.isDegenerate(none));
    Eigen::MatrixXd fixedOnly(1, 1);
    fixedOnly << 2;
    EXPECT_TRUE(model.isDegenerate(fixedOnly));

    VeskTest::LogCapture log;
    model.compute(EstimationTest::indexRow(3));
    EXPECT_TRUE(log.contains("Invalid input."));
    EXPECT_TRUE(model.getMatrix().isIdentity(0.0));
    // Both refusals log the same text, so without this the next check would pass on compute's
    // report alone.
    log.clear();
    model.refine(EstimationTest::indexRow(6));
    EXPECT_TRUE(log.contains("Invalid input."));
    EXPECT_TRUE(model.getMatrix().isIdentity(0.0));
}

TEST(gDLSPPM, EachEstimatorDrawsFromItsOwnGenerator)
{
    VeskTest::SyntheticRandom draw(35);
    const auto s = EstimationTest::makeRigScene(draw, 120, 1.0);
    const Eigen::MatrixXd sample = EstimationTest::indexRow(7, 10);

    // Serial reference: three estimates in a row from one seed.
    gDLSPPM ref(s.cameras, 1, s.points, s.observations, 1);
    std::vector<Eigen::MatrixXd> expected;
    for (int k = 0; k < 3; ++k) {
        ref.compute(EstimationTest::indexRow(7, 10 * k));
        expected.push_back(ref.getMatrix());
    }
    // Sized before the threads start, so each thread appends only to its own inner vector and
    // needs no lock.
    std::vector<std::vector<Eigen::MatrixXd>> got(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            gDLSPPM m(s.cameras, 1, s.points, s.observations, 1);
            // The calls follow the serial order because a result may depend on earlier draws. A
            // generator shared between models would let the threads change each other's results.
            for (int k = 0; k < 3; ++k) {
                m.compute(EstimationTest::indexRow(7, 10 * k));
                got[t].push_back(m.getMatrix());
            }
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 4; ++t)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(got[t][k], expected[k]) << t << " " << k;
}

#include <gtest/gtest.h>

#include "DozuViD/GlobalPipeline/RobustRotationEstimator.h"
#include "PoseGraph.h"
#include "support/LogCapture.h"
#include "support/SyntheticDataset.h"

using DozuViD::RobustRotationEstimator;

namespace {

RobustRotationEstimator::Options rotationOptions()
{
    RobustRotationEstimator::Options o;
    o.maxL1Iterations = 10;
    o.maxIrlsIterations = 100;
    return o;
}

} // namespace

// Consistent relative rotations: the spanning tree already gives the truth
// (up to view 0 as the identity), the L1 stage stops at once and the
// reweighted stage after one iteration.
TEST(RobustRotationEstimator, ConsistentRotationsAreExact)
{
    GlobalTest::PoseGraphOptions o;
    o.views = 300;
    const GlobalTest::PoseGraph g = GlobalTest::makePoseGraph(o);
    DozuViD::Rotations R(g.rotations.size(), Eigen::Matrix3d::Zero());
    VeskTest::LogCapture log;
    RobustRotationEstimator estimator(rotationOptions());
    ASSERT_TRUE(estimator.estimate(g.pairs, R));
    const Eigen::Matrix3d G = g.rotations[0].transpose();
    double worst = 0.0;
    for (std::size_t v = 0; v < R.size(); ++v)
        worst = std::max(worst, (R[v] - g.rotations[v] * G).cwiseAbs().maxCoeff());
    EXPECT_LT(worst, 1e-9);
    EXPECT_TRUE(R[0].isIdentity(0.0));
    EXPECT_TRUE(log.contains("Estimating 300 global orientation from " + std::to_string(g.pairs.size()) +
                             " relative orientations \n"))
        << log.text();
    EXPECT_TRUE(log.contains("L1 Converged in 1 iterations.\n"));
    EXPECT_TRUE(log.contains("Done.\n"));
    EXPECT_EQ(estimator.getSummary().treeEdges, 299);
    EXPECT_EQ(estimator.getSummary().irlsIterations, 1);
}

// 300 views, 1 degree of noise on every relative rotation and 30 % of the
// pairs wrong (with fewer inliers than most right ones): the robust stages
// keep the median error well below the noise. A view whose pairs are
// mostly wrong may stay off.
TEST(RobustRotationEstimator, NoisyGraphWithOutlierPairs)
{
    GlobalTest::PoseGraphOptions o;
    o.views = 300;
    o.ringNeighbours = 5;
    o.randomPairs = 2;
    o.rotationNoiseDegrees = 1.0;
    o.rotationOutliers = 0.3;
    o.outlierWeight = 100.0;
    const GlobalTest::PoseGraph g = GlobalTest::makePoseGraph(o);
    DozuViD::Rotations R(g.rotations.size(), Eigen::Matrix3d::Identity());
    RobustRotationEstimator estimator(rotationOptions());
    ASSERT_TRUE(estimator.estimate(g.pairs, R));
    const GlobalTest::RotationErrors e = GlobalTest::rotationErrors(R, g.rotations);
    std::printf("[ rotations ] 300 views, %zu pairs: median error %.3f deg, %d views beyond 5 deg (L1 %d, IRLS %d "
                "iterations)\n",
                g.pairs.size(), e.median, e.beyond5, estimator.getSummary().l1Iterations,
                estimator.getSummary().irlsIterations);
    EXPECT_LT(e.median, 0.5);
    EXPECT_LE(e.beyond5, 3);
}

// Without the L1 and reweighted stages the result is the spanning tree's: a
// triangle whose lightest pair is wrong is chained through the two heavy
// pairs only.
TEST(RobustRotationEstimator, SpanningTreePrefersHeavyPairs)
{
    GlobalTest::PoseGraphOptions o;
    o.views = 3;
    o.ringNeighbours = 1;
    o.randomPairs = 0;
    GlobalTest::PoseGraph g = GlobalTest::makePoseGraph(o);
    ASSERT_EQ(g.pairs.size(), 3u);
    VeskTest::SyntheticRandom draw(9);
    for (std::size_t light = 0; light < 3; ++light) {
        DozuViD::RelativePoses pairs = g.pairs;
        for (std::size_t k = 0; k < 3; ++k)
            pairs[k].weight = k == light ? 10.0f : 200.0f;
        pairs[light].rotation = draw.rotation(3.0);
        DozuViD::Rotations R(3, Eigen::Matrix3d::Identity());
        RobustRotationEstimator::Options none;
        none.maxL1Iterations = 0;
        none.maxIrlsIterations = 0;
        RobustRotationEstimator estimator(none);
        ASSERT_TRUE(estimator.estimate(pairs, R));
        EXPECT_LT(GlobalTest::rotationErrors(R, g.rotations).max, 1e-6) << "light pair " << light;
    }
}

TEST(RobustRotationEstimator, InvalidInputsFailWithTheirMessages)
{
    struct Case {
        const char* name;
        std::size_t rotations;
        const char* warning;
    };
    for (const Case& c : {Case{"no rotations", 0, "Invalid rotations"}, Case{"view beyond the list", 2, "Invalid graph"}}) {
        DozuViD::RelativePoses pairs(2);
        pairs[0].firstView = 0;
        pairs[0].secondView = 1;
        pairs[1].firstView = 1;
        pairs[1].secondView = 2;
        DozuViD::Rotations R(c.rotations, Eigen::Matrix3d::Identity());
        VeskTest::LogCapture log;
        RobustRotationEstimator estimator(rotationOptions());
        EXPECT_FALSE(estimator.estimate(pairs, R)) << c.name;
        EXPECT_TRUE(log.contains(c.warning)) << c.name << ": " << log.text();
        EXPECT_TRUE(log.contains("Unable to compute initial rotation. Aborting.\n")) << c.name;
    }
}

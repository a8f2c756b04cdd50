// Camera centres from relative translation directions, and the filter that
// removes contradicting directions first.
#include <gtest/gtest.h>

#include <algorithm>

#include "DozuViD/GlobalPipeline/RelativeTranslationFilter.h"
#include "DozuViD/GlobalPipeline/TranslationSolverNonLinear.h"
#include "PoseGraph.h"
#include "support/LogCapture.h"
#include "support/SyntheticDataset.h"

using DozuViD::TranslationSolverNonLinear;

namespace {

TranslationSolverNonLinear::Options translationOptions()
{
    TranslationSolverNonLinear::Options o;
    o.maxQpIterations = 200;
    o.maxIrlsIterations = 50;
    return o;
}

DozuViD::RelativePoses keep(const DozuViD::RelativePoses& pairs, const std::set<std::int32_t>& positions)
{
    DozuViD::RelativePoses out;
    for (const std::int32_t k : positions)
        out.push_back(pairs[static_cast<std::size_t>(k)]);
    return out;
}

} // namespace

// Exact directions give the true centres up to a similarity; the smallest
// view of the pairs sits at the origin, every scale is at least 1, and a
// view outside the pairs keeps its entry.
TEST(TranslationSolverNonLinear, ExactDirectionsGiveTheTrueCentres)
{
    GlobalTest::PoseGraphOptions o;
    o.views = 40;
    GlobalTest::PoseGraph g = GlobalTest::makePoseGraph(o);
    // A second pair over views 3 and 4 gets its own scale.
    g.pairs.push_back(g.pairs[3]);
    DozuViD::Positions positions(41, Eigen::Vector3d(5.0, 6.0, 7.0));
    VeskTest::LogCapture log;
    TranslationSolverNonLinear solver(translationOptions(), g.pairs, g.rotations);
    ASSERT_TRUE(solver.solve(positions));
    EXPECT_TRUE(log.contains("Estimating 41 global camera positions from " + std::to_string(g.pairs.size()) +
                             " relative translations.\n"))
        << log.text();
    EXPECT_TRUE(log.contains("Done.\n"));
    EXPECT_EQ(positions[0], Eigen::Vector3d::Zero());
    EXPECT_EQ(positions[40], Eigen::Vector3d(5.0, 6.0, 7.0));
    positions.pop_back();
    const GlobalTest::CentreErrors e = GlobalTest::centreErrors(positions, g.centres);
    EXPECT_LT(e.max, 1e-6);
    const Eigen::VectorXd& x = solver.getSolution();
    EXPECT_NE(solver.scaleColumn(3), solver.scaleColumn(g.pairs.size() - 1));
    for (std::size_t k = 0; k < g.pairs.size(); ++k)
        EXPECT_GT(x(solver.scaleColumn(k)), 1.0 - 1e-4) << "pair " << k;
}

// 20 % of the directions are wrong (random). A unit direction is charged at
// most about 0.5 per axis, so the filter finds them with a tolerance below
// that: at 0.1 it removes most of them and few right ones, and the centres
// of the rest stay within 1 % of the scene. The driver's tolerance of 0.5
// lets them through, and the solver's robust cost alone keeps the median
// error within a few per cent.
TEST(TranslationSolverNonLinear, WrongDirectionsAreFilteredBeforeTheCentres)
{
    GlobalTest::PoseGraphOptions o;
    o.views = 120;
    o.ringNeighbours = 4;
    o.randomPairs = 2;
    o.directionOutliers = 0.2;
    const GlobalTest::PoseGraph g = GlobalTest::makePoseGraph(o);
    struct Case {
        double tolerance;
        double wrongKept;    // most shares
        double rightRemoved;
        double medianError;  // of the scene size
    };
    for (const Case& c : {Case{0.1, 0.5, 0.02, 0.01}, Case{0.5, 1.0, 0.0, 0.04}}) {
        DozuViD::RelativeTranslationFilterOptions filter;
        filter.tolerance = c.tolerance;
        const std::set<std::int32_t> passed = DozuViD::selectConsistentTranslations(filter, g.rotations, g.pairs);
        int wrong = 0, wrongKept = 0, rightRemoved = 0;
        for (std::size_t k = 0; k < g.pairs.size(); ++k) {
            const bool kept = passed.count(static_cast<std::int32_t>(k)) != 0;
            wrong += g.wrongDirection[k];
            wrongKept += g.wrongDirection[k] && kept;
            rightRemoved += !g.wrongDirection[k] && !kept;
        }
        const DozuViD::RelativePoses pairs = keep(g.pairs, passed);
        DozuViD::Positions positions(g.centres.size(), Eigen::Vector3d::Zero());
        TranslationSolverNonLinear solver(translationOptions(), pairs, g.rotations);
        ASSERT_TRUE(solver.solve(positions));
        const GlobalTest::CentreErrors e = GlobalTest::centreErrors(positions, g.centres);
        std::printf("[ translations ] tolerance %.1f, %zu pairs, %d wrong: %d wrong kept, %d right removed; median "
                    "centre error %.3f %% of the scene\n",
                    c.tolerance, g.pairs.size(), wrong, wrongKept, rightRemoved, 100.0 * e.median);
        EXPECT_LE(wrongKept, c.wrongKept * wrong) << c.tolerance;
        EXPECT_LE(rightRemoved, c.rightRemoved * static_cast<double>(g.pairs.size() - wrong)) << c.tolerance;
        EXPECT_LT(e.median, c.medianError) << c.tolerance;
    }
}

TEST(TranslationSolverNonLinear, NoReweightingPlacesEveryViewAtTheOrigin)
{
    GlobalTest::PoseGraphOptions o;
    o.views = 6;
    const GlobalTest::PoseGraph g = GlobalTest::makePoseGraph(o);
    TranslationSolverNonLinear::Options options = translationOptions();
    options.maxIrlsIterations = 0;
    VeskTest::LogCapture log;
    TranslationSolverNonLinear solver(options, g.pairs, g.rotations);
    EXPECT_TRUE(log.contains("Invalid input")) << log.text();
    DozuViD::Positions positions(6, Eigen::Vector3d::Ones());
    ASSERT_TRUE(solver.solve(positions));
    for (const Eigen::Vector3d& c : positions)
        EXPECT_EQ(c, Eigen::Vector3d::Zero());
    EXPECT_TRUE(log.contains("Done.\n"));
    EXPECT_FALSE(log.contains("Converged after"));
}

// Directions that agree with one set of centres, under general rotations,
// are never charged: the world direction of pair (i, j) is R_j^T t_ij.
TEST(RelativeTranslationFilter, ConsistentDirectionsAllPass)
{
    GlobalTest::PoseGraphOptions o;
    o.views = 50;
    const GlobalTest::PoseGraph g = GlobalTest::makePoseGraph(o);
    VeskTest::LogCapture log;
    const std::set<std::int32_t> passed =
        DozuViD::selectConsistentTranslations(DozuViD::RelativeTranslationFilterOptions(), g.rotations, g.pairs);
    EXPECT_EQ(passed.size(), g.pairs.size());
    EXPECT_TRUE(log.contains("Removed 0 relative poses by relative translation filtering.\n")) << log.text();
    EXPECT_EQ(log.lines().size(), 1u);
}

// The axes spread about the mean direction by the standard deviation of
// each component (not its variance): directions of length 100 with a spread
// of 10 give axes within a few degrees of the mean, drawn the same at every
// call.
TEST(RelativeTranslationFilter, AxesSpreadByTheDeviationOfTheDirections)
{
    VeskTest::SyntheticRandom draw(4);
    std::vector<Eigen::Vector3d> directions;
    for (int k = 0; k < 400; ++k)
        directions.push_back(Eigen::Vector3d(100.0, 0.0, 0.0) + draw.gaussian3(10.0));
    const std::vector<Eigen::Vector3d> axes = DozuViD::drawProjectionAxes(directions, 100);
    ASSERT_EQ(axes.size(), 100u);
    std::vector<double> angles;
    for (const Eigen::Vector3d& a : axes) {
        EXPECT_NEAR(a.norm(), 1.0, 1e-12);
        angles.push_back(std::acos(std::min(1.0, a.x())) * 180.0 / 3.141592653589793);
    }
    std::nth_element(angles.begin(), angles.begin() + 50, angles.end());
    EXPECT_GT(angles[50], 2.0);
    EXPECT_LT(angles[50], 15.0);
    EXPECT_EQ(DozuViD::drawProjectionAxes(directions, 100), axes);
}

// The greedy order of a graph without cycles is a topological order; a
// projection of 0 points from the second view to the first.
TEST(RelativeTranslationFilter, FeedbackArcSetOrdersAnAcyclicGraph)
{
    DozuViD::RelativePoses pairs(4);
    const std::uint32_t views[4][2] = {{2, 0}, {0, 1}, {2, 1}, {3, 1}};
    for (int k = 0; k < 4; ++k) {
        pairs[static_cast<std::size_t>(k)].firstView = views[k][0];
        pairs[static_cast<std::size_t>(k)].secondView = views[k][1];
    }
    // Edges 2 -> 0, 0 -> 1, 1 -> 2 reversed (negative), and 1 -> 3 (zero).
    const auto order = DozuViD::orderByFeedbackArcSet(pairs, {1.0, 2.0, 1.5, 0.0});
    ASSERT_EQ(order.size(), 4u);
    EXPECT_LT(order.at(2), order.at(0));
    EXPECT_LT(order.at(0), order.at(1));
    EXPECT_LT(order.at(1), order.at(3));
}

// Noisy directions (2 % per axis) over 40 views: once the reweighting has
// spread the weights to 1e6 the quadratic programs need 150 to 350
// iterations of the QP solver. With the default cap every one of them
// converges (only the first three, capped at 20, 40 and 80 on purpose, stop
// short) and nothing is logged about it; a cap of 200 stops most of them,
// which the solver reports in one line.
TEST(TranslationSolverNonLinear, EveryReweightedStepConvergesWithinTheDefaultCap)
{
    GlobalTest::PoseGraphOptions o;
    o.views = 40;
    GlobalTest::PoseGraph g = GlobalTest::makePoseGraph(o);
    std::srand(3);
    for (DozuViD::RelativePose& p : g.pairs)
        p.translation = (p.translation.normalized() + 0.02 * Eigen::Vector3d::Random()).normalized();
    for (const int cap : {TranslationSolverNonLinear::Options().maxQpIterations, 200}) {
        SCOPED_TRACE(cap);
        TranslationSolverNonLinear::Options options;
        options.maxQpIterations = cap;
        options.maxIrlsIterations = 50;
        DozuViD::Positions positions(40, Eigen::Vector3d::Zero());
        VeskTest::LogCapture log;
        TranslationSolverNonLinear solver(options, g.pairs, g.rotations);
        ASSERT_TRUE(solver.solve(positions));
        const TranslationSolverNonLinear::Summary& s = solver.getSummary();
        EXPECT_EQ(s.qpSolves, 50);
        EXPECT_FALSE(log.contains("QpSolver"));
        const GlobalTest::CentreErrors e = GlobalTest::centreErrors(positions, g.centres);
        EXPECT_LT(e.median, 0.01);
        if (cap == 200) {
            EXPECT_GT(s.qpIterationLimits, 30);
            EXPECT_TRUE(log.contains("quadratic programs stopped at the iteration cap of 200.")) << log.text();
        } else {
            EXPECT_EQ(s.qpIterationLimits, 0);
            EXPECT_FALSE(log.contains("iteration cap")) << log.text();
        }
    }
}

/*
 * Runs the sampling estimator on small rows of numbers with a model that counts its calls, and on
 * synthetic two-view scenes with real geometric models. The number rows make loop limits, group
 * labels and refinement countable by hand, while the scenes check inlier recovery, the threshold
 * derived from probability and noise, and repeatability. In both, data goes in with one column per
 * observation, and the inlier indices, the model and a summary with the reason for stopping come
 * back. The last test covers the image grid whose cell ids can serve as group labels.
 */
#include "VeskCore/Math/ChiSquareTable.h"
#include "VeskCore/Math/Fundamental.h"
#include "VeskCore/Math/Homography2D.h"
#include "VeskCore/Math/MobSacImpl.h"

#include "support/LogCapture.h"
#include "EstimationScenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using VeskCore::MobSac;
using VeskCore::MobSacSummary;

namespace MobSacTest {

// One row of values; a sample of two fits their mean; residual is the
// squared difference. Counts its calls.
struct MeanModel {
    double mean = 0.0;
    int fits = 0;
    int refines = 0;
    // Three columns are the smallest input the tests see accepted with this size; exactly two end
    // in TooFewData.
    static int getSampleSize() { return 2; }
    static int getMinimumRefineSize() { return 3; }
    // Never rejects a sample, so two equal values are a valid pair and the iteration counts below
    // depend on the loop alone.
    bool isDegenerate(const Eigen::MatrixXd&) const { return false; }
    void fit(const Eigen::MatrixXd& d)
    {
        // A mixed pair fits nothing: 1 and 9 give 5, which is 16 away from both in squared
        // distance, far above the 0.5 threshold used below.
        mean = d.row(0).mean();
        ++fits;
    }
    void refine(const Eigen::MatrixXd& d)
    {
        mean = d.row(0).mean();
        ++refines;
    }
    void computeResiduals(const Eigen::MatrixXd& d, Eigen::VectorXd& r) const
    {
        // One entry per column, as a column vector. Being squared, a threshold of 0.5 admits
        // values within about 0.707 of the mean.
        r = (d.row(0).array() - mean).square().matrix().transpose();
    }
};

} // namespace MobSacTest

using MobSacTest::MeanModel;

namespace {

// Outliers of a two-view scene: the second point moved far off its line.
Eigen::MatrixXd withOutliers(Eigen::MatrixXd data, double fraction, VeskTest::SyntheticRandom& draw,
                             std::set<int>& outliers)
{
    for (int i = 0; i < data.cols(); ++i)
        if (draw.uniform(0, 1) < fraction) {
            // The two extra draws happen just for chosen columns, so changing the fraction shifts
            // every later number of the shared generator.
            data(2, i) = draw.uniform(0, 640);
            data(3, i) = draw.uniform(0, 480);
            outliers.insert(i);
        }
    // The data came in by value, so the caller's scene keeps its original points.
    return data;
}

} // namespace

// Explicit instantiation compiles every member of the template for the counting model, including
// those no test calls; it needs the member definitions visible at this point.
template class VeskCore::MobSac<MeanModel>;


TEST(MobSac, FundamentalWithOutliersFindsTheInliersReproducibly)
{
    VeskTest::SyntheticRandom draw(7);
    const auto scene = EstimationTest::makeTwoViewScene(draw, 300, 0.3);
    std::set<int> outliers;
    const Eigen::MatrixXd data = withOutliers(scene.data, 0.4, draw, outliers);

    MobSac<VeskCore::Fundamental> first;
    const auto inliers = first.estimate(data, 0.8, 1.0, 4, 1000, true, true);
    // With sigma 1 the threshold is the chi-square quantile for 4 degrees of freedom at 0.8; it
    // scales with sigma squared, as the next test shows.
    EXPECT_DOUBLE_EQ(first.getThreshold(), 5.988616694004244);
    EXPECT_EQ(first.getSummary().termination, MobSacSummary::Termination::Converged);
    // Stopping below the requested 1000 shows that the limit shrinks once a good model is known.
    EXPECT_LT(first.getSummary().iterations, 1000);
    int truePositives = 0;
    for (int i : inliers)
        truePositives += outliers.count(i) == 0;
    const int trueInliers = static_cast<int>(data.cols() - outliers.size());
    EXPECT_GE(truePositives, 0.97 * trueInliers);
    // A replaced point is drawn over the whole image and can land near its epipolar line by
    // chance, hence the allowance of three.
    EXPECT_LE(static_cast<int>(inliers.size()) - truePositives, 3);
    // A fundamental matrix is defined up to scale, so the sign has to be factored out before
    // comparing.
    EXPECT_LT(EstimationTest::upToSign(first.getModel().getMatrix(), scene.F), 1e-2);
    EXPECT_TRUE(std::is_sorted(inliers.begin(), inliers.end()));

    // A new estimator starts from the same default generator state, so indices and matrix must
    // match exactly, without a tolerance.
    MobSac<VeskCore::Fundamental> second;
    EXPECT_EQ(second.estimate(data, 0.8, 1.0, 4, 1000, true, true), inliers);
    EXPECT_TRUE(second.getModel().getMatrix() == first.getModel().getMatrix());
}

TEST(MobSac, StatisticalThresholdAndItsRangeChecks)
{
    VeskTest::SyntheticRandom draw(8);
    const auto scene = EstimationTest::makeTwoViewScene(draw, 40, 0.0);
    struct Case {
        double pInlier, sigma;
        int dof;
        double threshold; // 0: no estimation
        int warnings;
    };
    // Refusals come in two kinds, told apart by the last column: some log a warning, others
    // (0.995, sigma 0) end without one. The 0.29 row expects entry 28, which is what truncating
    // 0.29 * 100 gives, as that product is 28.999999999999996 in doubles.
    const Case cases[] = {
        {0.8, 1.0, 4, 5.988616694004244, 0},
        {0.8, 2.0, 4, 4 * 5.988616694004244, 0},
        {0.29, 1.0, 4, VeskCore::ChiSquareTable::quantile(4, 28), 0},
        {0.95, 1.0, 1, 3.841458820694126, 0},
        {0.995, 1.0, 4, 0, 0}, // passes the check, refused by the range
        {0.005, 1.0, 4, 0, 1},
        {0.8, 0.0, 4, 0, 0},
        {0.8, -1.0, 4, 0, 1},
        {0.8, 1.0, 11, 0, 1},
    };
    for (const Case& c : cases) {
        VeskTest::LogCapture log;
        MobSac<VeskCore::Fundamental> sac;
        const auto inliers = sac.estimate(scene.data, c.pInlier, c.sigma, c.dof, 200, true, true);
        EXPECT_EQ(log.count("Invalid input."), c.warnings) << c.pInlier << " " << c.sigma;
        if (c.threshold > 0) {
            EXPECT_DOUBLE_EQ(sac.getThreshold(), c.threshold);
            // The scene has no noise, so all 40 correspondences fit under whichever positive
            // threshold the row gives.
            EXPECT_EQ(inliers.size(), 40u);
        } else {
            EXPECT_TRUE(inliers.empty());
            EXPECT_EQ(sac.getSummary().termination, MobSacSummary::Termination::InvalidInput);
            // A refused call leaves the default model, here the identity, untouched.
            EXPECT_TRUE(sac.getModel().getMatrix().isIdentity(0.0));
        }
    }
}

TEST(MobSac, LoopLimitsAndGroups)
{
    Eigen::MatrixXd consistent(1, 3);
    consistent << 1.0, 1.0, 1.0;
    {
        // N = s + 1 consistent: w = 1 gives a limit of one iteration.
        MobSac<MeanModel> sac;
        EXPECT_EQ(sac.run(consistent, 0.5, 100, true, true).size(), 3u);
        EXPECT_EQ(sac.getSummary().iterations, 1);
        EXPECT_EQ(sac.getMaxIterations(), 1);
        // Three inliers just reach the minimum refine size, so the closing refinement runs once.
        EXPECT_EQ(sac.getModel().refines, 1);
    }
    {
        // Every residual at or above the threshold: L iterations, nothing kept.
        Eigen::MatrixXd spread(1, 6);
        spread << 1, 3, 9, 27, 81, 243; // no value is the mean of two others
        MobSac<MeanModel> sac;
        // The closest any pair comes is 1 and 3: their mean 2 leaves a residual of 1, still far
        // above 1e-9.
        EXPECT_TRUE(sac.run(spread, 1e-9, 25, true, true).empty());
        EXPECT_EQ(sac.getSummary().iterations, 25);
        EXPECT_EQ(sac.getMaxIterations(), 25);
        EXPECT_EQ(sac.getModel().refines, 0);
    }
    Eigen::MatrixXd data(1, 6);
    data << 1, 1, 1, 1, 1, 9;
    {
        // Fewer distinct groups than the sample size: the budget runs out.
        const std::vector<std::int32_t> groups(6, 4);
        MobSac<MeanModel> sac;
        // Both columns of a sample must carry different labels, and here all six share label 4.
        EXPECT_TRUE(sac.run(data, 0.5, 50, true, true, &groups).empty());
        EXPECT_EQ(sac.getSummary().termination, MobSacSummary::Termination::SampleBudget);
        // Draws that fail to complete a sample do not count as iterations.
        EXPECT_EQ(sac.getSummary().iterations, 0);
    }
    {
        // Groups of the wrong length are ignored.
        const std::vector<std::int32_t> groups(5, 4);
        MobSac<MeanModel> sac;
        // Had the five equal labels been used, no sample could be drawn. Instead a pair of ones is
        // found and the five ones are returned without the 9.
        EXPECT_EQ(sac.run(data, 0.5, 50, false, false, &groups).size(), 5u);
    }
    for (int limit : {0, -3}) {
        MeanModel start;
        start.mean = 42.0;
        MobSac<MeanModel> sac(start);
        EXPECT_TRUE(sac.run(data, 0.5, limit, true, true).empty());
        EXPECT_EQ(sac.getSummary().termination, MobSacSummary::Termination::NoIterations);
        // The starting model passed to the constructor survives, and zero fits prove that no
        // sample was even tried.
        EXPECT_EQ(sac.getModel().mean, 42.0);
        EXPECT_EQ(sac.getModel().fits, 0);
    }
    {
        MobSac<MeanModel> sac;
        EXPECT_TRUE(sac.run(Eigen::MatrixXd::Ones(1, 2), 0.5, 50, true, true).empty());
        EXPECT_EQ(sac.getSummary().termination, MobSacSummary::Termination::TooFewData);
    }
}

TEST(MobSac, SecondFormRefinesGoodSamplesAndOnceAtTheEnd)
{
    Eigen::MatrixXd data(1, 8);
    data << 1, 1, 1, 1, 1, 1, 9, 9;
    MobSac<MeanModel> sac;
    // The nullptr in fifth place selects this overload, since it does not convert implicitly to
    // the bool the other form takes there.
    const auto inliers = sac.run(data, 0.5, 100, true, nullptr, 5.0);
    EXPECT_EQ(inliers.size(), 6u);
    // At least one refinement comes from a good sample and one more from the end of the run.
    EXPECT_GE(sac.getModel().refines, 2);
    EXPECT_EQ(sac.getModel().mean, 1.0);
}

TEST(MobSac, XorShiftGeneratorAndSharedSequence)
{
    VeskTest::SyntheticRandom draw(9);
    const auto scene = EstimationTest::makeTwoViewScene(draw, 60, 0.2);
    // The estimators receive these by address, so they are declared first and outlive both.
    VeskCore::XorShiftRandom a, b;
    MobSac<VeskCore::Homography2D> one(VeskCore::Homography2D(), &a), two(VeskCore::Homography2D(), &b);
    EXPECT_EQ(one.run(scene.data, 4.0, 50, false, false), two.run(scene.data, 4.0, 50, false, false));
    EXPECT_EQ(a.w, b.w);

    // A second estimator that continues the first one's sequence.
    MobSac<VeskCore::Fundamental> first, second, fresh;
    first.estimate(scene.data, 0.8, 1.0, 4, 30, false, false);
    // Copies the state reached after the first run; the next number then differs from that of an
    // untouched generator.
    second.random() = first.random();
    EXPECT_NE(second.random().next(), fresh.random().next());
}

TEST(MobSacBuckets, CellsOfTheImage)
{
    // Rows 0 and 1 hold x and y. Column 0 lies on the right border, column 4 left of the image.
    Eigen::MatrixXd points(4, 5);
    points << 4000, 0, 199.9, 3999, -1, //
        0, 200, 199.9, 2999, 5,         //
        0, 0, 0, 0, 0,                  //
        0, 0, 0, 0, 0;
    std::vector<std::vector<std::int32_t>> lists;
    const auto ids = VeskCore::buildBuckets(points, {4000, 3000}, 200, &lists);
    ASSERT_EQ(ids.size(), 5u);
    // With cells 200 wide, x = 3999 is in column 19 and y = 2999 in row 14, so the id is 19 + 14 *
    // 21 = 313.
    EXPECT_EQ(std::vector<std::int32_t>(ids.begin(), ids.begin() + 4), (std::vector<std::int32_t>{20, 21, 0, 19 + 14 * 21}));
    // One extra column and row (4000 / 200 + 1 and 3000 / 200 + 1) make room for points exactly on
    // the far border.
    ASSERT_EQ(lists.size(), 21u * 16u);
    EXPECT_EQ(lists[0], (std::vector<std::int32_t>{2})); // the negative column is not listed
    EXPECT_EQ(MobSac<VeskCore::Fundamental>::buildBuckets(points, {4000, 3000}, 200), ids);

    // More buckets than pixels: cells of one pixel, no division by zero.
    EXPECT_EQ(VeskCore::buildBuckets(points, {10, 10}, 0)[2], 199 + 199 * 11);

    VeskTest::LogCapture log;
    // Three size entries, no points and no size: each is refused with an empty result and one log
    // entry.
    EXPECT_TRUE(VeskCore::buildBuckets(points.topRows(2), {4000, 3000, 5}, 200).empty());
    EXPECT_TRUE(VeskCore::buildBuckets(Eigen::MatrixXd(4, 0), {4000, 3000}, 200).empty());
    EXPECT_TRUE(VeskCore::buildBuckets(points, {}, 200).empty());
    EXPECT_EQ(log.count("Input Error building Buckets"), 3);
}

/*
 * Checks the host solver from its parts up to whole solves: single pair costs, optima of tiny
 * grids confirmed by enumeration, denoising with tiles and threads, refused input, and the row
 * passes against a generic version. A solve sets the data cost, the smoothness function and the
 * iterations before optimize, then reads labels or energy. The tests fill images through their raw
 * data, where pixel p = y * w + x has its L values together from p * L on.
 */
#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "UntitledProject/MobMRF.h"
#include "UntitledProject/MobMRFOptimizeGridWorker.h"
#include "UntitledProject/MobMRFOptimizeSmoothWorker.h"
#include "UntitledProject/MobMRFPasses.h"
#include "support/LogCapture.h"

namespace {

// Makes an image of one slice and overwrites every element with the value, so the no-data value -1
// is not what the tests start from.
MobImage<float> image(int w, int h, int ch, float value = 0.0f)
{
    MobImage<float> m(w, h, 1, ch, -1.0f);
    std::fill(m.data(), m.data() + static_cast<std::size_t>(w) * h * ch, value);
    return m;
}

// Energy of every labelling of a tiny grid; the least one.
float bruteForceMinimum(MobMRF& mrf, int w, int h, int L)
{
    // Tries all L^n labellings, 19683 for nine pixels and three labels, so it suits tiny grids
    // only. The data cost and the smoothness function must already be set, and mrf is left with
    // the last labelling tried, label L - 1 everywhere.
    const int n = w * h;
    MobImage<unsigned char> labels(w, h, 1, 1, 255);
    std::vector<int> digits(n, 0);
    float best = std::numeric_limits<float>::max();
    for (;;) {
        for (int i = 0; i < n; ++i)
            labels.data()[i] = static_cast<unsigned char>(digits[i]);
        mrf.setLabels(labels);
        best = std::min(best, mrf.computeEnergy());
        int i = 0;
        // Counts up like an odometer: a digit that reaches L goes back to 0 and carries into the
        // next. With L = 3 the digits 2, 2, 0 become 0, 0, 1. When the last digit wraps as well, i
        // equals n and everything has been tried.
        while (i < n && ++digits[i] == L)
            digits[i++] = 0;
        if (i == n)
            return best;
    }
}

} // namespace

// Calls the pair costs directly with two pixels, then two labels. The expected numbers follow from
// the guide values set just before each group.
TEST(MobMRF, SmoothnessFunctionsOfTheThreeTypes)
{
    // Type 2: guide with one channel per label, the last label unknown.
    MobImage<float> g = image(2, 1, 3);
    const float gp[3] = {0.5f, 0.0f, 1.0f}, gq[3] = {0.8f, -1e-8f, -0.25f};
    std::copy(gp, gp + 3, g.data());
    std::copy(gq, gq + 3, g.data() + 3);
    const float w = 0.1f;
    EXPECT_FLOAT_EQ(MobMRFSmooth::depthHypotheses(0, 1, 0, 0, g, &w), 0.1f);          // min(0.3, w)
    EXPECT_FLOAT_EQ(MobMRFSmooth::depthHypotheses(0, 1, 1, 0, g, &w), 2 * w + 1);     // 0 is missing
    EXPECT_FLOAT_EQ(MobMRFSmooth::depthHypotheses(0, 1, 0, 1, g, &w), 2 * w + 1);     // tiny negative too
    // Swapping the two pixels along with their labels must not change the cost.
    EXPECT_FLOAT_EQ(MobMRFSmooth::depthHypotheses(1, 0, 0, 0, g, &w), 0.1f);
    EXPECT_FLOAT_EQ(MobMRFSmooth::depthHypotheses(0, 1, 2, 2, g, &w), 0.0f);          // both unknown
    EXPECT_FLOAT_EQ(MobMRFSmooth::depthHypotheses(0, 1, 2, 0, g, &w), w);             // one unknown
    // A negative guide value is a value on every device: |va| <= eps decides.
    MobImage<float> n = image(2, 1, 2);
    // With two channels per pixel, elements 0 and 2 are the first channel of each pixel, so the
    // depths differ by 0.02, below the cap of 0.1.
    n.data()[0] = -0.52f;
    n.data()[2] = -0.5f;
    EXPECT_NEAR(MobMRFSmooth::depthHypotheses(0, 1, 0, 0, n, &w), 0.02f, 1e-6f);

    // Type 1: missing guide values.
    const float big = MobMRFSmooth::kMissing;
    MobImage<float> c = image(2, 1, 3);
    const float params[2] = {3.0f, 4.0f};
    // Elements 0 and 3 are the first channels of the two pixels. With both missing, different
    // labels cost params[1] = 4; with only one missing they cost params[0] = 3.
    c.data()[0] = big;
    c.data()[3] = big;
    EXPECT_EQ(MobMRFSmooth::colourContrast(0, 1, 0, 1, c, params), 4.0f);
    c.data()[3] = 1.0f;
    EXPECT_EQ(MobMRFSmooth::colourContrast(0, 1, 0, 1, c, params), 3.0f);
    c = image(2, 1, 3);
    // On equal colours the cost is 1/e for equal labels and e for different ones, so agreement is
    // cheaper.
    EXPECT_FLOAT_EQ(MobMRFSmooth::colourContrast(0, 1, 0, 0, c, params), 1.0f / std::exp(1.0f));
    EXPECT_FLOAT_EQ(MobMRFSmooth::colourContrast(0, 1, 0, 1, c, params), std::exp(1.0f));
    // Type 0.
    c.data()[3] = 3.0f;
    // The colours are now (0, 0, 0) and (3, 4, 0), a distance of 5. Equal labels cost 3 * 5 = 15,
    // different labels the constant 4.
    c.data()[4] = 4.0f;
    EXPECT_FLOAT_EQ(MobMRFSmooth::colourDistance(0, 1, 1, 1, c, params), 15.0f);
    EXPECT_FLOAT_EQ(MobMRFSmooth::colourDistance(0, 1, 1, 0, c, params), 4.0f);
}

TEST(MobMRF, SinglePixelTakesTheCheapestLabelAndZeroIterationsLeaveZero)
{
    MobMRF one(1, 1, 4);
    MobImage<float> cost = image(1, 1, 4);
    // Labels 1 and 3 tie at 0.2, which makes the order of comparison visible. A single pixel has
    // no neighbour, so the energy is its data cost alone.
    const float values[4] = {0.7f, 0.2f, 0.9f, 0.2f};
    std::copy(values, values + 4, cost.data());
    one.setDataCost(cost);
    MobImage<float> guide = image(1, 1, 4, 0.5f);
    const float w = 0.1f;
    one.setSmoothFunction(2, guide, &w, 1);
    one.setIterations(3);
    one.optimize();
    EXPECT_EQ(one.getLabels().data()[0], 1); // lowest index among equal costs
    EXPECT_FLOAT_EQ(one.computeEnergy(), 0.2f);

    MobMRF none(5, 4, 3);
    MobImage<float> c = image(5, 4, 3, 1.0f);
    // Label 2 is the cheapest everywhere, so a result of 0 shows that without iterations no label
    // is chosen from the costs.
    for (int p = 0; p < 20; ++p)
        c.data()[p * 3 + 2] = 0.0f;
    none.setDataCost(c);
    none.setIterations(0);
    none.optimize();
    for (int p = 0; p < 20; ++p)
        EXPECT_EQ(none.getLabels().data()[p], 0);
}

TEST(MobMRF, ReachesTheKnownOptimumOfSmallGrids)
{
    // 3 x 3 grids, 3 labels, a Potts smoothness of 0.35 (type 0 on a flat
    // guide); the expected labels are the optimum, which enumerating every
    // labelling confirms.
    const int w = 3, h = 3, L = 3;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> jitter(0.0f, 0.1f);
    struct Case {
        const char* what;
        std::vector<int> preferred; // the cheapest label of each pixel
        std::vector<float> margin;  // how much cheaper than the others
        std::vector<int> optimum;
    } cases[] = {
        {"an outlier outvoted by its four neighbours", {0, 0, 0, 0, 2, 0, 0, 0, 0},
         {1, 1, 1, 1, 0.5f, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a strong data term wins", {0, 1, 2, 2, 1, 0, 1, 1, 2}, {2, 2, 2, 2, 2, 2, 2, 2, 2},
         {0, 1, 2, 2, 1, 0, 1, 1, 2}},
        {"two regions keep their boundary", {0, 0, 2, 0, 0, 2, 0, 0, 2}, {0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f},
         {0, 0, 2, 0, 0, 2, 0, 0, 2}},
        {"a weak corner joins its region", {1, 1, 1, 1, 1, 1, 1, 1, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 0.3f},
         {1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    // The outlier in the first case would pay 4 * 0.35 = 1.4 to differ from its neighbours but
    // only 0.4 to 0.6 to join them. In the second case a change costs at least 1.9, more than four
    // neighbours can demand.
    for (const Case& c : cases) {
        MobMRF mrf(w, h, L);
        MobImage<float> cost = image(w, h, L);
        // The preferred label costs 0 and the others the pixel's margin. Jitter below 0.1 is added
        // to each cost, so equal margins do not give equal costs.
        for (int p = 0; p < w * h; ++p)
            for (int k = 0; k < L; ++k)
                cost.data()[p * L + k] = (k == c.preferred[p] ? 0.0f : c.margin[p]) + jitter(rng);
        MobImage<float> guide = image(w, h, 3);
        // On a flat guide the colour distance is 0, so equal labels cost nothing and different
        // ones 0.35.
        const float params[2] = {0.0f, 0.35f};
        mrf.setDataCost(cost);
        mrf.setSmoothFunction(0, guide, params, 2);
        // The enumeration overwrites the labels, so it has to run before optimize; otherwise the
        // label check below would read its last labelling.
        const float optimum = bruteForceMinimum(mrf, w, h, L);
        mrf.setIterations(20);
        mrf.optimize();
        EXPECT_NEAR(mrf.computeEnergy(), optimum, 1e-5f) << c.what;
        for (int p = 0; p < w * h; ++p)
            EXPECT_EQ(mrf.getLabels().data()[p], c.optimum[p]) << c.what << ", pixel " << p;
    }

    // Depth hypotheses (type 2): a pixel whose best hypothesis disagrees with
    // every neighbour's depth takes the neighbours' depth through its second
    // hypothesis; one without any depth stays unknown.
    MobMRF mrf(w, h, L);
    MobImage<float> cost = image(w, h, L, 0.5f);
    MobImage<float> guide = image(w, h, L);
    for (int p = 0; p < w * h; ++p) {
        guide.data()[p * L + 0] = 0.4f; // hypothesis 0: depth 0.4 everywhere...
        guide.data()[p * L + 1] = 0.9f;
        cost.data()[p * L + 0] = 0.0f;
    }
    // Keeping hypothesis 0 would cost the centre 4 * min(0.5, 0.3) = 1.2 in smoothness. Its second
    // hypothesis matches the depth of all four neighbours for a data cost of 0.1.
    guide.data()[4 * L + 0] = 0.9f; // ...but the centre's best is 0.9
    guide.data()[4 * L + 1] = 0.4f; // and its second 0.4
    cost.data()[4 * L + 1] = 0.1f;
    const float weight = 0.3f;
    mrf.setDataCost(cost);
    mrf.setSmoothFunction(2, guide, &weight, 1);
    const float optimum = bruteForceMinimum(mrf, w, h, L);
    mrf.setIterations(20);
    mrf.optimize();
    EXPECT_NEAR(mrf.computeEnergy(), optimum, 1e-5f);
    EXPECT_EQ(mrf.getLabels().data()[4], 1);
    EXPECT_EQ(mrf.getLabels().data()[0], 0);
}

TEST(MobMRF, DenoisesAndTilesAndThreadCountsAgree)
{
    // Two regions with labels 1 and 3, data costs with noise: the
    // smoothness restores the regions; 2 x 2 tiles and one tile agree, and
    // the result does not depend on the number of threads.
    const int w = 101, h = 51, L = 4;
    std::mt19937 rng(3);
    std::normal_distribution<float> noise(0.0f, 0.35f);
    MobImage<float> cost = image(w, h, L);
    std::vector<int> truth(w * h);
    int dataOnlyWrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int p = y * w + x;
            // The border between the regions runs diagonally, so it crosses the edges of the 2 x 2
            // tiles instead of lying along them.
            truth[p] = x + y < 70 ? 1 : 3;
            int best = 0;
            for (int k = 0; k < L; ++k) {
                cost.data()[p * L + k] = (k == truth[p] ? 0.0f : 0.5f) + noise(rng);
                // Tracks the label that the data cost alone would choose, to measure how much the
                // smoothness repairs.
                if (cost.data()[p * L + k] < cost.data()[p * L + best])
                    best = k;
            }
            dataOnlyWrong += best != truth[p];
        }
    MobImage<float> guide = image(w, h, 3);
    const float params[2] = {0.0f, 0.4f};

    // Solves the same problem from a new solver each time, so only the tile and thread counts can
    // change the result. The labels are copied into a vector for whole comparison.
    auto solve = [&](int tx, int ty, int threads) {
        omp_set_num_threads(threads);
        MobMRF mrf(w, h, L);
        mrf.setDataCost(cost);
        mrf.setSmoothFunction(0, guide, params, 2);
        mrf.setIterations(10);
        mrf.setGrid(tx, ty);
        mrf.optimize();
        MobImage<unsigned char> l = mrf.getLabels();
        return std::vector<unsigned char>(l.data(), l.data() + w * h);
    };
    // The OpenMP thread count is a setting that outlasts the solver, so it is saved here and
    // restored after the four runs for the sake of later tests.
    const int saved = omp_get_max_threads();
    const std::vector<unsigned char> one = solve(1, 1, 4);
    const std::vector<unsigned char> serial = solve(1, 1, 1);
    const std::vector<unsigned char> tiled = solve(2, 2, 4);
    const std::vector<unsigned char> zero = solve(0, 0, 4);
    omp_set_num_threads(saved);
    EXPECT_EQ(one, serial);
    // A grid of 0 x 0 must give the same labels as a single tile.
    EXPECT_EQ(one, zero);
    int wrong = 0, tileDiff = 0;
    for (int p = 0; p < w * h; ++p) {
        wrong += one[p] != truth[p];
        tileDiff += one[p] != tiled[p];
        // Checks that tiling leaves no pixel with a label outside the range.
        ASSERT_LT(tiled[p], L);
    }
    // Makes sure the problem is hard enough: of 5151 pixels more than 1030 must be wrong without
    // smoothness, while the solver may miss fewer than 51.
    EXPECT_GT(dataOnlyWrong, w * h / 5);
    EXPECT_LT(wrong, w * h / 100) << "data only: " << dataOnlyWrong;
    // Tiles may differ from the single solve, but in fewer than 51 pixels.
    EXPECT_LT(tileDiff, w * h / 100);
}

TEST(MobMRF, RefusesCostsAndFunctionsThatDoNotFit)
{
    // Must exist before the first call, since refusals are reported through the log and not by
    // exceptions. The text accumulates, and the three messages differ, so each search finds its
    // own refusal.
    VeskTest::LogCapture log;
    MobMRF mrf(3, 2, 2);
    // Three channels against the two labels of the solver.
    mrf.setDataCost(image(3, 2, 3));
    EXPECT_NE(log.text().find("dataCost dimensions are not valid."), std::string::npos);
    MobImage<float> guide = image(3, 2, 2);
    const float w = 0.1f;
    mrf.setSmoothFunction(5, guide, &w, 1);
    EXPECT_NE(log.text().find("function type is not valid"), std::string::npos);
    mrf.setSmoothFunction(0, guide, &w, 1); // type 0 reads three channels
    EXPECT_NE(log.text().find("guide dimensions are not valid."), std::string::npos);
    mrf.setIterations(2);
    mrf.optimize(); // reads neither
    // Nothing was accepted, so there is no cost to add up and the energy is 0.
    EXPECT_EQ(mrf.computeEnergy(), 0.0f);
}

TEST(MobMRF, DepthHypothesisPassesGiveTheGenericCostsMessagesAndLabels)
{
    // The depth-hypothesis passes (fixed-length loops and lanes where the
    // label count allows) and the host's row workers against the generic pair
    // costs through the smoothness function: the same messages and labels,
    // bit for bit, for label counts on both sides of the lane width, with
    // missing guide values.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    const int w = 9, h = 6;
    // 8 fills the lanes exactly; 2, 3 and 6 stay below that width, 9 and 12 go past it and leave a
    // rest.
    for (int L : {2, 3, 6, 8, 9, 12}) {
        // The old image has 2 * L channels because each pixel holds two messages of L values.
        MobImage<float> cost = image(w, h, L), guide = image(w, h, L), old = image(w, h, 2 * L);
        for (int p = 0; p < w * h; ++p)
            for (int k = 0; k < L; ++k) {
                cost.data()[p * L + k] = u(rng) * 0.2f;
                const float r = u(rng);
                // About 15 % of the depths are 0 and another 5 % a tiny negative number, which
                // also counts as missing. The rest lie between 0.3 and 0.5, so their differences
                // fall on both sides of the weight 0.1.
                guide.data()[p * L + k] = r < 0.15f ? 0.0f : (r < 0.2f ? -1e-8f : 0.3f + 0.2f * u(rng));
                old.data()[p * 2 * L + k] = u(rng) * 0.3f;
                old.data()[p * 2 * L + L + k] = u(rng) * 0.3f;
            }
        const float weight = 0.1f;
        MobImage<float> fast = image(w, h, 2 * L), generic = image(w, h, 2 * L);
        for (int y = 0; y < h; ++y) {
            // Writes one row of messages at a time, so the loop over y is needed to fill the whole
            // image that is compared afterwards.
            MobMRFPass::sendRowMessages(cost.data(), old.data(), fast.data(), w, h, L, y,
                                        &MobMRFSmooth::depthHypotheses, guide, &weight);
            // Reaches the same smoothness function through a general pair cost, pixel by pixel,
            // which gives the reference values.
            MobMRFPass::AnyPairCost pair{&MobMRFSmooth::depthHypotheses, &guide, &weight};
            for (int x = 0; x < w; ++x)
                MobMRFPass::sendPixelMessages(cost.data(), old.data(), generic.data(), w, h, L, x, y, pair);
        }
        // Compares bytes, not values within a tolerance, so even a different order of float
        // operations that changes the last bit fails.
        EXPECT_EQ(std::memcmp(fast.data(), generic.data(), sizeof(float) * w * h * 2 * L), 0) << L << " labels";
        // The row worker's own path (8-lane minima where the processor has them).
        MobImage<float> worker = image(w, h, 2 * L);
        // One worker handles one row; run is called directly, without a thread pool, so the rows
        // are done in order.
        for (int y = 0; y < h; ++y)
            MobMRFOptimizeGridWorker(cost.data(), old.data(), worker.data(), w, h, L, &MobMRFSmooth::depthHypotheses,
                                     guide, &weight, y)
                .run();
        EXPECT_EQ(std::memcmp(worker.data(), generic.data(), sizeof(float) * w * h * 2 * L), 0) << L << " labels";

        MobImage<unsigned char> pass(w, h, 1, 1, 0), fastLabels(w, h, 1, 1, 0), genericLabels(w, h, 1, 1, 0);
        // Gives the pass a starting label for each pixel that cycles through all L, so every label
        // occurs.
        for (int p = 0; p < w * h; ++p)
            pass.data()[p] = static_cast<unsigned char>(p % L);
        for (int y = 0; y < h; ++y) {
            // Both choices read the same messages and starting labels and write to separate
            // images, so a difference can only come from the choice itself.
            MobMRFPass::chooseRowLabels(cost.data(), fast.data(), pass.data(), fastLabels.data(), w, h, L, y,
                                        &MobMRFSmooth::depthHypotheses, guide, &weight);
            MobMRFPass::chooseRowLabels(cost.data(), fast.data(), pass.data(), genericLabels.data(), w, h, L, y,
                                        MobMRFPass::AnyPairCost{&MobMRFSmooth::depthHypotheses, &guide, &weight},
                                        true);
        }
        EXPECT_EQ(std::memcmp(fastLabels.data(), genericLabels.data(), static_cast<std::size_t>(w) * h), 0)
            << L << " labels";
        // The row worker for labels must match the generic result as well, from the same input.
        MobImage<unsigned char> workerLabels(w, h, 1, 1, 0);
        for (int y = 0; y < h; ++y)
            MobMRFOptimizeSmoothWorker(cost.data(), fast.data(), pass.data(), workerLabels.data(), w, h, L,
                                       &MobMRFSmooth::depthHypotheses, guide, &weight, y)
                .run();
        EXPECT_EQ(std::memcmp(workerLabels.data(), genericLabels.data(), static_cast<std::size_t>(w) * h), 0)
            << L << " labels";
    }
}

// Pair scores of the near-view search on keypoint sets with known overlap.
#include "SceneTestSupport.h"

#include "DozuViD/Camera.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/MultiMatch/DescriptorSignatures.h"
#include "DozuViD/MultiMatch/NearViewSearch.h"
#include "VeskCore/Settings/SettingsXml.h"

#include <atomic>
#include <cmath>
#include <random>

using namespace DozuViD;
using VeskCore::Pointer0;

namespace {

// Builds photographs from synthetic keypoints, runs the near-view search on them and checks the
// matrix of pair scores, in which entry (i, j) belongs to photographs i and j. Descriptors are 128
// non-negative values scaled to unit length, and a fixed seed makes them repeatable, so overlap is
// set by reusing descriptors and unrelated photographs by changing the seed. Symmetry and a
// diagonal of -1 are expected of the fast scores and of the neighbour votes alike.
std::vector<std::vector<float>> descriptors(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> g(0, 1);
    std::vector<std::vector<float>> out(static_cast<std::size_t>(n), std::vector<float>(128));
    for (auto& d : out) {
        float s = 0;
        for (float& v : d) {
            v = std::fabs(g(rng));
            s += v * v;
        }
        for (float& v : d)
            v /= std::sqrt(s);
    }
    return out;
}

// Adds one keypoint per descriptor, in order, at x = 0, 1, 2 and so on with y = 0. The label goes
// to each keypoint of the camera, so one call cannot mix labels.
Pointer0<Camera> cameraWith(const std::vector<std::vector<float>>& ds, unsigned char label = 0)
{
    Pointer0<Camera> c(new Camera);
    float x = 0;
    for (const auto& d : ds)
        c->getFeaturePoints().push_back(new FeaturePointFrame(c, x++, 0, 1, 0, d.data(), 1, true, label));
    return c;
}

} // namespace

TEST(NearViewSearch, FastScoresOfSharedKeypoints)
{
    const auto shared = descriptors(400, 1);
    const auto few = std::vector<std::vector<float>>(shared.begin(), shared.begin() + 50);
    // The last camera holds 60 exact copies of descriptors in camera 0 and differs from it only in
    // label 9 against 0. Its zero score therefore comes from the label, not from the descriptors.
    std::vector<Pointer0<Camera>> cameras = {cameraWith(shared), cameraWith(shared), cameraWith(descriptors(400, 2)),
                                             cameraWith(few), cameraWith({shared[0]}),
                                             cameraWith(std::vector<std::vector<float>>(shared.begin(), shared.begin() + 60), 9)};
    VeskCore::SettingsXml settings;
    VeskTest::LogCapture log;
    NearViewSearch search(nullptr, cameras, &settings, nullptr, nullptr, nullptr);
    const Eigen::MatrixXd s = search.findCandidatePairs();
    EXPECT_TRUE(log.contains("Finding candidate pairs."));
    EXPECT_DOUBLE_EQ(s(0, 1), 1.0); // identical sets of 400
    EXPECT_EQ(s(1, 0), s(0, 1));
    EXPECT_LT(s(0, 2), 0.05);      // unrelated
    // Camera 3 has just 50 keypoints, so 50 / 400 = 0.125 is the upper bound; a lower score is
    // accepted.
    EXPECT_LE(s(0, 3), 50 / 400.0);
    EXPECT_EQ(s(0, 4), 0.0);       // one keypoint
    EXPECT_EQ(s(0, 5), 0.0);       // labels differ
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(s(i, i), -1.0);

    // The flag is set before the search starts. The result must still be a usable matrix, with 0
    // for a pair that would otherwise score 1 and -1 on the diagonal.
    std::atomic<bool> abort{true};
    NearViewSearch stopped(nullptr, cameras, &settings, &abort, nullptr, nullptr);
    const Eigen::MatrixXd z = stopped.findCandidatePairs();
    EXPECT_EQ(z(0, 1), 0.0);
    EXPECT_EQ(z(2, 2), -1.0);
}

TEST(NearViewSearch, NeighbourVotesRankOverlappingPairs)
{
    const auto shared = descriptors(120, 3);
    std::vector<Pointer0<Camera>> cameras = {cameraWith(shared), cameraWith(shared), cameraWith(descriptors(120, 4))};
    VeskCore::SettingsXml settings;
    settings.setValue("Miravel", "ANNNumberOfNeighbors", 2);
    NearViewSearch search(nullptr, cameras, &settings, nullptr, nullptr, nullptr);
    // Both methods run on the same search object, the tree first. Their scores are not compared
    // with each other; each must on its own rank the overlapping pair more than twice as high as
    // the unrelated one.
    for (const Eigen::MatrixXd& s : {search.scoreByKdTree(), search.scoreByBruteForce()}) {
        EXPECT_GT(s(0, 1), 2 * s(0, 2));
        EXPECT_EQ(s(0, 1), s(1, 0));
        EXPECT_EQ(s(1, 1), -1.0);
    }
}

// Photograph a holds two close variants of each keypoint of b: b's keypoints
// fail the ratio test, a's pass it, and the mutual matches count. The pair
// scores the same whichever photograph comes first, with and without the
// signature preselection.
TEST(NearViewSearch, FastScoreDoesNotDependOnWhichPhotographComesFirst)
{
    const auto base = descriptors(100, 5);
    const auto noise = descriptors(200, 6);
    // Returns base keypoint i shifted by w times noise vector k and scaled back to unit length.
    // Giving each variant its own k, i or 100 + i, is why 200 noise vectors are needed for 100
    // keypoints.
    const auto blend = [&](std::size_t i, std::size_t k, float w) {
        std::vector<float> d(128);
        float s = 0;
        for (std::size_t c = 0; c < 128; ++c) {
            d[c] = base[i][c] + w * noise[k][c];
            s += d[c] * d[c];
        }
        for (float& v : d)
            v /= std::sqrt(s);
        return d;
    };
    std::vector<std::vector<float>> doubled, single;
    for (std::size_t i = 0; i < base.size(); ++i) {
        doubled.push_back(blend(i, i, 0.10f));
        doubled.push_back(blend(i, 100 + i, 0.11f));
        single.push_back(base[i]);
    }
    for (int preselected : {0, 8}) {
        SCOPED_TRACE(preselected);
        VeskCore::SettingsXml settings;
        settings.setValue("Miravel", "MatchingPreemptiveNeighborFeatures", preselected);
        // The cameras are built anew in each round, so signatures computed in one round are not
        // carried into the next.
        const Pointer0<Camera> a = cameraWith(doubled), b = cameraWith(single);
        ASSERT_TRUE(computeCameraSignatures({a.get(), b.get()}));
        const auto scores = [&](const Pointer0<Camera>& first, const Pointer0<Camera>& second) {
            return NearViewSearch(nullptr, {first, second}, &settings, nullptr, nullptr, nullptr).findCandidatePairs();
        };
        const Eigen::MatrixXd ab = scores(a, b), ba = scores(b, a);
        // Both lookups use (0, 1) because the photographs themselves were swapped; comparing with
        // (1, 0) of one matrix would test only its symmetry. The equality is exact, while the next
        // check allows rounding.
        EXPECT_EQ(ab(0, 1), ba(0, 1));
        // Each of the 100 keypoints of b has one mutual partner among its two variants in a, which
        // gives 100 / 400 = 0.25.
        EXPECT_DOUBLE_EQ(ab(0, 1), 100 / 400.0);
    }
}

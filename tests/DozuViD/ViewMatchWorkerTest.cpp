// Pairwise matching and robust verification of view pairs on synthetic
// keypoints with known geometry.
#include "SceneTestSupport.h"

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/MultiMatch/DescriptorSignatures.h"
#include "DozuViD/MultiMatch/LoweMatch.h"
#include "DozuViD/MultiMatch/ViewMatchWorker.h"
#include "DozuViD/ViewMatch.h"
#include "Platform/Device/EmulatedBackend.h"
#include "VeskCore/Settings/SettingsXml.h"

#include <atomic>
#include <Eigen/Geometry>

#include <cmath>
#include <random>

using namespace DozuViD;
using VeskCore::Pointer0;

namespace {

std::vector<float> unitVector(std::mt19937& rng, const std::vector<float>* base = nullptr, float noise = 0)
{
    std::normal_distribution<float> n(0, 1);
    std::vector<float> d(128);
    float s = 0;
    for (int i = 0; i < 128; ++i) {
        // A fresh vector has components of at least zero, a noisy copy may have negative ones.
        // Noise of 0.02 adds about 128 * 0.0004 = 0.051 to the squared length, so copy and base
        // keep a dot product near 0.975.
        d[i] = base ? (*base)[i] + noise * n(rng) : std::fabs(n(rng));
        s += d[i] * d[i];
    }
    for (float& v : d)
        v /= std::sqrt(s);
    return d;
}

// Two calibrated cameras that see n points: a plane z = 6 (planar) or a
// box of depths 4 to 8; B also holds clutter keypoints.
struct Pair {
    VeskCore::SettingsXml settings;
    Pointer0<Camera> a{new Camera}, b{new Camera};
    Pointer0<ViewMatch> match;
    Eigen::Matrix3d H; // a -> b, planar scenes

    // Projects the same points into both cameras with 0.3 pixels of noise; a point and its partner
    // get consecutive serials, which the tests use as the truth.
    Pair(int n, bool planar, int clutter, unsigned seed = 4, float descriptorNoise = 0.02f)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        std::normal_distribution<double> pixel(0.0, 0.3);
        Eigen::Matrix3d K;
        K << 500, 0, 320, 0, 500, 240, 0, 0, 1;
        const Eigen::Matrix3d R = Eigen::AngleAxisd(0.15, Eigen::Vector3d(0.2, 1, 0.1).normalized()).toRotationMatrix();
        const Eigen::Vector3d t(-1.0, 0.05, 0.1);
        Eigen::MatrixXd P1(3, 4), P2(3, 4);
        // The first camera sits at the origin, K [I | 0], the second is K [R | t], so z is the
        // depth in A.
        P1 << K, Eigen::Vector3d::Zero();
        P2 << K * R, K * t;
        const Eigen::Vector3d normal(0, 0, 1);
        // On the plane z = 6 the term normal . X / 6 is 1, so R X + t equals (R + t normal^T / 6)
        // X; K and its inverse carry this to pixels.
        H = K * (R + t * normal.transpose() / 6.0) * K.inverse();
        int index = 0;
        for (Camera* c : {a.get(), b.get()}) {
            Pointer0<CameraCalibration> cal(new CameraCalibration);
            cal->setK(K);
            c->setCalibration(cal);
            c->setImagePath("/none/" + std::to_string(index) + ".jpg", 640, 480);
            c->setName(index == 0 ? "A" : "B");
            // A gets the larger index and so becomes the first camera of the match, whose
            // keypoints come first in the results.
            c->setIndex(index == 0 ? 5 : 2);
            ++index;
        }
        a->setProjectionMatrix(P1);
        b->setProjectionMatrix(P2);
        std::uniform_real_distribution<double> image(0, 1);
        for (int i = 0; i < n; ++i) {
            // The ranges keep the points inside 640 x 480 in A: at the nearest depth of 4, x
            // reaches 320 + 500 * 2.5 / 4 = 632.5 and y 240 + 500 * 1.8 / 4 = 465.
            const Eigen::Vector3d X(2.5 * u(rng), 1.8 * u(rng), planar ? 6.0 : 6.0 + 2.0 * u(rng));
            const Eigen::Vector3d pa = P1 * X.homogeneous(), pb = P2 * X.homogeneous();
            const std::vector<float> d = unitVector(rng);
            const std::vector<float> e = unitVector(rng, &d, descriptorNoise);
            // Falling responses keep both lists sorted from strong to weak, which matters for a
            // cut at the first weaker keypoint; the clutter at 0.5 follows after the weakest true
            // point, 0.97 for 300 points.
            const float response = 1.0f - 0.0001f * i;
            a->getFeaturePoints().push_back(new FeaturePointFrame(
                a, static_cast<float>(pa(0) / pa(2) + pixel(rng)), static_cast<float>(pa(1) / pa(2) + pixel(rng)), 2,
                0, d.data(), response, true, 0));
            b->getFeaturePoints().push_back(new FeaturePointFrame(
                b, static_cast<float>(pb(0) / pb(2) + pixel(rng)), static_cast<float>(pb(1) / pb(2) + pixel(rng)), 2,
                0, e.data(), response, true, 0));
        }
        for (int i = 0; i < clutter; ++i) {
            const std::vector<float> d = unitVector(rng);
            b->getFeaturePoints().push_back(new FeaturePointFrame(b, static_cast<float>(640 * image(rng)),
                                                                  static_cast<float>(480 * image(rng)), 2, 0, d.data(),
                                                                  0.5f, true, 0));
        }
        match = new ViewMatch(a.get(), b.get(), &settings);
    }
    // Counts from the side of A, so that a link stored at both ends counts once.
    int links() const
    {
        int n = 0;
        for (const FeaturePointFrame* k : a->getFeaturePoints())
            n += static_cast<int>(k->getConjugates().size());
        return n;
    }
};

} // namespace

TEST(ViewMatchWorker, CandidateCountsFollowTheWeakerList)
{
    Pointer0<Camera> c(new Camera);
    auto list = [&](std::vector<float> responses) {
        std::vector<FeaturePointFrame*> out;
        for (float r : responses)
            out.push_back(new FeaturePointFrame(c, 0, 0, 1, 0, nullptr, r, true, 0));
        return out;
    };
    // The floor is the larger of the two last responses: 3 for {5, 4, 3} and {9, 8, 2, 1}, which
    // leaves three and two. An empty list sets no floor for the other.
    struct Case {
        std::vector<float> a, b;
        std::pair<int, int> counts;
    };
    const Case cases[] = {
        {{5, 4, 3}, {9, 8, 2, 1}, {3, 2}},
        {{9, 8, 2, 1}, {5, 4, 3}, {2, 3}},
        {{5, 1}, {4, 1}, {2, 2}},
        {{}, {3, 2}, {0, 2}},
        {{5, 4, 3}, {9, 2, 8, 1}, {3, 1}}, // cut at the first weaker one
    };
    for (const Case& k : cases) {
        auto a = list(k.a), b = list(k.b);
        EXPECT_EQ(ViewMatchWorker::commonResponseCounts(a, b), k.counts);
        for (auto* p : a)
            delete p;
        for (auto* p : b)
            delete p;
    }
}

TEST(ViewMatchWorker, GricScores)
{
    const int n = 10;
    // Residuals this large hit the cap of 2 * (4 - d) per point: 4 for a model of dimension 2, 2
    // for dimension 3. For n = 10 the first score is 40 + 20 ln 4 + 8 ln 40, about 97.24.
    const Eigen::VectorXd far = Eigen::VectorXd::Constant(n, 1e6);
    EXPECT_NEAR(ViewMatchWorker::gric(far, 1.0, 4, 2, 8), 4 * n + 2 * n * std::log(4.0) + 8 * std::log(4.0 * n), 1e-9);
    EXPECT_NEAR(ViewMatchWorker::gric(far, 1.0, 4, 3, 7), 2 * n + 3 * n * std::log(4.0) + 7 * std::log(4.0 * n), 1e-9);
    // A residual of 0.5 lies under the cap and enters in full; the terms for dimension and
    // parameters cancel in the difference.
    EXPECT_NEAR(ViewMatchWorker::gric(Eigen::VectorXd::Constant(n, 0.5), 1.0, 4, 2, 8) -
                    ViewMatchWorker::gric(Eigen::VectorXd::Zero(n), 1.0, 4, 2, 8),
                0.5 * n, 1e-9);
}

TEST(ViewMatchWorker, BucketMatchingRules)
{
    Pair p(60, false, 0);
    ViewMatchWorker w(p.match.get(), false, false, &p.settings, nullptr, nullptr, nullptr);
    ViewMatchWorker::Matches m;
    std::vector<float> s;
    // The last argument limits the candidates per keypoint; 0 compares exhaustively within a
    // label.
    w.matchSymmetricCpu(m, s, 0);
    EXPECT_EQ(m.size(), 60u);
    for (std::size_t i = 0; i < m.size(); ++i) {
        EXPECT_EQ(m[i].first->getSerial() + 1, m[i].second->getSerial()) << i; // made in pairs
        EXPECT_GT(s[i], 1.5f);
    }
    // One candidate per keypoint: infinite ratios.
    m.clear();
    s.clear();
    w.matchCpu(m, s, 1);
    ASSERT_FALSE(m.empty());
    for (float v : s)
        EXPECT_TRUE(std::isinf(v));

    // A label held once in A and often in B gives nothing.
    Pair once(3, false, 0);
    // The first keypoint of A alone keeps label 0, against three in B; the other two move to label
    // 7, which B lacks. The replacement is built from the old keypoint before that is deleted.
    for (std::size_t i = 1; i < once.a->getFeaturePoints().size(); ++i) {
        FeaturePointFrame* k = once.a->getFeaturePoints()[i];
        once.a->getFeaturePoints()[i] = new FeaturePointFrame(once.a, k->getX(), k->getY(), 2, 0, k->getDescriptor(),
                                                              k->getResponse(), true, 7);
        delete k;
    }
    ViewMatchWorker single(once.match.get(), false, false, &once.settings, nullptr, nullptr, nullptr);
    m.clear();
    s.clear();
    single.matchCpu(m, s, 0);
    EXPECT_TRUE(m.empty());
}

// Exhaustive matching of one label scores every candidate with the plain
// dot product, summed in component order, whatever the tiling: query and
// candidate counts that fill no tile, over two candidate blocks.
TEST(ViewMatchWorker, ExhaustiveScoresAreThePlainDotProducts)
{
    VeskCore::SettingsXml settings;
    Pointer0<Camera> a(new Camera), b(new Camera);
    a->setName("A");
    b->setName("B");
    std::mt19937 rng(11);
    std::vector<std::vector<float>> queries;
    for (int i = 0; i < 71; ++i) {
        // The last query repeats one: a tie among the queries of a candidate.
        queries.push_back(i == 70 ? queries[3] : unitVector(rng));
        a->getFeaturePoints().push_back(new FeaturePointFrame(a, 0, 0, 1, 0, queries.back().data(), 1, true, 0));
    }
    for (int i = 0; i < 301; ++i) {
        // Candidates 0 to 70 are noisy copies of the queries in reverse: candidate i belongs to
        // query 70 - i. The others are random, but for the two exact copies below.
        std::vector<float> d = i < 71 ? unitVector(rng, &queries[static_cast<std::size_t>(70 - i)], 0.05f)
                                      : unitVector(rng);
        // A tie across the two blocks: the first of equal candidates stays best.
        if (i == 290)
            d.assign(b->getFeaturePoints()[5]->getDescriptor(), b->getFeaturePoints()[5]->getDescriptor() + 128);
        // And within one block, the later one in a lower lane of sixteen.
        if (i == 100)
            d.assign(b->getFeaturePoints()[37]->getDescriptor(), b->getFeaturePoints()[37]->getDescriptor() + 128);
        b->getFeaturePoints().push_back(new FeaturePointFrame(b, 0, 0, 1, 0, d.data(), 1, true, 0));
    }
    const std::vector<FeaturePointFrame*>& A = a->getFeaturePoints();
    const std::vector<FeaturePointFrame*>& B = b->getFeaturePoints();
    // The reference result: plain loops in ascending order, so that of equal scores the first
    // index stays the best in either direction.
    std::vector<LoweMatch> ra(A.size()), rb(B.size());
    for (std::size_t i = 0; i < A.size(); ++i)
        for (std::size_t j = 0; j < B.size(); ++j) {
            const float sij = A[i]->getDescriptorDotProductSse2(*B[j]);
            ra[i].addCandidate(static_cast<int>(i), static_cast<int>(j), sij);
            rb[j].addCandidate(static_cast<int>(j), static_cast<int>(i), sij);
        }
    ViewMatchWorker::Matches oneWay, mutual;
    std::vector<float> oneWayScores, mutualScores;
    for (std::size_t i = 0; i < A.size(); ++i) {
        const std::size_t j = static_cast<std::size_t>(ra[i].getBestIndex());
        oneWay.emplace_back(A[i], B[j]);
        oneWayScores.push_back(ra[i].getRatio());
        // A pair is mutual when the candidate's best query leads back; its score is the smaller of
        // the two ratios.
        if (rb[j].getBestIndex() == static_cast<int>(i)) {
            mutual.emplace_back(A[i], B[j]);
            mutualScores.push_back(std::min(rb[j].getRatio(), ra[i].getRatio()));
        }
    }
    Pointer0<ViewMatch> match(new ViewMatch(a.get(), b.get(), &settings));
    ViewMatchWorker w(match.get(), false, false, &settings, nullptr, nullptr, nullptr);
    ViewMatchWorker::Matches m;
    std::vector<float> s;
    w.matchCpu(m, s, 0);
    EXPECT_EQ(m, oneWay);
    EXPECT_EQ(s, oneWayScores);
    m.clear();
    s.clear();
    w.matchSymmetricCpu(m, s, 0);
    EXPECT_EQ(m, mutual);
    EXPECT_EQ(s, mutualScores);
    // Queries 3 and 70 are equal and choose the same candidate, whose best query stays the first,
    // 3. Query 70 thus drops out of the 71.
    EXPECT_EQ(m.size(), 70u);
    // Candidate 5 was made from query 70 - 5 = 65 and candidate 290 copies it, so best and
    // runner-up are equal and the ratio is 1. Candidates 37 and 100 do the same for query 33.
    EXPECT_EQ(ra[65].getBestIndex(), 5);
    EXPECT_EQ(ra[65].getRatio(), 1.0f);
    EXPECT_EQ(ra[33].getBestIndex(), 37);
    EXPECT_EQ(ra[33].getRatio(), 1.0f);
}

TEST(ViewMatchWorker, SignaturePreselectionKeepsTheMatches)
{
    Pair p(200, false, 100);
    std::vector<Camera*> cameras = {p.a.get(), p.b.get()};
    // The preselection works from these signatures, so they are computed before the worker
    // matches; a machine without the instructions skips the test.
    if (!computeCameraSignatures(cameras))
        GTEST_SKIP() << "no SSE4.2";
    ViewMatchWorker w(p.match.get(), false, false, &p.settings, nullptr, nullptr, nullptr);
    ViewMatchWorker::Matches exhaustive, preselected;
    std::vector<float> s1, s2;
    w.matchSymmetricCpu(exhaustive, s1, 0);
    w.matchSymmetricCpu(preselected, s2, 8);
    EXPECT_GE(preselected.size(), 0.95 * exhaustive.size());
}

TEST(ViewMatchWorker, RejectionsAndLinks)
{
    {
        Pair p(40, false, 0);
        // The flag is set before the run, so it ends with 3 and leaves the match count at 0.
        std::atomic<bool> abort{true};
        ViewMatchWorker w(p.match.get(), true, false, &p.settings, &abort, nullptr, nullptr);
        EXPECT_EQ(w.run(), 3u);
        EXPECT_EQ(p.match->getMatchCount(), 0);
    }
    {
        Pair p(9, false, 0);
        VeskTest::LogCapture log;
        ViewMatchWorker w(p.match.get(), true, false, &p.settings, nullptr, nullptr, nullptr);
        // Too few matches still returns 0: the count is stored and the match keeps its accepted
        // state, but nothing is linked, so acceptance alone does not prove a verified pair.
        EXPECT_EQ(w.run(), 0u);
        EXPECT_TRUE(log.contains("Pair A <-> B rejected : Too few Matches ( 9)"));
        EXPECT_EQ(p.match->getMatchCount(), 9);
        EXPECT_TRUE(p.match->isAccepted());
        EXPECT_EQ(p.links(), 0);
    }
    {
        // Without verification every distinctive match is linked both ways;
        // the count is that of all matches.
        Pair p(30, false, 0);
        p.settings.setValue("Miravel", "UseSymmetricMatches", false);
        ViewMatchWorker w(p.match.get(), false, false, &p.settings, nullptr, nullptr, nullptr);
        EXPECT_EQ(w.run(), 0u);
        EXPECT_EQ(p.match->getMatchCount(), 30);
        EXPECT_EQ(p.links(), 30);
        EXPECT_EQ(p.b->getFeaturePoints()[0]->getConjugates().size(), 1u);
    }
}

TEST(ViewMatchWorker, VerificationChoosesTheModelOfTheScene)
{
    for (bool planar : {false, true}) {
        Pair p(300, planar, 150);
        VeskTest::LogCapture log;
        ViewMatchWorker w(p.match.get(), true, false, &p.settings, nullptr, nullptr, nullptr);
        ASSERT_EQ(w.run(), 0u);
        EXPECT_TRUE(p.match->isAccepted());
        // Points on a plane fit a homography, points in a box of depths need the fundamental
        // matrix.
        EXPECT_EQ(p.match->isFundamentalPreferred(), !planar) << planar;
        EXPECT_TRUE(log.contains(planar ? "Inliers (Homography/Gric: " : "Inliers (Fundamental/Gric: ")) << log.text();
        EXPECT_GE(p.match->getMatchCount(), 290);
        EXPECT_EQ(p.links(), p.match->getMatchCount());
        if (planar) {
            Eigen::Matrix3d H = p.match->getHomography();
            H /= H(2, 2);
            // Compared after the division by the third coordinate, since a homography is fixed
            // only up to scale; the mapped point may be off by less than a pixel.
            const Eigen::Vector3d x = H * Eigen::Vector3d(100, 100, 1), y = p.H * Eigen::Vector3d(100, 100, 1);
            EXPECT_LT((x.head<2>() / x(2) - y.head<2>() / y(2)).norm(), 1.0);
        }
    }
    // Mostly wrong matches: the inlier ratio test rejects the pair.
    Pair bad(60, false, 0, 9, 0.02f);
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> factor(0.2f, 1.8f);
    // Descriptors stay as they are, so the matches are found and pass the minimum count; the
    // random stretch of 0.2 to 1.8 breaks their common geometry.
    for (FeaturePointFrame* k : bad.b->getFeaturePoints())
        k->scaleCoordinates(factor(rng), factor(rng));
    ViewMatchWorker w(bad.match.get(), true, false, &bad.settings, nullptr, nullptr, nullptr);
    VeskTest::LogCapture log;
    // A rejection is not a failure of the run: it returns 0 and the verdict is in the match.
    ASSERT_EQ(w.run(), 0u);
    EXPECT_FALSE(bad.match->isAccepted()) << log.text();
    EXPECT_TRUE(log.contains("rejected (Too few inliers "));
    EXPECT_EQ(bad.links(), 0);
}

TEST(ViewMatchWorker, GuidedMatchingStaysInTheEpipolarBand)
{
    Pair p(100, false, 100);
    ViewMatchWorker w(p.match.get(), false, true, &p.settings, nullptr, nullptr, nullptr);
    ViewMatchWorker::Matches m;
    std::vector<float> s;
    w.matchSymmetricGuided(m, s);
    EXPECT_GE(m.size(), 95u);
    for (const auto& match : m)
        EXPECT_EQ(match.first->getSerial() + 1, match.second->getSerial());
    // A band of zero width admits nothing.
    p.settings.setValue("Miravel", "ReprojectionThreshold", 0.0);
    m.clear();
    s.clear();
    w.matchGuided(m, s);
    EXPECT_TRUE(m.empty());
}

TEST(ViewMatchWorker, EmulatedDeviceMatchesLikeTheCpu)
{
    Pair p(150, false, 80);
    ViewMatchWorker cpu(p.match.get(), false, false, &p.settings, nullptr, nullptr, nullptr);
    ViewMatchWorker::Matches a1, a2, b1, b2;
    std::vector<float> s1, s2, t1, t2;
    cpu.matchCpu(a1, s1, 0);
    cpu.matchSymmetricCpu(b1, t1, 0);

    Platform::Device::EmulatedConfig config;
    config.parallelBlocks = false; // thousands of small launches: no thread team per launch
    // The backend is shared by the process. The checks up to the switch back are EXPECTs, so a
    // failed one does not return early and leave it on for other tests.
    Platform::Device::useEmulatedBackend(config);
    ViewMatchWorker gpu(p.match.get(), false, false, &p.settings, nullptr, nullptr, nullptr);
    gpu.setDeviceId(0);
    EXPECT_TRUE(gpu.matchCuda(a2, s2));
    EXPECT_TRUE(gpu.matchSymmetricCuda(b2, t2));
    Platform::Device::useNoneBackend();

    EXPECT_EQ(a1, a2);
    EXPECT_EQ(b1, b2);
    ASSERT_EQ(s1.size(), s2.size());
    for (std::size_t i = 0; i < s1.size(); ++i)
        EXPECT_NEAR(s1[i], s2[i], 1e-4f * s1[i]);
}

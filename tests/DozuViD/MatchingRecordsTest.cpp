// The ratio-test record, the oriented ramp kernels and descriptor signatures.
#include "SceneTestSupport.h"

#include "DozuViD/Camera.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/MultiMatch/DescriptorSignatures.h"
#include "DozuViD/MultiMatch/LoweMatch.h"
#include "DozuViD/MultiMatch/OrientedRampKernels.h"
#include "VeskCore/SystemUtils.h"

#include <cmath>
#include <limits>
#include <memory>
#include <random>

using namespace DozuViD;

TEST(LoweMatch, BestTwoAndRatio)
{
    // Without a candidate both indices are -1, which callers can use to tell an empty record from
    // a match with index 0.
    LoweMatch none;
    EXPECT_EQ(none.getQueryIndex(), -1);
    EXPECT_EQ(none.getBestIndex(), -1);

    struct Case {
        std::vector<float> similarities;
        int best;
        float ratio; // NaN: not a number expected
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The ratio is (2 - 2 * second) / (2 - 2 * best), and for unit vectors 2 - 2s is the squared
    // distance. Similarities 0.2, 0.9, 0.5 give 1.0 / 0.2 = 5, and a tie gives 1. One candidate
    // alone gives infinity, as does a best similarity of exactly 1 with a lower second; two
    // similarities of 1 give 0 / 0, not a number. On a tie the earlier candidate stays the best.
    const Case cases[] = {
        {{0.9f}, 0, inf},
        {{0.9f, 0.95f}, 1, (2 - 1.8f) / (2 - 1.9f)},
        {{0.9f, 0.9f}, 0, 1.0f},
        {{1.0f, 0.5f}, 0, inf},
        {{1.0f, 1.0f}, 0, std::nanf("")},
        {{0.2f, 0.9f, 0.5f}, 1, (2 - 1.0f) / (2 - 1.8f)},
    };
    for (const Case& c : cases) {
        LoweMatch m;
        for (std::size_t i = 0; i < c.similarities.size(); ++i)
            m.addCandidate(7, static_cast<int>(i), c.similarities[i]);
        EXPECT_EQ(m.getBestIndex(), c.best);
        EXPECT_EQ(m.getQueryIndex(), 7);
        // NaN is unequal even to itself, so it needs a check of its own.
        if (std::isnan(c.ratio))
            EXPECT_TRUE(std::isnan(m.getRatio()));
        else
            EXPECT_FLOAT_EQ(m.getRatio(), c.ratio);
        m.reset();
        EXPECT_EQ(m.getBestIndex(), -1);
    }
}

TEST(OrientedRampKernels, DirectionsOfTheTable)
{
    // Four directions lie 90 degrees apart. Each kernel takes nine floats, row by row: the first
    // rises from left to right, the second from the top row to the bottom row.
    const MobImage<float> four = buildOrientedRampKernels(4);
    const std::vector<float> k0(four.mData, four.mData + 9), k1(four.mData + 9, four.mData + 18);
    EXPECT_EQ(k0, (std::vector<float>{-1, 0, 1, -1, 0, 1, -1, 0, 1}));
    EXPECT_EQ(k1, (std::vector<float>{-1, -1, -1, 0, 0, 0, 1, 1, 1}));

    const MobImage<float> table = buildOrientedRampKernels(360);
    ASSERT_EQ(table.elementCount(), 3240u);
    for (int i = 0; i < 360; ++i) {
        EXPECT_EQ(table.mData[i * 9 + 4], 0.0f);
        for (int k = 0; k < 9; ++k) {
            const float v = table.mData[i * 9 + k];
            EXPECT_TRUE(v == -1 || v == 0 || v == 1);
            // Half a turn reverses the ramp, so kernel i + 180 is the negative of kernel i. A
            // negated zero still compares equal to zero.
            if (i == 0 || i == 90) {
                EXPECT_EQ(table.mData[(i + 180) * 9 + k], -v) << i;
            }
        }
    }
}

TEST(DescriptorSignatures, HammingDistanceFollowsDescriptorDistance)
{
    if (!VeskCore::hasSse42())
        GTEST_SKIP() << "the processor lacks SSE4.2";
    VeskCore::Pointer0<Camera> camera(new Camera);
    std::mt19937 rng(3);
    std::normal_distribution<float> n(0.0f, 1.0f);
    // An empty base yields a random direction, otherwise the base with noise added; both are
    // scaled to length 1. Components of a unit vector with 128 elements are near 0.09 in size, so
    // noise of 0.01 turns it by a few degrees.
    auto unit = [&](const std::vector<float>& base, float noise) {
        std::vector<float> d(128);
        float s = 0;
        for (int i = 0; i < 128; ++i) {
            d[i] = base.empty() ? n(rng) : base[i] + noise * n(rng);
            s += d[i] * d[i];
        }
        for (float& v : d)
            v /= std::sqrt(s);
        return d;
    };
    const std::vector<float> a = unit({}, 0), near = unit(a, 0.01f), far = unit({}, 0);
    // These keypoints are not put into the camera's list, so the unique pointers own them and the
    // plain pointers serve for the calls.
    std::vector<std::unique_ptr<FeaturePointFrame>> owned;
    std::vector<FeaturePointFrame*> keypoints;
    for (const auto& d : {a, near, far}) {
        owned.emplace_back(new FeaturePointFrame(camera, 0, 0, 1, 0, d.data(), 1, true, 0));
        keypoints.push_back(owned.back().get());
    }
    // A single keypoint, or a list with a null in it, is refused, and the keypoints checked here
    // are left without a signature.
    EXPECT_FALSE(computeDescriptorSignatures(std::vector<FeaturePointFrame*>{keypoints[0]}));
    EXPECT_FALSE(keypoints[0]->hasSignature());
    EXPECT_FALSE(computeDescriptorSignatures(std::vector<FeaturePointFrame*>{keypoints[0], nullptr, keypoints[1]}));
    EXPECT_FALSE(keypoints[1]->hasSignature());

    ASSERT_TRUE(computeDescriptorSignatures(keypoints));
    const int dNear = keypoints[0]->getSignatureDistance(*keypoints[1]);
    const int dFar = keypoints[0]->getSignatureDistance(*keypoints[2]);
    // The 16 bytes of a signature hold 128 bits. Unrelated descriptors are expected to differ in
    // about half of them, so the bounds 20 and 40 leave room on both sides.
    EXPECT_LT(dNear, 20);
    EXPECT_GT(dFar, 40);

    // The table is fixed for the process: a second pass gives the same bits.
    std::vector<unsigned char> before(keypoints[2]->getSignature(), keypoints[2]->getSignature() + 16);
    ASSERT_TRUE(computeDescriptorSignatures(keypoints));
    EXPECT_EQ(std::vector<unsigned char>(keypoints[2]->getSignature(), keypoints[2]->getSignature() + 16), before);
    EXPECT_EQ(signatureHyperplanes().size(), 16384u);
}

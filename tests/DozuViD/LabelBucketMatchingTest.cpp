// The label-bucket comparison against the loops it stands for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "DozuViD/Camera.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/MultiMatch/LabelBucketMatching.h"
#include "DozuViD/MultiMatch/LoweMatch.h"

using namespace DozuViD;
using VeskCore::Pointer0;

namespace {

// n unit descriptors with labels drawn from the list.
void fill(const Pointer0<Camera>& camera, int n, const std::vector<unsigned char>& labels, std::mt19937& rng)
{
    // Taking absolute values keeps every component at zero or above, and dividing by the root of
    // the summed squares gives length 1, so the dot product of two descriptors lies between 0 and
    // 1 apart from rounding. A label listed twice is drawn twice as often: in {0, 0, 2, 130, 200,
    // 9} label 0 has a chance of one in three.
    std::normal_distribution<float> g(0, 1);
    std::uniform_int_distribution<std::size_t> pick(0, labels.size() - 1);
    for (int i = 0; i < n; ++i) {
        std::vector<float> d(128);
        float s = 0;
        for (float& v : d) {
            v = std::fabs(g(rng));
            s += v * v;
        }
        for (float& v : d)
            v /= std::sqrt(s);
        camera->getFeaturePoints().push_back(
            new FeaturePointFrame(camera, static_cast<float>(i), 0, 1, 0, d.data(), 1, true, labels[pick(rng)]));
    }
}

// Similarities are compared by their bytes, which is stricter than comparing values: a difference
// in the last bit counts, and so does the sign of a zero.
bool sameRecord(const LoweMatch& a, const LoweMatch& b)
{
    const float sa[2] = {a.getBestSimilarity(), a.getSecondSimilarity()};
    const float sb[2] = {b.getBestSimilarity(), b.getSecondSimilarity()};
    return a.getBestIndex() == b.getBestIndex() && a.getQueryIndex() == b.getQueryIndex() &&
           std::memcmp(sa, sb, sizeof sa) == 0;
}

} // namespace

TEST(LabelBucketMatching, RecordsAreThoseOfTheLoopsOverEqualBuckets)
{
    // The fixed seed makes a failure repeatable.
    std::mt19937 rng(5);
    Pointer0<Camera> a(new Camera), b(new Camera);
    // Labels 2 and 130 share a bucket under the mask 0x7F only; 9 is held
    // by one keypoint of B at most; B's main bucket spans two blocks.
    fill(a, 90, {0, 0, 2, 130, 200, 9}, rng);
    fill(b, 700, {0, 0, 0, 2, 130, 200}, rng);
    // The one keypoint of B with label 9, a copy of A's first descriptor. Its bucket is compared
    // when the minimum is 1 and skipped when the minimum is 2.
    b->getFeaturePoints().push_back(new FeaturePointFrame(b, 0, 0, 1, 0, a->getFeaturePoints()[0]->getDescriptor(), 1,
                                                          true, 9));
    const std::vector<FeaturePointFrame*>& A = a->getFeaturePoints();
    const std::vector<FeaturePointFrame*>& B = b->getFeaturePoints();
    // Ten of A's 90 keypoints stay outside the count, so the matcher has to go by nA and not by
    // the size of the list.
    const int nA = 80, nB = static_cast<int>(B.size());

    struct Case {
        unsigned int mask;
        std::size_t minimum;
        bool symmetric;
    };
    // Under 0x7F label 130 becomes 2 and 200 becomes 72, so 2 and 130 are compared with each
    // other; under 0xFF they stay apart.
    for (const Case& c : {Case{0xFF, 1, true}, Case{0x7F, 2, true}, Case{0x7F, 2, false}}) {
        auto bucketSize = [&](const std::vector<FeaturePointFrame*>& list, int n, unsigned int label) {
            std::size_t count = 0;
            for (int i = 0; i < n; ++i)
                count += (list[static_cast<std::size_t>(i)]->getLabel() & c.mask) == label;
            return count;
        };
        std::vector<LoweMatch> ra(nA), rb(static_cast<std::size_t>(nB));
        for (int i = 0; i < nA; ++i) {
            const unsigned int label = A[static_cast<std::size_t>(i)]->getLabel() & c.mask;
            // A bucket that is too small on either side is left out, and the records of its
            // keypoints keep their initial state.
            if (bucketSize(A, nA, label) < c.minimum || bucketSize(B, nB, label) < c.minimum)
                continue;
            for (int j = 0; j < nB; ++j) {
                if ((B[static_cast<std::size_t>(j)]->getLabel() & c.mask) != label)
                    continue;
                // The records must agree bit for bit, so the choice of dot product matters: one
                // that sums in another order could differ in the last digits.
                const float s = A[static_cast<std::size_t>(i)]->getDescriptorDotProductSse2(*B[static_cast<std::size_t>(j)]);
                ra[static_cast<std::size_t>(i)].addCandidate(i, j, s);
                rb[static_cast<std::size_t>(j)].addCandidate(j, i, s);
            }
        }
        std::vector<LoweMatch> qa(nA), qb(static_cast<std::size_t>(nB));
        // With a null last argument the matcher fills A's records alone, and the loop over B's
        // records below is skipped.
        matchLabelBuckets(A, nA, B, nB, c.mask, c.minimum, qa, c.symmetric ? &qb : nullptr);
        int differ = 0, found = 0;
        for (int i = 0; i < nA; ++i) {
            differ += !sameRecord(ra[static_cast<std::size_t>(i)], qa[static_cast<std::size_t>(i)]);
            found += qa[static_cast<std::size_t>(i)].getBestIndex() >= 0;
        }
        for (int j = 0; j < nB && c.symmetric; ++j)
            differ += !sameRecord(rb[static_cast<std::size_t>(j)], qb[static_cast<std::size_t>(j)]);
        EXPECT_EQ(differ, 0) << "mask " << c.mask << " minimum " << c.minimum;
        // Guards against an empty success: if neither side had found anything, no record would
        // differ. More than 40 of the 80 keypoints must have a match.
        EXPECT_GT(found, nA / 2);
    }
}

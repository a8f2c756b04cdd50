#pragma once
// Best and second-best candidate of one keypoint in a descriptor comparison.
// Similarities are dot products of unit descriptors (larger is better); the
// ratio is the second-best over the best squared distance, 2 - 2 s.
#include <limits>

namespace DozuViD {

class LoweMatch {
public:
    LoweMatch() = default;
    virtual ~LoweMatch() = default;

    void reset() { *this = LoweMatch(); }

    // The first of equal similarities stays best.
    void addCandidate(int query, int candidate, float similarity)
    {
        if (similarity > mBestSimilarity) {
            mSecondSimilarity = mBestSimilarity;
            mBestSimilarity = similarity;
            mQueryIndex = query;
            mBestIndex = candidate;
        } else if (similarity > mSecondSimilarity) {
            mSecondSimilarity = similarity;
        }
    }

    // The state a run of addCandidate calls left, kept elsewhere meanwhile.
    void assign(int query, int best, float bestSimilarity, float secondSimilarity)
    {
        mQueryIndex = query;
        mBestIndex = best;
        mBestSimilarity = bestSimilarity;
        mSecondSimilarity = secondSimilarity;
    }

    int getQueryIndex() const { return mQueryIndex; }
    int getBestIndex() const { return mBestIndex; }
    float getBestSimilarity() const { return mBestSimilarity; }
    float getSecondSimilarity() const { return mSecondSimilarity; }
    // Infinite for a lone candidate or a best similarity of 1; not a number
    // when both are 1.
    float getRatio() const
    {
        const float second = 2.0f - 2.0f * mSecondSimilarity;
        const float best = 2.0f - 2.0f * mBestSimilarity;
        return second / best;
    }

private:
    int mQueryIndex = -1;
    int mBestIndex = -1;
    float mBestSimilarity = std::numeric_limits<float>::lowest();
    float mSecondSimilarity = std::numeric_limits<float>::lowest();
};

} // namespace DozuViD

#pragma once
// Picks the bins of largest vote of one region pixel among a span of bins,
// ordered by decreasing vote. Slots that no bin of the span reaches stay
// empty (-1).
#include <cstdint>
#include <vector>

#include "MobCuda/MobImage.h"

namespace VeskDorneth {

class BinSelector {
public:
    BinSelector(const MobImage<float>& votes, unsigned int x, unsigned int y, std::int64_t first, std::int64_t last,
                std::size_t slots);

    // Bin numbers, -1 for an empty slot (always after the filled ones).
    std::vector<std::int64_t> selectBest();

private:
    float vote(std::int64_t bin) const { return bin < 0 ? 0.0f : mVotes[bin]; }

    const float* mVotes;
    std::int64_t mFirst;
    std::int64_t mLast;
    std::vector<std::int64_t> mSlots;
    std::size_t mSmallest = 0;
};

} // namespace VeskDorneth

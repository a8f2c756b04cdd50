/*
 * Keeps the strongest bins of one pixel in a fixed set of slots while walking the span once, then
 * sorts the slots. The constructor clips the span to the image's channels, and mSmallest tracks
 * the weakest slot, the one a stronger bin replaces. Empty slots count as vote 0.
 */
#include "VeskBramor/VeskDorneth/BinSelector.h"

#include <algorithm>

namespace VeskDorneth {

BinSelector::BinSelector(const MobImage<float>& votes, unsigned int x, unsigned int y, std::int64_t first,
                         std::int64_t last, std::size_t slots)
    : mVotes(votes.data() + votes.index(x, y, 0, 0)), mFirst(first), mLast(last), mSlots(slots, -1)
{
    const std::int64_t channels = votes.channels();
    mFirst = std::max<std::int64_t>(mFirst, 0);
    mLast = std::min<std::int64_t>(mLast, channels - 1);
}

std::vector<std::int64_t> BinSelector::selectBest()
{
    const std::int64_t m = static_cast<std::int64_t>(mSlots.size());
    if (m == 0)
        return mSlots;
    for (std::int64_t n = mFirst; n <= mLast; ++n) {
        // Bin n goes straight into slot n while n is below the slot count: with 4 slots and a span
        // from bin 2, slots 0 and 1 stay at -1 until a later bin with a vote above 0 replaces
        // them.
        if (n < m) {
            mSlots[static_cast<std::size_t>(n)] = n;
            if (vote(mSlots[mSmallest]) > vote(n))
                mSmallest = static_cast<std::size_t>(n);
        } else if (vote(n) > vote(mSlots[mSmallest])) {
            mSlots[mSmallest] = n;
            mSmallest = 0;
            for (std::size_t s = 1; s < mSlots.size(); ++s)
                if (vote(mSlots[s]) < vote(mSlots[mSmallest]))
                    mSmallest = s;
        }
    }
    const auto before = [this](std::int64_t a, std::int64_t b) {
        // An empty slot would tie with a bin of vote 0, so empties are put last explicitly.
        if (a < 0 || b < 0)
            return a >= 0 && b < 0;
        return vote(a) > vote(b);
    };
    // A stable insertion sort: the few slots need no merge buffer.
    for (std::size_t i = 1; i < mSlots.size(); ++i) {
        const std::int64_t slot = mSlots[i];
        std::size_t j = i;
        for (; j > 0 && before(slot, mSlots[j - 1]); --j)
            mSlots[j] = mSlots[j - 1];
        mSlots[j] = slot;
    }
    return mSlots;
}

} // namespace VeskDorneth

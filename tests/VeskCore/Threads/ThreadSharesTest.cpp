#include "VeskCore/Threads/ThreadShares.h"

#include <gtest/gtest.h>

#include <vector>

using VeskCore::Threads::ThreadShares;

namespace {

std::vector<int> sharesOf(const ThreadShares& shares)
{
    std::vector<int> out;
    for (int k = 0; k < shares.runs(); ++k)
        out.push_back(shares.share(k));
    return out;
}

} // namespace

// The budget split evenly with the remainder to the first runs; a finished
// run's threads go one at a time to the running run with the fewest, and
// the budget is kept until the last run ends.
TEST(ThreadShares, SplitsTheBudgetAndHandsFinishedThreadsOn)
{
    ThreadShares shares(3, 8);
    EXPECT_EQ(sharesOf(shares), (std::vector<int>{3, 3, 2}));
    shares.finish(0);
    EXPECT_EQ(sharesOf(shares), (std::vector<int>{0, 4, 4}));
    shares.finish(0);
    EXPECT_EQ(sharesOf(shares), (std::vector<int>{0, 4, 4})) << "a second finish is ignored";
    shares.finish(2);
    EXPECT_EQ(sharesOf(shares), (std::vector<int>{0, 8, 0}));
    shares.finish(1);
    EXPECT_EQ(sharesOf(shares), (std::vector<int>{0, 0, 0}));

    ThreadShares uneven(3, 4);
    EXPECT_EQ(sharesOf(uneven), (std::vector<int>{2, 1, 1}));
    uneven.finish(1);
    EXPECT_EQ(sharesOf(uneven), (std::vector<int>{2, 0, 2}));

    ThreadShares small(3, 2);
    EXPECT_EQ(sharesOf(small), (std::vector<int>{1, 1, 1})) << "every run gets a thread";
    EXPECT_THROW(ThreadShares(0, 4), std::logic_error);
}

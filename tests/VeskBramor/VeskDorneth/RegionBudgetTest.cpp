/*
 * Tests how memory bounds the work of a depth map: the table of region factors, the region layout
 * computed from it and the limits checked when host images are allocated. The factor of an id
 * scales the pixels a budget may hold, and it follows the success or failure of earlier passes.
 * The factor table, the memory providers and the limits are process-wide, so tests use ids of
 * their own and put the rest back at the end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <stdexcept>

#include "MobCuda/MobImage.h"
#include "Platform/SystemInfo.h"
#include "VeskBramor/VeskDorneth/MemoryUsageLimits.h"
#include "VeskBramor/VeskDorneth/RegionFactorTable.h"

using namespace VeskDorneth;

namespace {

// Puts the providers and limits back from its destructor, so this also happens when a test returns
// early. A provider left installed would still refer to local variables of a finished test. A
// limit of 0 switches the check off.
struct RestoreMemory {
    ~RestoreMemory()
    {
        Platform::setMemoryProvider({});
        Platform::setTotalMemoryProvider({});
        hostMemoryUsageLimit() = 0.0f;
        deviceMemoryUsageLimit() = 0.0f;
    }
};

} // namespace

TEST(RegionFactorTable, GrowsOnEveryEleventhSuccessHalvesOnFailureAndResets)
{
    const int d = -101; // an id no other test uses: the table is process-wide
    EXPECT_EQ(getRegionFactor(d), 10.0f);
    EXPECT_EQ(getRegionSuccessCount(d), 0);
    for (int i = 0; i < 10; ++i)
        updateRegionFactor(d, RegionPassSucceeded);
    EXPECT_EQ(getRegionFactor(d), 10.0f);
    EXPECT_EQ(getRegionSuccessCount(d), 10);
    // The first ten successes only raise the count; this eleventh one lifts the factor from 10 to
    // 13 and starts the count again.
    updateRegionFactor(d, RegionPassSucceeded);
    EXPECT_FLOAT_EQ(getRegionFactor(d), 13.0f);
    EXPECT_EQ(getRegionSuccessCount(d), 0);
    for (int i = 0; i < 5; ++i)
        updateRegionFactor(d, RegionPassSucceeded);
    // A failure halves 13 to 6.5 and also drops the five successes counted so far.
    updateRegionFactor(d, RegionPassFailed);
    EXPECT_FLOAT_EQ(getRegionFactor(d), 6.5f);
    EXPECT_EQ(getRegionSuccessCount(d), 0);
    // A status that is neither success nor failure returns the factor to its starting value of 10.
    updateRegionFactor(d, 7);
    EXPECT_EQ(getRegionFactor(d), 10.0f);
    {
        // The false argument tells the functions not to lock, because the caller already holds the
        // mutex. Locking a std::mutex twice from one thread is undefined behaviour, so the plain
        // calls must wait until this scope ends.
        std::lock_guard<std::mutex> held(regionFactorMutex());
        setRegionFactor(d, 2.0f, false);
        setRegionSuccessCount(d, 4, false);
        EXPECT_EQ(getRegionSuccessCount(d, false), 4);
    }
    EXPECT_EQ(getRegionFactor(d), 2.0f);
}

TEST(RegionFactorTable, LayoutCapsTheAreaAndStopsAtTheSmallestRegion)
{
    RestoreMemory restore;
    const std::vector<std::pair<int, int>> neighbours = {{300, 400}, {30, 40}}; // diagonal 500
    // The larger diagonal counts, which gives 2 * 500 * 24 = 24000 bytes per pixel.
    const float bpp = 1.0f / 0.5f * 500.0f * 24.0f;                             // step 0.5
    EXPECT_FLOAT_EQ(computeRegionLayout(std::uint64_t(1) << 30, false, 0, neighbours, 0.5f, -102, 1, 1, 1).bytesPerPixel, bpp);

    // 90000.5 pixels at factor 10: capped, and the factor rewritten so the
    // same budget gives 90000 again.
    const int capped = -103;
    const std::uint64_t budget = static_cast<std::uint64_t>(std::llround(90000.5 * bpp / 10.0));
    // Half of the given memory is used and split by the argument 3, so six budgets come back to
    // one. That one holds 9000.05 pixels, and the factor 10 makes 90000.5 of them.
    const RegionLayout big = computeRegionLayout(budget * 2 * 3, false, 0, neighbours, 0.5f, capped, 3, 600, 299);
    EXPECT_EQ(big.area, 90000.0f);
    EXPECT_EQ(big.regionSide, 300);
    EXPECT_EQ(big.regionsAcross, 2u); // 600 pixels: two whole regions
    EXPECT_EQ(big.regionsDown, 1u);   // 299 pixels: one, cut at the edge
    // The second call starts from the rewritten factor, just under 10, and so lands on the cap
    // without being cut.
    EXPECT_NEAR(computeRegionLayout(budget * 6, false, 0, neighbours, 0.5f, capped, 3, 600, 299).area, 90000.0f, 1.0f);
    EXPECT_NEAR(static_cast<float>(budget) / bpp * getRegionFactor(capped), 90000.0f, 1.0f);

    // On a GPU the device's free memory bounds the budget.
    const RegionLayout gpu = computeRegionLayout(budget * 6, true, static_cast<std::uint64_t>(bpp * 40.0f), neighbours,
                                                 0.5f, 105, 3, 100, 100);
    EXPECT_EQ(gpu.regionSide, 20); // 40 / bpp x 10 = 400 pixels

    // The budget read through the replaceable memory provider.
    Platform::setMemoryProvider([&] { return budget * 6; });
    EXPECT_EQ(computeRegionSize(neighbours, 0.5f, capped, 3, 600, 299).regionSide, 300);
    Platform::setMemoryProvider([&] { return static_cast<std::uint64_t>(bpp * 5.0f * 2); });
    // A new id starts at factor 10: 5 * 10 = 50 pixels, and the root 7.07 is cut to a side of 7.
    EXPECT_EQ(computeRegionSize(neighbours, 0.5f, -106, 1, 10, 10).regionSide, 7);

    // 50 pixels: regions still, but the host check is off for the view.
    hostMemoryUsageLimit() = 0.98f;
    const RegionLayout small =
        computeRegionLayout(static_cast<std::uint64_t>(bpp * 5.0f * 2), false, 0, neighbours, 0.5f, -104, 1, 10, 10);
    EXPECT_EQ(small.regionSide, 7);
    EXPECT_EQ(hostMemoryUsageLimit(), 0.0f);
    try {
        // 0.8 * 10 = 8 pixels. The layout throws here instead of returning a tiny region, while
        // the 50 pixels above were still accepted.
        computeRegionLayout(static_cast<std::uint64_t>(bpp * 0.8f * 2), false, 0, neighbours, 0.5f, -105, 1, 10, 10);
        ADD_FAILURE() << "8 pixels must be refused";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "min region size reached");
    }
}

TEST(MemoryUsageLimits, HostRuleOfTheDepthMapComputation)
{
    RestoreMemory restore;
    std::atomic<int> queries{0};
    const std::uint64_t total = std::uint64_t(100) << 20;
    // Captured by reference, so the test can change the reported free memory between allocations.
    std::uint64_t available = 0;
    Platform::setMemoryProvider([&] {
        ++queries;
        return available;
    });
    Platform::setTotalMemoryProvider([&] { return total; });

    // No limit: no query at all.
    { MobImage<float> img(16, 16, 1, 1, -1.0f); }
    EXPECT_EQ(queries.load(), 0);

    const std::uint64_t bytes = 1024 * 4;
    // The limit is a float, so the reserve must start from the same rounded value: 0.98f leaves
    // 2097150 bytes of the 100 MiB, where 0.98 as a double would leave 2097152 and miss the exact
    // boundary tested below.
    const std::uint64_t reserve = static_cast<std::uint64_t>((1.0 - static_cast<double>(0.98f)) * total);
    {
        MemoryUsageLimits limits;
        EXPECT_EQ(hostMemoryUsageLimit(), 0.98f);
        EXPECT_EQ(deviceMemoryUsageLimit(), 0.92f);
        available = reserve + bytes; // exactly the reserve left: allowed
        EXPECT_NO_THROW({ MobImage<float> img(1024, 1, 1, 1, -1.0f); });
        available = reserve + bytes - 1;
        EXPECT_THROW({ MobImage<float> img(1024, 1, 1, 1, -1.0f); }, std::runtime_error);
    }
    EXPECT_GT(queries.load(), 0);
    EXPECT_EQ(hostMemoryUsageLimit(), 0.0f); // restored

    // A value other than 0 shows that the destructor brings back the limit it found, even while an
    // exception unwinds the scope, and does not simply clear it.
    hostMemoryUsageLimit() = 0.5f;
    try {
        MemoryUsageLimits limits;
        throw std::runtime_error("leaves the computation");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(hostMemoryUsageLimit(), 0.5f);
}

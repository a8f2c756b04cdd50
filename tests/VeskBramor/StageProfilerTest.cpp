/*
 * Checks how stage times are formatted and how nested stages reach the log. A profiler takes a
 * level and a device number, and its begin and end calls must pair up, with endTo closing several
 * stages at once. The log text is the evidence.
 */
#include <gtest/gtest.h>

#include "VeskBramor/StageProfiler.h"
#include "support/LogCapture.h"

using VeskBramor::StageProfiler;

TEST(StageProfiler, DurationsRoundTheSecondsUp)
{
    // 59.9996 is still under a minute, so it prints as 60s, not 1m 0s; 3725.4 becomes 3726
    // seconds, which is 1h 2m 6s.
    const std::pair<double, const char*> cases[] = {
        {59.9996, "60s"}, {3725.4, "1h 2m 6s"}, {0.0004, "0s"}, {65.2, "1m 6s"}, {2.3, "3s"}, {7200.0, "2h 0m 0s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StageProfiler::formatDuration(c.first), c.second) << c.first;
}

TEST(StageProfiler, LogsStagesAboveItsLevelWithTheDeviceTag)
{
    VeskTest::LogCapture log;
    StageProfiler profiler(1);
    // Negative devices are CPU slots counted from -1: -3 gives CPU 2, -1 gives CPU 0.
    profiler.setDevice(-3);
    profiler.begin("MrfInitData");
    profiler.begin("Region (1, 1) / (2, 2)"); // depth 1: not logged at level 1
    EXPECT_EQ(profiler.depth(), 2u);
    profiler.endTo(0);
    EXPECT_EQ(profiler.depth(), 0u);
    profiler.end(); // nothing open: nothing happens
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) {
        EXPECT_NE(line.find("[CPU 2] MrfInitData  ["), std::string::npos) << line;
        EXPECT_EQ(line.find("Region"), std::string::npos);
        EXPECT_EQ(line.find("(C)"), std::string::npos) << "no device memory on a CPU slot";
    }
    // A stage of a millisecond or more rounds up to 1s; a loaded machine gets there.
    EXPECT_TRUE(lines[1].find(" MB]  -> 0s") != std::string::npos || lines[1].find(" MB]  -> 1s") != std::string::npos)
        << lines[1];

    StageProfiler nested(2);
    nested.setDevice(-1);
    nested.begin("MrfAllRegions");
    nested.begin("MrfMean");
    nested.end();
    nested.end();
    // The capture still holds the first profiler's two lines, so the nested begins are entries 2
    // and 3.
    const std::vector<std::string> all = log.lines();
    ASSERT_EQ(all.size(), 6u);
    // Two blanks per depth before the tag.
    EXPECT_NE(all[3].find("[CPU 0] MrfMean  ["), std::string::npos) << all[3];
    EXPECT_EQ(all[3].find("[CPU 0]"), all[2].find("[CPU 0]") + 2) << all[2] << "\n" << all[3];
}

/*
 * Checks that a timer reads zero until started, keeps running between readings and begins again on
 * a restart, and the same zero start for the global clock.
 */
#include "VeskCore/Utils/Timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using VeskCore::Timer;

TEST(Timer, MeasuresFromTheLastStart)
{
    Timer idle(false);
    EXPECT_EQ(idle.elapsedSeconds(), 0.0);
    // Holds only while nothing earlier in the process has called startGlobal().
    EXPECT_EQ(Timer::globalElapsedSeconds(), 0.0);

    Timer t(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const double first = t.elapsedSeconds();
    EXPECT_GE(first, 0.009);
    EXPECT_GE(t.elapsedSeconds(), first) << "keeps running";

    ASSERT_TRUE(t.start());
    EXPECT_LT(t.elapsedSeconds(), first) << "a restart measures from the new start";
    EXPECT_GE(t.elapsedSeconds(), 0.0);

    Timer copy = t;
    EXPECT_GE(copy.elapsedSeconds(), 0.0);

    ASSERT_TRUE(Timer::startGlobal());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GT(Timer::globalElapsedSeconds(), 0.0);
}

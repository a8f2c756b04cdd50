/*
 * Brackets each timer reading between a known sleep and an outer steady clock, so a slow machine
 * cannot fail the test.
 */
#include "VeskCore/Utils/Timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using VeskCore::Timer;

namespace {
double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

TEST(Timer, MeasuresFromTheLastStart)
{
    Timer idle(false);
    EXPECT_EQ(idle.elapsedSeconds(), 0.0);
    // The global timer is shared by the whole process, so this zero holds only while nothing has
    // called startGlobal() yet.
    EXPECT_EQ(Timer::globalElapsedSeconds(), 0.0);

    // Each reading lies between the sleep and an outer clock started before
    // the timer, however long the machine takes between the calls.
    auto outer = std::chrono::steady_clock::now();
    Timer t(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const double first = t.elapsedSeconds();
    EXPECT_GE(first, 0.009);
    // The timer is read before the outer clock, which keeps this bound valid under any delay.
    EXPECT_LE(first, secondsSince(outer));
    EXPECT_GE(t.elapsedSeconds(), first) << "keeps running";

    outer = std::chrono::steady_clock::now();
    ASSERT_TRUE(t.start());
    const double restarted = t.elapsedSeconds();
    EXPECT_GE(restarted, 0.0);
    EXPECT_LE(restarted, secondsSince(outer)) << "a restart measures from the new start";

    // A copy of a running timer must give a usable reading too.
    Timer copy = t;
    EXPECT_GE(copy.elapsedSeconds(), 0.0);

    ASSERT_TRUE(Timer::startGlobal());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GT(Timer::globalElapsedSeconds(), 0.0);
}

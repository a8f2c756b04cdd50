#include "VeskCore/Threads/BackgroundThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <new>
#include <stdexcept>
#include <string>

// One run at a time; a wait with a timeout gives up while the work holds,
// a wait from inside the run refuses, and the end callback gets the reason
// of a throw (and nothing for a run that returned) before the run ends;
// the last step follows the end.
TEST(BackgroundThread, RunsOneWorkAtATimeAndHandsOverWhyItThrew)
{
    VeskCore::BackgroundThread thread;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> ownWait{true};
    std::string ended = "not ended";
    ASSERT_TRUE(thread.start(
        [&] {
            ownWait = thread.wait(std::chrono::milliseconds(0)) || thread.wait();
            released.wait();
        },
        [&](const std::string& failure) { ended = failure; }));
    EXPECT_TRUE(thread.isRunning());
    EXPECT_FALSE(thread.start([] {}));
    EXPECT_FALSE(thread.wait(std::chrono::milliseconds(20)));
    release.set_value();
    ASSERT_TRUE(thread.wait());
    EXPECT_FALSE(thread.isRunning());
    EXPECT_FALSE(ownWait);
    EXPECT_EQ(ended, "");

    const struct {
        const char* name;
        std::function<void()> work;
        const char* reason;
    } throws[] = {{"an error", [] { throw std::runtime_error("the disk is gone"); }, "the disk is gone"},
                  {"no memory", [] { throw std::bad_alloc(); }, "There is not enough memory."},
                  {"anything else", [] { throw 42; }, "Unknown error."}};
    for (const auto& c : throws) {
        SCOPED_TRACE(c.name);
        bool runningAtEnd = false;
        ASSERT_TRUE(thread.start(c.work, [&](const std::string& failure) {
            ended = failure;
            runningAtEnd = thread.isRunning();
        }));
        ASSERT_TRUE(thread.wait(std::chrono::minutes(1)));
        EXPECT_EQ(ended, c.reason);
        EXPECT_TRUE(runningAtEnd);
    }

    // The last step comes once the run has ended, and a wait returns after it.
    bool endedAtLast = false;
    bool lastWaited = false;
    std::atomic<bool> lastDone{false};
    ASSERT_TRUE(thread.start([] {}, {}, [&] {
        endedAtLast = !thread.isRunning() && thread.isFinished();
        lastWaited = thread.wait();
        lastDone = true;
    }));
    ASSERT_TRUE(thread.wait());
    EXPECT_TRUE(lastDone);
    EXPECT_TRUE(endedAtLast);
    EXPECT_TRUE(lastWaited);
    EXPECT_TRUE(thread.isFinished());
}

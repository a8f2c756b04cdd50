#include "VeskCore/Threads/Threads.h"

#include <gtest/gtest.h>

#include <omp.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace Threads = VeskCore::Threads;

namespace {
using Clock = std::chrono::steady_clock;
double elapsedMs(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}
} // namespace

TEST(Threads, ThreadCountStartsAtOne)
{
    // In a fresh process, before any setter.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(Threads::getNumThreads() == 1 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(Threads, SettersRecordAndReachOpenMP)
{
    Threads::setNumThreads(3);
    EXPECT_EQ(Threads::getNumThreads(), 3);
    EXPECT_EQ(omp_get_max_threads(), 3);
    Threads::setMaxThreads(2);
    EXPECT_EQ(Threads::maxThreads(), 2);
    Threads::setMaxNumThreads();
    EXPECT_EQ(Threads::getNumThreads(), Threads::defaultThreads());
    EXPECT_EQ(omp_get_max_threads(), Threads::getNumThreads());
}

// The CPUs the process may use are those of its affinity mask, not every
// hardware thread; the budget follows a setter, else that count.
TEST(Threads, BudgetFollowsTheAffinityMaskAndTheSetters)
{
    cpu_set_t mask;
    ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
    EXPECT_EQ(Threads::availableCpus(), CPU_COUNT(&mask));
    if (CPU_COUNT(&mask) >= 2) {
        // One CPU of the mask only, on a thread of its own.
        int first = 0;
        while (!CPU_ISSET(first, &mask))
            ++first;
        int seen = 0;
        std::thread([&] {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(first, &one);
            if (sched_setaffinity(0, sizeof one, &one) == 0)
                seen = Threads::availableCpus();
        }).join();
        EXPECT_EQ(seen, 1);
    }
    Threads::setNumThreads(3);
    EXPECT_EQ(Threads::workerThreads(), 3);
    // A thread that did not set its OpenMP count takes the budget with
    // applyToThisThread.
    int before = 0, after = 0;
    std::thread([&] {
        before = omp_get_max_threads();
        Threads::applyToThisThread();
        after = omp_get_max_threads();
    }).join();
    EXPECT_EQ(after, 3);
    (void)before;
    Threads::setMaxNumThreads();
    EXPECT_EQ(Threads::workerThreads(), Threads::defaultThreads());
}

// A user's OMP_NUM_THREADS bounds the default budget; a value that is not a
// positive count leaves it at the CPUs of the mask.
TEST(Threads, TheDefaultBudgetKeepsToOmpNumThreads)
{
    const char* saved = std::getenv("OMP_NUM_THREADS");
    const std::string old = saved ? saved : "";
    const int cpus = Threads::availableCpus();
    struct Case {
        const char* value;
        int expected;
    };
    for (const Case c : {Case{"1", 1}, Case{"1,1", 1}, Case{"100000", cpus}, Case{"0", cpus}, Case{"x", cpus},
                         Case{"2x", cpus}, Case{"", cpus}}) {
        setenv("OMP_NUM_THREADS", c.value, 1);
        EXPECT_EQ(Threads::defaultThreads(), c.expected) << c.value;
    }
    if (saved)
        setenv("OMP_NUM_THREADS", old.c_str(), 1);
    else
        unsetenv("OMP_NUM_THREADS");
}

TEST(Threads, WaitWhileReturnsAtOnceForAClearFlag)
{
    std::atomic<bool> flag{false};
    const auto start = Clock::now();
    EXPECT_EQ(Threads::waitWhile(&flag, 100000), 0);
    EXPECT_EQ(Threads::waitWhile(nullptr, 100000), 0);
    EXPECT_LT(elapsedMs(start), 50000.0); // did not sleep a period
}

TEST(Threads, WaitWhileSeesAFlagClearedByAnotherThread)
{
    // Atomic flag, period 100 ms, cleared after 250 ms.
    std::atomic<bool> paused{true};
    auto start = Clock::now();
    std::thread resumer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        paused.store(false);
    });
    EXPECT_EQ(Threads::waitWhile(&paused, 100), 0);
    EXPECT_GE(elapsedMs(start), 250.0);
    resumer.join();

    // Polled with period 0.
    std::atomic<bool> flag{true};
    start = Clock::now();
    std::thread clearer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        flag.store(false);
    });
    EXPECT_EQ(Threads::waitWhile(&flag, 0), 0);
    EXPECT_GE(elapsedMs(start), 100.0);
    clearer.join();
}

TEST(Threads, SleepWaitsAtLeastThePeriod)
{
    const auto start = Clock::now();
    Threads::sleep(30);
    EXPECT_GE(elapsedMs(start), 30.0);
    Threads::sleep(0); // yields only
}

TEST(TextConversion, Utf8RoundTrip)
{
    const std::string samples[] = {"", "plain ascii", "Zürich café", "Ελληνικά", "日本語のパス/ファイル.jpg",
                                   "emoji \xF0\x9F\x93\xB7 camera"};
    for (const std::string& s : samples) {
        const std::wstring w = VeskCore::utf8ToWide(s);
        EXPECT_EQ(VeskCore::wideToUtf8(w), s);
    }
    EXPECT_EQ(VeskCore::utf8ToWide("\xC3\xA9"), std::wstring(1, wchar_t(0xE9)));
    EXPECT_EQ(VeskCore::utf8ToWide("\xF0\x9F\x93\xB7"), std::wstring(1, wchar_t(0x1F4F7)));
    // Text that is not UTF-8 converts to nothing.
    EXPECT_TRUE(VeskCore::utf8ToWide("bad \xC3").empty());
    EXPECT_TRUE(VeskCore::utf8ToWide("bad \xFF tail").empty());
    EXPECT_TRUE(VeskCore::utf8ToWide("\xF7\xBF\xBF\xBF").empty()); // beyond U+10FFFF
    EXPECT_TRUE(VeskCore::wideToUtf8(std::wstring(1, wchar_t(0x110000))).empty());
}

TEST(TextConversion, PathForms)
{
    EXPECT_TRUE(VeskCore::toShortPathString(L"/no/such/file/anywhere.txt").empty());
    EXPECT_EQ(VeskCore::toLongPath(L"/no/such/file/anywhere.txt"), L"/no/such/file/anywhere.txt");
    EXPECT_EQ(VeskCore::longPathName(L"/tmp"), L"/tmp");
    EXPECT_EQ(VeskCore::toShortPathString(L"/tmp"), "/tmp");
}

/*
 * Checks what the Platform functions report about memory, file versions, threads, stacks and CPUs.
 * Results are compared exactly where the test supplies the input, and only against bounds where
 * the running machine decides. Memory providers outlive a call, so the test that sets them also
 * clears them.
 */
#include "Platform/SystemInfo.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <thread>

TEST(SystemInfo, MemoryComesFromMeminfoOrTheProvider)
{
    const struct {
        const char* text;
        // A kB counts as 1024 bytes, so 2048 kB gives 2097152; zero is the result when the text
        // has no MemAvailable entry.
        std::uint64_t bytes;
    } cases[] = {
        {"MemTotal: 100 kB\nMemAvailable:    2048 kB\n", 2048u * 1024u},
        {"MemAvailable: 1 kB", 1024u},
        {"MemTotal: 100 kB\n", 0u},
        {"", 0u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Platform::parseMemAvailable(c.text), c.bytes) << c.text;

    // The two figures differ, so providers swapped by mistake would show.
    Platform::setMemoryProvider([] { return std::uint64_t(12345); });
    Platform::setTotalMemoryProvider([] { return std::uint64_t(67890); });
    EXPECT_EQ(Platform::availablePhysicalMemory(), 12345u);
    EXPECT_EQ(Platform::totalPhysicalMemory(), 67890u);
    // Empty providers restore the machine's own figures.
    Platform::setMemoryProvider({});
    Platform::setTotalMemoryProvider({});
    EXPECT_GT(Platform::availablePhysicalMemory(), 0u);
    EXPECT_GE(Platform::totalPhysicalMemory(), Platform::availablePhysicalMemory());
}

TEST(SystemInfo, VersionTextsThreadNamesAndStackTraces)
{
    VeskTest::TempFolder folder("vesk_platform");
    const std::string library = folder.write("libthing.so", "");
    EXPECT_EQ(Platform::fileVersion(library), "");
    // The version comes from the text file beside the library; only its first line counts, without
    // the carriage return.
    folder.write("libthing.so.version", "1.2.3\r\nignored\n");
    EXPECT_EQ(Platform::fileVersion(library), "1.2.3");
    EXPECT_EQ(Platform::fileVersion(""), "");

    std::string name;
    // A thread of its own takes the name, leaving the test runner's unchanged. Linux keeps 15
    // characters, so the 26 given here are cut.
    std::thread([&name] {
        Platform::setCurrentThreadName("a-name-longer-than-fifteen");
        name = Platform::currentThreadName();
    }).join();
    EXPECT_EQ(name, "a-name-longer-t");

    std::vector<Platform::StackFrame> frames;
    ASSERT_TRUE(Platform::captureStackTrace(frames));
    ASSERT_FALSE(frames.empty());
    // The innermost frame is this test's, in this program.
    EXPECT_NE(frames.front().module.find("test_Platform"), std::string::npos) << frames.front().module;
    EXPECT_NE(frames.front().address, 0u);
    bool anyNamed = false;
    for (const Platform::StackFrame& f : frames)
        anyNamed = anyNamed || !f.symbol.empty();
    EXPECT_TRUE(anyNamed) << "symbols of the shared libraries on the way";
}

// The count follows the affinity mask: a thread pinned to one CPU may use
// one, and the process no more than the hardware has.
TEST(SystemInfo, UsableCpusFollowTheAffinityMask)
{
    const int all = Platform::usableCpuCount();
    EXPECT_GE(all, 1);
    EXPECT_LE(static_cast<unsigned>(all), std::max(1u, std::thread::hardware_concurrency()));
    cpu_set_t mine;
    CPU_ZERO(&mine);
    ASSERT_EQ(sched_getaffinity(0, sizeof(mine), &mine), 0);
    // Takes the lowest CPU already allowed, since CPU 0 may lie outside the mask.
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &mine))
        ++first;
    ASSERT_LT(first, CPU_SETSIZE);
    // Stays 0 if pinning fails, which the check for 1 then reports.
    int pinned = 0;
    std::thread t([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (sched_setaffinity(0, sizeof(one), &one) == 0)
            pinned = Platform::usableCpuCount();
    });
    t.join();
    EXPECT_EQ(pinned, 1);
    // Pid 0 pinned only the calling thread, so this one keeps its count.
    EXPECT_EQ(Platform::usableCpuCount(), all);
}

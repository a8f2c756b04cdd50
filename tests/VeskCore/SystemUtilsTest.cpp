/*
 * Checks helpers for memory, CPU, thread names and stack traces, and the matrices of a placed box.
 * Some tests change process-wide state, such as the memory provider and the logger, which outlasts
 * a test unless reset.
 */
#include "VeskCore/TestSupport.h"

#include "VeskCore/SystemUtils.h"

#include "Platform/SystemInfo.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using VeskTest::LogCapture;

TEST(SystemUtils, MemoryVersionThreadNameAndCpu)
{
    // kB here means 1024 bytes, and a text without the MemAvailable line gives 0.
    EXPECT_EQ(Platform::parseMemAvailable("MemTotal: 100 kB\nMemAvailable:    2048 kB\n"), 2048u * 1024u);
    EXPECT_EQ(Platform::parseMemAvailable("MemTotal: 100 kB\n"), 0u);
    Platform::setMemoryProvider([] { return std::uint64_t(12345); });
    EXPECT_EQ(VeskCore::getAvailablePhysicalMemory(), 12345u);
    // Null ends the override, so the next call reads the system again.
    Platform::setMemoryProvider(nullptr);
    EXPECT_GT(VeskCore::getAvailablePhysicalMemory(), 0u);

    VeskTest::TempFolder dir{"vesk_core"};
    EXPECT_EQ(VeskCore::getFileVersion(dir.path("missing.so")), "");

    // Linux holds 15 characters of a thread name plus the terminator, so the rest is cut. A thread
    // of its own leaves the test runner's name alone.
    std::thread named([] {
        VeskCore::setThreadName("vesk-worker-thread-long");
        EXPECT_EQ(Platform::currentThreadName(), "vesk-worker-thr");
    });
    named.join();
#if defined(__x86_64__)
    EXPECT_EQ(VeskCore::hasSse42(), __builtin_cpu_supports("sse4.2") != 0);
#endif
}

TEST(SystemUtils, StackTraceGoesToTheLogWithoutPrefixes)
{
    LogCapture listener;
    EXPECT_TRUE(VeskCore::printStackTrace());
    EXPECT_FALSE(listener.pieces.empty());
    EXPECT_FALSE(listener.contains("["));
    VeskCore::Logger::instance().setShowTime(true);
}

TEST(SystemUtils, KeptFreeMemoryStaysOnTheHeapUntilReleased)
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the C library's heap is not glibc's";
#else
    // A frame's worth of blocks, more than the C library ever lets the top
    // of its heap grow before it hands memory back on its own.
    constexpr std::size_t kBlock = 64 << 10, kBlocks = 1536;
    // 1536 blocks of 64 KiB make 96 MiB, under the 128 MiB to keep and over the 64 MiB checked.
    // Freeing from the last block back lets each one merge into the top of the heap, the part
    // keepcost measures.
    auto allocateAndFree = [] {
        std::vector<void*> blocks(kBlocks);
        for (void*& block : blocks) {
            block = std::malloc(kBlock);
            static_cast<char*>(block)[0] = 1;
        }
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
            std::free(*it);
    };
    VeskCore::keepFreeMemory(std::size_t(128) << 20);
    allocateAndFree();
    EXPECT_GE(mallinfo2().keepcost, std::size_t(64) << 20);
    VeskCore::keepFreeMemory(0);
    VeskCore::releaseFreeMemory();
    EXPECT_LT(mallinfo2().keepcost, std::size_t(16) << 20);
    allocateAndFree();
    EXPECT_LT(mallinfo2().keepcost, std::size_t(64) << 20);
#endif
}

TEST(SystemUtils, BoxTransformMatrices)
{
    VeskCore::BoxTransform box;
    EXPECT_EQ(box.getScale(), Eigen::Vector3d(1, 1, 1));
    EXPECT_EQ(box.getTranslation(), Eigen::Vector3d(0, 0, 0));
    EXPECT_EQ(box.getRotation(), Eigen::Vector4d(1, 0, 0, 0));
    box.setTranslation(1, 2, 3);
    box.setRotation(0, 0, 1, M_PI / 2);
    box.setScale(4, 5, 6);
    const Eigen::Matrix4d m = box.getMatrix();
    const Eigen::Vector4d p = m * Eigen::Vector4d(1, 0, 0, 1); // (2,2,3) rotated about z
    // The point is moved to (2, 2, 3), then turned a quarter to (-2, 2, 3). The scale stays out of
    // this matrix: scaling x by 4 first would give y = 5.
    EXPECT_NEAR(p.x(), -2.0, 1e-12);
    EXPECT_NEAR(p.y(), 2.0, 1e-12);
    EXPECT_NEAR(p.z(), 3.0, 1e-12);
    EXPECT_TRUE((box.getInverseMatrix() * m).isApprox(Eigen::Matrix4d::Identity(), 1e-12));
}

/*
 * Drives the static image pool through an emulated device. The usual pattern is to acquire an
 * item, note its raw pointer, drop the handle by assigning an empty one, then acquire again and
 * compare pointers to see whether the same item came back. An item counts as idle once no handle
 * outside the pool refers to it, so the tests steer reuse purely by which handles they keep alive.
 * Pool contents and log level outlive a single test, which is why the fixture sets them up afresh.
 * The last test uses host images only and needs no device.
 */
#include <gtest/gtest.h>

#include "DeviceSupport.h"
#include "MobCuda/MobImagePool.h"
#include "TestSupport.h"

#include <atomic>
#include <set>
#include <thread>

namespace {
// The -1 is the undefined value. The channel count defaults to 1, and callers override it to get
// the two-channel request that the pool does not reuse.
MobImageRequest<int> containerRequest(unsigned w, unsigned h, unsigned n, unsigned c = 1)
{
    return MobImageRequest<int>(w, h, n, c, -1, true, false);
}
} // namespace

class Pool : public EmulatedDevice {
protected:
    // The emulated device has to be in place before the pool is initialised.
    // TotalSizeAndReleaseByDevice relies on the pool being empty once this has run.
    void SetUp() override
    {
        EmulatedDevice::SetUp();
        MobImagePool::initialize();
        MobImagePool::setLogLevel(0);
    }
    void TearDown() override
    {
        // The level is shared by the whole process, so a test that raised it to 1 or 2 must not
        // leave it so for the next one, even after a failed assertion.
        MobImagePool::setLogLevel(0);
        EmulatedDevice::TearDown();
    }
};

TEST_F(Pool, IdleItemsAreHandedOutAgainNeverTwice)
{
    auto first = MobImagePool::acquireDeviceImageContainer(containerRequest(64, 32, 3), "");
    // The first handle is still alive here, so its item is not idle and a second one has to be
    // made.
    auto second = MobImagePool::acquireDeviceImageContainer(containerRequest(64, 32, 3), "");
    EXPECT_NE(first.devicePointers(), second.devicePointers());
    // The address of the array list identifies the item. It must be read before the handle is
    // dropped on the next line.
    int** firstArrays = first.devicePointers();
    first = MobDeviceImageContainer<int>();
    auto third = MobImagePool::acquireDeviceImageContainer(containerRequest(64, 32, 3), "");
    EXPECT_EQ(third.devicePointers(), firstArrays);
    // One reference belongs to the pool and one to this handle.
    EXPECT_EQ(third.useCount(), 2);
}

// Measured in elements, the request is 100 x 480 x 3 = 144000, each tie holds 165000 and the big
// one 393216. The expected order is therefore exact, tieA, tieB, big. The big item is made first,
// so taking the first item that fits would fail at once.
TEST_F(Pool, BestFitByWasteEarliestOnTies)
{
    // Widths of one pitch class (512-byte rows hold up to 128 floats).
    auto big = MobImagePool::acquireDeviceImageContainer(containerRequest(128, 768, 4), "");
    auto exact = MobImagePool::acquireDeviceImageContainer(containerRequest(100, 480, 3), "");
    auto tieA = MobImagePool::acquireDeviceImageContainer(containerRequest(110, 500, 3), "");
    auto tieB = MobImagePool::acquireDeviceImageContainer(containerRequest(110, 500, 3), "");
    int** bigArrays = big.devicePointers();
    int** exactArrays = exact.devicePointers();
    int** tieAArrays = tieA.devicePointers();
    int** tieBArrays = tieB.devicePointers();
    // All four were held together until now, so none could be reused for another. The chain
    // assigns from right to left and frees tieB before tieA, yet tieA is expected first: a tie
    // goes by the order of creation, not by the order of becoming idle.
    big = exact = tieA = tieB = MobDeviceImageContainer<int>();
    auto got = MobImagePool::acquireDeviceImageContainer(containerRequest(100, 480, 3), "");
    EXPECT_EQ(got.devicePointers(), exactArrays);
    EXPECT_EQ(got.width(), 100u);
    auto next = MobImagePool::acquireDeviceImageContainer(containerRequest(100, 480, 3), "");
    EXPECT_EQ(next.devicePointers(), tieAArrays);
    auto last = MobImagePool::acquireDeviceImageContainer(containerRequest(100, 480, 3), "");
    EXPECT_EQ(last.devicePointers(), tieBArrays);
    // The three closer fits are still held, so the most wasteful item is taken rather than a new
    // one made.
    auto fourth = MobImagePool::acquireDeviceImageContainer(containerRequest(100, 480, 3), "");
    EXPECT_EQ(fourth.devicePointers(), bigArrays);
}

TEST_F(Pool, ContainersAreReusedOnlyWithAnEqualPitch)
{
    // A row of 1024 floats takes 4096 bytes and one of 640 takes 2560. The wide container is
    // larger in each dimension, so only the pitch keeps it from serving the narrow request.
    auto wide = MobImagePool::acquireDeviceImageContainer(
        MobImageRequest<float>(1024, 768, 4, 1, -1.0f, true, false), "");
    float** wideArrays = wide.devicePointers();
    wide = MobDeviceImageContainer<float>();
    auto narrow =
        MobImagePool::acquireDeviceImageContainer(MobImageRequest<float>(640, 480, 3, 1, -1.0f, true, false), "");
    EXPECT_NE(narrow.devicePointers(), wideArrays);
    MobDeviceImage<float> a(640, 480, 1, 1, 0.0f, true), b(a), c(a);
    EXPECT_NO_THROW(narrow.set(a, b, c));
}

TEST_F(Pool, RequestsThatNeverReuseOrAreEmpty)
{
    LogCapture log;
    MobImagePool::setLogLevel(1);
    auto two = MobImagePool::acquireDeviceImageContainer(containerRequest(8, 8, 2, 2), "");
    two = MobDeviceImageContainer<int>();
    // The first two-channel container is idle by now, yet a second NEW line is expected. The last
    // number in the logged brackets is 1 even though two channels were requested.
    auto again = MobImagePool::acquireDeviceImageContainer(containerRequest(8, 8, 2, 2), "lbl");
    EXPECT_EQ(log.count("Pool -> NEW : "), 2);
    EXPECT_TRUE(log.contains("[8, 8, 2, 1] (lbl)"));
    // A request for zero images yields an empty container and logs nothing, so the count of pool
    // lines stays at 2.
    auto none = MobImagePool::acquireDeviceImageContainer(containerRequest(8, 8, 0), "");
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(log.count("Pool -> "), 2);
}

TEST_F(Pool, LogLines)
{
    LogCapture log;
    MobImagePool::setLogLevel(1);
    // Holding all four keeps them from being reused, so the fourth line reports [4] items of this
    // type.
    std::vector<MobDeviceImageContainer<int>> held;
    for (int i = 0; i < 4; ++i)
        held.push_back(MobImagePool::acquireDeviceImageContainer(containerRequest(640, 480, 4), ""));
    EXPECT_TRUE(log.contains("Pool -> NEW : 'MobDeviceImageContainer<int>' [4] [<1 MB] [640, 480, 4, 1]\n"));
    held.clear();
    log.clear();
    // The returned temporary dies at the end of the statement and leaves its item idle again.
    // Level 1 is silent about reuse, level 2 reports it as OLD.
    MobImagePool::acquireDeviceImageContainer(containerRequest(640, 480, 4), "");
    EXPECT_EQ(log.count("Pool -> "), 0);
    MobImagePool::setLogLevel(2);
    MobImagePool::acquireDeviceImageContainer(containerRequest(640, 480, 4), "");
    EXPECT_EQ(log.count("Pool -> OLD : "), 1);
    auto img = MobImagePool::acquireDeviceImage(MobImageRequest<float>(1024, 512, 1, 1, -1.0f, true, false), "x");
    EXPECT_TRUE(log.contains("Pool -> NEW : 'MobDeviceImage<float>' [1] [2 MB] [1024, 512, 1, 1] (x)"));
}

TEST_F(Pool, TotalSizeAndReleaseByDevice)
{
    EXPECT_EQ(MobImagePool::totalSize(), 0);
    {
        auto img = MobImagePool::acquireDeviceImage(MobImageRequest<float>(640, 480, 1, 1, -1.0f, true, false), "");
        auto c = MobImagePool::acquireDeviceImageContainer(containerRequest(10, 10, 3), "");
        EXPECT_EQ(img.pitch(), 2560u);
    }
    // 2560 bytes of pitch x 480 rows = 1228800. Idle items still count, while the device container
    // adds nothing.
    EXPECT_EQ(MobImagePool::totalSize(), 1228800);
    auto held = MobImagePool::acquireDeviceImageContainer(containerRequest(10, 10, 3), "");
    auto host = MobImagePool::acquireHostImage(MobImageRequest<float>(10, 10, 1, 1, -1.0f, true, false), "");
    EXPECT_EQ(MobImagePool::totalSize(), 1228800 + 400);
    // Nothing lives on device 1, so the total stays. Releasing device 0 then leaves the host
    // image's 10 x 10 x 4 = 400 bytes.
    MobImagePool::release(1);
    EXPECT_EQ(MobImagePool::totalSize(), 1228800 + 400);
    MobImagePool::release(0);
    EXPECT_EQ(MobImagePool::totalSize(), 400);
    // A container removed from the pool lives on with its holder.
    EXPECT_EQ(held.useCount(), 1);
    EXPECT_FALSE(held.empty());
    MobImagePool::release(-2);
    EXPECT_EQ(MobImagePool::totalSize(), 0);
}

TEST_F(Pool, DeviceImagesReuseWithRequestedSizes)
{
    auto a = MobImagePool::acquireDeviceImage(MobImageRequest<float>(100, 50, 3, 1, -1.0f, true, false), "");
    float* data = a.data();
    a = MobDeviceImage<float>();
    // The request is smaller than the idle 100 x 50 x 3 buffer but has the same row length. The
    // handle must report the requested size and undefined value, not those the buffer was made
    // with.
    auto b = MobImagePool::acquireDeviceImage(MobImageRequest<float>(100, 40, 2, 1, 5.0f, true, false), "");
    EXPECT_EQ(b.data(), data);
    EXPECT_EQ(b.height(), 40u);
    EXPECT_EQ(b.slices(), 2u);
    EXPECT_EQ(b.undefinedValue(), 5.0f);
    auto c = MobImagePool::acquireDeviceImage(MobImageRequest<float>(100, 40, 2, 2, 5.0f, true, false), "");
    EXPECT_NE(c.data(), data);
    EXPECT_TRUE(MobImagePool::acquireDeviceImage(MobImageRequest<float>(0, 40, 2, 1, 5.0f, true, false), "").empty());

    auto h = MobImagePool::acquireHostImage(MobImageRequest<float>(10, 10, 2, 1, -1.0f, true, false), "");
    float* hd = h.data();
    h = MobImage<float>();
    // A host buffer of 10 x 10 x 2 serves a request of another width, and the byte length follows
    // the request: 8 x 9 x 4 = 288.
    auto h2 = MobImagePool::acquireHostImage(MobImageRequest<float>(8, 9, 1, 1, 3.0f, true, false), "");
    EXPECT_EQ(h2.data(), hd);
    EXPECT_EQ(h2.width(), 8u);
    EXPECT_EQ(h2.byteLength(), 8u * 9 * 4);
    auto hc = MobImagePool::acquireHostImageContainer(MobImageRequest<float>(8, 9, 3, 1, 3.0f, true, false), "");
    EXPECT_EQ(hc.count(), 3u);
    EXPECT_TRUE(MobImagePool::acquireHostImageContainer(MobImageRequest<float>(0, 9, 3, 1, 3.0f, true, false), "")
                    .empty());
}

TEST_F(Pool, NoCurrentDeviceGivesEmptyItems)
{
    // With the current device unknown, both acquire calls must return empty handles instead of
    // throwing.
    backend->injectFailure(Dev::Call::GetDevice, Dev::ErrorUnknown, 0, -1);
    EXPECT_TRUE(MobImagePool::acquireDeviceImageContainer(containerRequest(8, 8, 3), "").empty());
    EXPECT_TRUE(MobImagePool::acquireDeviceImage(MobImageRequest<float>(8, 8, 1, 1, -1.0f, true, false), "").empty());
}

// Host images do not depend on a device, so they are still handed out.
TEST_F(NoDevice, PoolHandsOutNoDeviceItems)
{
    MobImagePool::initialize();
    EXPECT_TRUE(MobImagePool::acquireDeviceImageContainer(containerRequest(8, 8, 3), "").empty());
    EXPECT_FALSE(MobImagePool::acquireHostImage(MobImageRequest<float>(8, 8, 1, 1, -1.0f, true, false), "").empty());
}

TEST(MobImagePoolConcurrency, HandsEachIdleItemToOneUser)
{
    // Every holder registers its buffer under a lock while it holds it: a
    // buffer handed to two holders at once is found registered.
    MobImagePool::initialize();
    std::vector<std::thread> threads;
    std::mutex heldMutex;
    std::set<const float*> held;
    int clashes = 0; // guarded by heldMutex
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                auto img = MobImagePool::acquireHostImage(MobImageRequest<float>(4, 4, 1, 1, -1.0f, true, true), "");
                {
                    std::lock_guard<std::mutex> lock(heldMutex);
                    // The insert reports false when the pointer is already in the set, which adds
                    // one clash.
                    clashes += !held.insert(img.mData).second;
                }
                // Yielding while the buffer is held gives the other threads a chance to ask for
                // one in the meantime.
                std::this_thread::yield();
                std::lock_guard<std::mutex> lock(heldMutex);
                // The entry must go before img is destroyed at the end of the loop body. Otherwise
                // another thread could receive the returned buffer while it is still registered
                // and count a false clash.
                held.erase(img.mData);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(clashes, 0);
    MobImagePool::release(-1);
}

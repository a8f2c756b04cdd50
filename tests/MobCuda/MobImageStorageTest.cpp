/*
 * Covers the classes that keep image handles alive. The storage holds extra references until they
 * are released by device number, with -1 for host images and -2 for everything; the cache holds
 * them under a name and index and evicts the least recently used. Since a held reference also
 * keeps a pooled buffer from counting as idle, the storage is tested together with the pool. The
 * last test checks that the pool refuses requests beyond the available memory.
 */
#include <gtest/gtest.h>

#include "DeviceSupport.h"
#include "MobCuda/MobImageCache.h"
#include "MobCuda/MobImagePool.h"
#include "MobCuda/MobImageStorage.h"
#include "Platform/SystemInfo.h"
#include "TestSupport.h"

// Two devices are needed to show that releasing device 0 leaves the images of device 1 in place.
// The storage is static, so it is emptied on both sides of each test, and at the end before the
// device itself is taken down.
class Storage : public EmulatedDevice {
protected:
    void configure(Dev::EmulatedConfig& c) override { c.deviceCount = 2; }
    void SetUp() override
    {
        EmulatedDevice::SetUp();
        MobImageStorage::initialize();
        MobImageStorage::release(-2);
    }
    void TearDown() override
    {
        MobImageStorage::release(-2);
        EmulatedDevice::TearDown();
    }
};

TEST_F(Storage, HoldsReferencesBySizeAndReleasesByDevice)
{
    ASSERT_TRUE(MobCuda::setDevice(0));
    // 100 floats take 400 bytes, padded to a pitch of 512, so the image counts 512 x 10 rows x 2
    // slices = 10240 bytes.
    MobDeviceImage<float> d0(100, 10, 2, 1, -1.0f, true); // pitch 512
    ASSERT_EQ(d0.mPitch, 512u);
    MobImageStorage::store(d0);
    EXPECT_EQ(MobImageStorage::size(), 10240);
    ASSERT_TRUE(MobCuda::setDevice(1));
    // The temporary handle is gone after this line, so only the storage keeps the image alive. Its
    // single row of 8 floats still counts a full 512-byte pitch.
    MobImageStorage::store(MobDeviceImage<float>(8, 1, 1, 1, -1.0f, true));
    MobImage<double> host(10, 10, 1, 1, -1.0);
    const int before = host.useCount();
    MobImageStorage::store(host);
    // Storing the same image twice is not merged: it adds two references and counts 10 x 10 x 8 =
    // 800 bytes twice, the 1600 in the sum below.
    MobImageStorage::store(host);
    EXPECT_EQ(host.useCount(), before + 2);
    MobImageStorage::store(MobImageContainer<float>(4, 4, 2, 1, -1.0f)); // counts 0 bytes
    EXPECT_EQ(MobImageStorage::size(), 10240 + 512 + 1600);

    MobImageStorage::release(0);
    EXPECT_EQ(MobImageStorage::size(), 512 + 1600);
    // Removes both entries of the host image, so its use count returns to the starting value.
    MobImageStorage::release(-1);
    EXPECT_EQ(MobImageStorage::size(), 512);
    EXPECT_EQ(host.useCount(), before);
    MobImageStorage::release(-2);
    EXPECT_EQ(MobImageStorage::size(), 0);
    EXPECT_EQ(d0.useCount(), 1); // the caller's handle still works
    MobImageStorage::store(host);
    EXPECT_EQ(MobImageStorage::size(), 800);
}

TEST_F(Storage, KeepsPooledBuffersFromBeingHandedOutAgain)
{
    MobImagePool::initialize();
    const MobImageRequest<float> r(64, 64, 1, 1, -1.0f, true, false);
    float* first = nullptr;
    {
        MobImage<float> a = MobImagePool::acquireHostImage(r, "");
        first = a.mData;
        // The storage's reference outlives the local handle, so the pool still sees the buffer as
        // in use and must hand out another one.
        MobImageStorage::store(a);
    }
    MobImage<float> b = MobImagePool::acquireHostImage(r, "");
    EXPECT_NE(b.mData, first);
    b = MobImage<float>();
    MobImageStorage::release(-2);
    // Two equally good buffers are idle now, and the pool prefers the earlier one, so the first
    // comes back.
    MobImage<float> c = MobImagePool::acquireHostImage(r, "");
    EXPECT_EQ(c.mData, first);
    MobImagePool::release(-2);
}

class Cache : public EmulatedDevice {
protected:
    void SetUp() override
    {
        EmulatedDevice::SetUp();
        MobImageCache::initialize();
    }
};

TEST_F(Cache, LeastRecentlyUsedEvictionAndCapacityRules)
{
    using I = MobImage<float>;
    MobImageCache::setCapacity<I>("lru", 2);
    I one(1, 1, 1, 1, -1.0f), two(1, 1, 1, 1, -1.0f), three(1, 1, 1, 1, -1.0f), again(1, 1, 1, 1, -1.0f);
    MobImageCache::store("lru", 1, one);
    MobImageCache::store("lru", 2, two);
    // This read is also what makes key 1 the more recent one. Storing key 3 in the full cache then
    // evicts key 2, although key 1 was stored earlier.
    EXPECT_EQ(MobImageCache::get<I>("lru", 1).mData, one.mData);
    MobImageCache::store("lru", 3, three);
    EXPECT_TRUE(MobImageCache::get<I>("lru", 2).empty());
    EXPECT_EQ(MobImageCache::get<I>("lru", 3).mData, three.mData);
    MobImageCache::store("lru", 1, again); // replaces
    EXPECT_EQ(MobImageCache::get<I>("lru", 1).mData, again.mData);

    struct Case {
        int set, expected;
    };
    // Capacities are clamped to the range 0 to 1000000: -5 becomes 0 and 2000000 becomes 1000000,
    // while 7 is kept.
    for (const Case& c : {Case{-5, 0}, Case{2000000, 1000000}, Case{7, 7}}) {
        MobImageCache::setCapacity<I>("lru", c.set);
        EXPECT_EQ(MobImageCache::capacity<I>("lru"), c.expected);
        EXPECT_TRUE(MobImageCache::get<I>("lru", 1).empty()); // emptied every time
    }
    // Clearing an unknown name does not create it, so its capacity still reads as -1.
    MobImageCache::clear<I>("never-used");
    EXPECT_EQ(MobImageCache::capacity<I>("never-used"), -1);
}

TEST_F(Cache, DeviceKeysFollowTheCurrentDevice)
{
    using D = MobDeviceImage<float>;
    MobImageCache::setCapacity<D>("dev", 1);
    D d(4, 4, 1, 1, -1.0f, true);
    MobImageCache::store("dev", 0, d);
    EXPECT_EQ(MobImageCache::get<D>("dev", 0).mData, d.mData);
    EXPECT_EQ(makeIndexedKey("dev", -1), "dev_-1");
    // The host key of the same name is another key.
    EXPECT_TRUE(MobImageCache::get<MobImage<float>>("dev", 0).empty());
    // Capacity 0 empties the entry, so the cache does not keep a device image past the end of the
    // test.
    MobImageCache::setCapacity<D>("dev", 0);
}

TEST_F(Cache, NoDeviceMeansNoDeviceEntries)
{
    // Pooled device items belong to the emulated backend and have to go before it is replaced.
    releasePooledDeviceItems();
    Dev::useNoneBackend();
    using D = MobDeviceImage<float>;
    // Without a device the setting is not recorded, so the capacity reads as -1 rather than 3.
    MobImageCache::setCapacity<D>("none", 3);
    EXPECT_EQ(MobImageCache::capacity<D>("none"), -1);
    EXPECT_TRUE(MobImageCache::get<D>("none", 0).empty());
}

TEST_F(Storage, PoolRefusesBuffersLargerThanTheMachine)
{
    MobImagePool::initialize();
    // 65536^3 x 4 floats does not fit in 64 bits; 32768^2 x 4 floats (16 GiB)
    // is larger than the host memory the provider reports.
    Platform::setTotalMemoryProvider([] { return std::uint64_t(8) << 30; });
    struct Case {
        unsigned int w, h, d, c;
    };
    for (const Case& c : {Case{65535, 65535, 65535, 4}, Case{32768, 32768, 4, 1}}) {
        try {
            MobImagePool::acquireHostImage(MobImageRequest<float>(c.w, c.h, c.d, c.c, -1.0f, true, false), "");
            ADD_FAILURE() << "accepted " << c.w << " x " << c.h << " x " << c.d;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "bad alloc: not enough host memory");
        }
    }
    Platform::setTotalMemoryProvider({});
    // The device now has 1 GiB, while the request needs 32768 x 32768 x 4 bytes = 4 GiB.
    backend->setTotalMemory(0, std::size_t(1) << 30);
    EXPECT_THROW(MobImagePool::acquireDeviceImage(MobImageRequest<float>(32768, 32768, 1, 1, -1.0f, true, false), ""),
                 std::runtime_error);
    // 2^15 x 2^15 x 4 slices x 4 bytes = 2^34, which no longer fits in 32 bits, so the product has
    // to be formed in 64.
    EXPECT_EQ(MobImagePool::requestBytes(32768, 32768, 4, 1, 4), std::uint64_t(16) << 30);
}

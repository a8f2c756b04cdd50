/*
 * Runs the device image and the device image container against an emulated backend that counts
 * live allocations and can be told to fail a chosen call. The ownership checks compare that count
 * with one taken earlier in the same test, so they depend on differences and not on an absolute
 * number. Data is checked by uploading a host image, passing it through copies, clones or other
 * layouts, and downloading it again for an element by element comparison.
 */
#include <gtest/gtest.h>

#include "DeviceSupport.h"
#include "MobCuda/MobDeviceImage.h"
#include "TestSupport.h"

#include <array>
#include <functional>

TEST_F(EmulatedDevice, HandlesShareAndFreeWithTheLastCopy)
{
    const std::size_t before = backend->allocationCount(0);
    {
        // An image made without dimensions owns nothing, so copying and assigning it leaves the
        // use count at 0 and the backend untouched.
        MobDeviceImage<float> empty;
        MobDeviceImage<float> copy(empty);
        copy = empty;
        EXPECT_EQ(copy.useCount(), 0);
    }
    EXPECT_EQ(backend->allocationCount(0), before);

    MobDeviceImage<float> view;
    {
        MobDeviceImage<float> img(8, 4, 3, 1, -1.0f, true);
        EXPECT_EQ(backend->allocationCount(0), before + 1);
        // Self-assignment must neither drop the last reference nor add one; releasing before
        // taking over would free the buffer here.
        img = img;
        EXPECT_EQ(img.useCount(), 1);
        {
            // With false as the sixth argument the image only refers to the given memory: it has
            // no use count, and its end must not free the buffer of img.
            MobDeviceImage<float> wrap(img.data(), 8, 4, 3, 1, false, -1.0f, true, img.pitch());
            EXPECT_EQ(wrap.useCount(), 0);
        }
        EXPECT_EQ(backend->allocationCount(0), before + 1);
        // A slice shares ownership with its parent. The allocation therefore outlives img and goes
        // only when view is replaced further down.
        view = img.slice(2);
        EXPECT_EQ(reinterpret_cast<char*>(view.data()) - reinterpret_cast<char*>(img.data()),
                  std::ptrdiff_t(2) * img.pitch() * 4);
    }
    EXPECT_EQ(backend->allocationCount(0), before + 1);
    view = MobDeviceImage<float>();
    EXPECT_EQ(backend->allocationCount(0), before);
}

TEST_F(EmulatedDevice, PitchAndAddressArithmetic)
{
    MobDeviceImage<float> linear(3, 2, 2, 2, -1.0f, false);
    // 3 pixels of 2 channels of 4 bytes give rows of 24 bytes without padding, and 2 such rows put
    // slice 1 at byte 48.
    EXPECT_EQ(linear.pitch(), 24u);
    EXPECT_EQ(reinterpret_cast<char*>(linear.slice(1).data()) - reinterpret_cast<char*>(linear.data()), 48);

    MobDeviceImage<float> pitched(50, 10, 1, 2, -1.0f, true);
    ASSERT_EQ(pitched.pitch(), 512u); // rows rounded as a device does
    // The 400 bytes of a row are padded to 512, which is 128 floats. Row 3 starts at 3 * 128 =
    // 384, and pixel 5 adds 5 * 2 channels to reach 394.
    EXPECT_EQ(pitched.pitchElements(), 128u);
    EXPECT_EQ(pitched.row(3) - pitched.data(), 384);
    EXPECT_EQ(pitched.pixel(5, 3) - pitched.data(), 394);
    EXPECT_EQ(pitched.sliceElements(), 1280u);
    EXPECT_EQ(pitched.byteSize(), 5120u);
}

TEST_F(EmulatedDevice, UploadAndDownloadKeepEveryElement)
{
    MobImage<float> host = randomImage(13, 7, 3, 2);
    for (bool pitched : {true, false}) {
        MobDeviceImage<float> dev(host, pitched);
        EXPECT_EQ(dev.undefinedValue(), host.undefinedValue());
        EXPECT_EQ(dev.slices(), 3u);
        MobImage<float> back(dev);
        EXPECT_TRUE(sameElements(host, back)) << pitched;
        MobImage<float> into(13, 7, 3, 2, 0.0f);
        into.copyFrom(dev);
        EXPECT_TRUE(sameElements(host, into)) << pitched;

        // Here the copy gets the layout opposite to that of dev, so source and destination pitches
        // differ and rows must be moved one by one.
        MobDeviceImage<float> copy(dev.data(), 13, 7, 3, 2, true, -1.0f, !pitched, dev.pitch());
        EXPECT_TRUE(sameElements(host, MobImage<float>(copy)));
        MobDeviceImage<float> same(13, 7, 3, 2, -1.0f, pitched);
        same.copyFrom(dev);
        EXPECT_TRUE(sameElements(host, MobImage<float>(same)));
        MobDeviceImage<float> cloned = dev.clone();
        // A clone is packed tightly even when its source is padded: 104 bytes per row in both
        // rounds of the loop.
        EXPECT_EQ(cloned.pitch(), 13u * 2 * 4);
        EXPECT_TRUE(sameElements(host, MobImage<float>(cloned)));
    }
    MobDeviceImage<float> dev(host, true);
    dev.setZero();
    MobImage<float> zero(dev);
    EXPECT_EQ(*std::max_element(zero.data(), zero.data() + zero.elementCount()), 0.0f);
}

TEST_F(EmulatedDevice, CopiesBetweenDifferentSizesStayInside)
{
    MobDeviceImage<float> big(300, 20, 1, 1, -1.0f, true);   // pitch 1536
    MobDeviceImage<float> small(10, 5, 1, 1, -1.0f, false); // pitch 40
    EXPECT_NO_THROW(small.copyFrom(big));
    EXPECT_NO_THROW(big.copyFrom(small));
    MobImage<float> host(4, 2, 1, 1, 0.0f);
    EXPECT_NO_THROW(host.copyFrom(big));
}

TEST_F(EmulatedDevice, FailedCopiesAndAllocationsThrow)
{
    MobImage<float> host = randomImage(4, 4);
    // The copy fails once the image has its buffer. A constructor that throws never gets its
    // destructor run, so the count shows that the buffer is given back by other means.
    backend->injectFailure(Dev::Call::Memcpy2D, Dev::ErrorInvalidValue);
    const std::size_t before = backend->allocationCount(0);
    EXPECT_THROW((MobDeviceImage<float>(host, true)), std::runtime_error);
    EXPECT_EQ(backend->allocationCount(0), before);
    backend->injectFailure(Dev::Call::MallocPitch, Dev::ErrorMemoryAllocation);
    try {
        MobDeviceImage<float> img(host, true);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "out of memory");
    }
}

TEST_F(EmulatedDevice, ContainerConstructionAndFilling)
{
    const std::size_t before = backend->allocationCount(0);
    // A zero in any one dimension gives an empty container that still has a use count of 1 but
    // allocates nothing.
    for (auto dims : {std::array<unsigned, 4>{0, 4, 3, 1}, {4, 0, 3, 1}, {4, 4, 0, 1}, {4, 4, 3, 0}}) {
        MobDeviceImageContainer<float> c(dims[0], dims[1], dims[2], dims[3], -1.0f);
        EXPECT_TRUE(c.empty());
        EXPECT_EQ(c.useCount(), 1);
    }
    EXPECT_EQ(backend->allocationCount(0), before);

    MobDeviceImageContainer<float> c(50, 6, 3, 1, 7.0f);
    EXPECT_EQ(c.pitchElements(), 128u);
    // The first entry starts as a non-null value and the undefined values start at 0, so the
    // checks show that the downloads really wrote here.
    float* pointers[3] = {reinterpret_cast<float*>(1), nullptr, nullptr};
    float undefined[3] = {0, 0, 0};
    MobCuda::copyDeviceToHost(pointers, c.devicePointers(), sizeof pointers);
    MobCuda::copyDeviceToHost(undefined, c.deviceUndefinedValues(), sizeof undefined);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pointers[i], nullptr);
        EXPECT_EQ(undefined[i], 7.0f);
    }

    MobDeviceImage<float> a(50, 6, 1, 1, 1.0f, true), b(50, 6, 2, 1, 2.0f, true), d(50, 6, 1, 1, 3.0f, true);
    // The images become the entries in argument order, each with its own undefined value. That b
    // has two slices is no obstacle.
    c.set(a, b, d);
    EXPECT_EQ(c.pointer(1), b.data());
    MobCuda::copyDeviceToHost(pointers, c.devicePointers(), sizeof pointers);
    MobCuda::copyDeviceToHost(undefined, c.deviceUndefinedValues(), sizeof undefined);
    EXPECT_EQ(pointers[2], d.data());
    EXPECT_EQ(undefined[1], 2.0f);

    MobDeviceImage<float> wide(51, 6, 1, 1, 1.0f, true), linear(50, 6, 1, 1, 1.0f, false);
    // Refused in turn are four images for three places, a width of 51 instead of 50, and a linear
    // image whose pitch is 200 bytes instead of 512.
    std::function<void()> cases[] = {[&] { c.set(a, b, d, a); }, [&] { c.set(a, wide, d); }, [&] { c.set(linear, b, d); }};
    for (auto& bad : cases) {
        try {
            bad();
            FAIL();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "invalid device image container");
        }
    }
    // The reshaped container shares the storage, hence the use count of 2, and keeps the pitch of
    // 128 although rows of 20 floats would need less.
    MobDeviceImageContainer<float> r = c.reshaped(20, 3, 2);
    EXPECT_EQ(c.useCount(), 2);
    EXPECT_EQ(r.pitchElements(), 128u);
    EXPECT_EQ(r.count(), 2u);
}

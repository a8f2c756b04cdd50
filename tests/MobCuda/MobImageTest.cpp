/*
 * Checks MobImage, a reference-counted 4-D pixel buffer, through small images whose contents are
 * known by hand. The early tests follow the buffer's life: copies and slices share it and raise
 * the use count, while clone makes a new one. Later tests cover host memory limits, interpolation,
 * undefined values and the exchange with CImg. The memory tests change a limit that stays set on
 * the running thread, so they put it back to 0 before they end.
 */
#include <gtest/gtest.h>

#include "MobCuda/MobImage.h"
#include "Platform/SystemInfo.h"
#include "TestSupport.h"

#include <thread>

TEST(MobImage, EmptyImagesCopyAndReleaseToNothing)
{
    MobImage<float> a;
    MobImage<float> b(a);
    MobImage<float> c;
    c = a;
    EXPECT_EQ(b.data(), nullptr);
    EXPECT_EQ(c.useCount(), 0);
    c.release();
    EXPECT_EQ(c.byteLength(), 0u);
    EXPECT_FALSE(c.owns());
}

TEST(MobImage, CopiesShareTheBufferAndSelfAssignmentKeepsTheCount)
{
    MobImage<float> a(4, 3, 2, 2, -1.0f);
    EXPECT_EQ(a.byteLength(), 4u * 3 * 2 * 2 * 4);
    EXPECT_EQ(a.useCount(), 1);
    {
        MobImage<float> b(a);
        EXPECT_EQ(a.useCount(), 2);
        // Assigning an image to itself must not drop the count to zero and free the buffer on the
        // way.
        b = b;
        EXPECT_EQ(a.useCount(), 2);
        b(1, 2, 1, 1) = 5.0f;
    }
    EXPECT_EQ(a.useCount(), 1);
    EXPECT_EQ(a(1, 2, 1, 1), 5.0f);
    // The channel runs fastest, then x, y and z. Here the offset is ((1 * 3 + 2) * 4 + 1) * 2 + 1
    // = 43 of 48 elements.
    EXPECT_EQ(&a(1, 2, 1, 1), a.data() + ((1 * 3 + 2) * 4 + 1) * 2 + 1);
}

TEST(MobImage, SliceViewsWriteIntoAndOutliveTheParent)
{
    MobImage<float> view;
    {
        MobImage<float> parent(3, 2, 4, 1, -1.0f);
        for (std::uint64_t i = 0; i < parent.elementCount(); ++i)
            parent.mData[i] = static_cast<float>(i);
        // A slice has 3 * 2 = 6 elements, so slice 3 starts at value 18 and its pixel (2, 1) holds
        // 18 + 1 * 3 + 2 = 23.
        view = parent.slice(3);
        MobImage<float> two = parent.slices(1, 2);
        // The view begins at slice 1, so its z = 1 is the parent's z = 2.
        two(2, 1, 1, 0) = 99.0f;
        EXPECT_EQ(parent(2, 1, 2, 0), 99.0f);
        EXPECT_EQ(two.byteLength(), 3u * 2 * 2 * 4);
        EXPECT_EQ(parent.useCount(), 3);
    }
    // The parent and the second view are gone, and the remaining view alone keeps the buffer
    // alive.
    EXPECT_EQ(view.useCount(), 1);
    EXPECT_EQ(view.depth(), 1u);
    EXPECT_EQ(view(0, 0), 18.0f);
    EXPECT_EQ(view(2, 1), 23.0f);
}

TEST(MobImage, OutOfRangeAccessIsReportedAndTouchesNothingOutside)
{
    LogCapture log;
    MobImage<float> img = constantImage(2, 2, 1.0f);
    // Offset 2 would still lie inside the buffer, at pixel (0, 1), so each coordinate has to be
    // checked against its own size.
    img(2, 0) = 42.0f;
    img(0, 0, 1) = 42.0f;
    EXPECT_EQ(log.count("x < mWidth && y < mHeight && z < mDepth && channel < mChannels"), 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(img.mData[i], 1.0f);
}

TEST(MobImage, CloneCopiesPixelsIntoANewBuffer)
{
    MobImage<float> a = randomImage(5, 4, 2, 3);
    MobImage<float> b = MobImage<float>::clone(a);
    EXPECT_NE(a.data(), b.data());
    EXPECT_TRUE(sameElements(a, b));
    EXPECT_EQ(b.useCount(), 1);
}

TEST(MobImage, ToFloatAndTransposed)
{
    MobImage<unsigned char> g(3, 1, 1, 1, 255);
    g.mData[0] = 0;
    g.mData[1] = 7;
    g.mData[2] = 255;
    MobImage<float> f = g.toFloat();
    EXPECT_EQ(f.undefinedValue(), 255.0f);
    EXPECT_EQ(f(1, 0), 7.0f);
    MobImage<float> row = randomImage(1, 5, 1, 1, 3, 0, 1, 9.0f);
    MobImage<float> col = row.transposed();
    EXPECT_EQ(col.width(), 5u);
    EXPECT_EQ(col.height(), 1u);
    // The transposed image has -1 as its undefined value, not the 9 given to the source.
    EXPECT_EQ(col.undefinedValue(), -1.0f);
    for (unsigned int i = 0; i < 5; ++i)
        EXPECT_EQ(col(i, 0), row(0, i));
}

TEST(MobImage, ByteLengthIsSixtyFourBit)
{
    // 65536 x 32768 x 1 x 1 floats is 8 GiB: the length must not wrap.
    EXPECT_EQ(MobImage<float>::elementCount(65536, 32768, 1, 1) * sizeof(float), std::uint64_t(1) << 33);
    // The null view owns nothing and is never read; only its sizes matter.
    MobImage<float> view(nullptr, 65536, 32768, 1, 1, false, -1.0f);
    EXPECT_EQ(view.byteLength(), std::uint64_t(1) << 33);
}

TEST(MobImage, HostMemoryRule)
{
    // Runs on each way out of the test, so the fake providers and the fraction do not reach later
    // tests.
    struct Restore {
        ~Restore()
        {
            Platform::setMemoryProvider({});
            Platform::setTotalMemoryProvider({});
            usableHostMemoryFraction = 0.0f;
        }
    } restore;
    // A failed memory query refuses every request while a fraction is set.
    Platform::setMemoryProvider([] { return std::uint64_t(0); });
    Platform::setTotalMemoryProvider([] { return std::uint64_t(0); });
    usableHostMemoryFraction = 0.5f;
    // The inner catch checks the message and throws again, so that the outer macro still sees the
    // type.
    EXPECT_THROW(
        {
            try {
                MobImage<float> img(4, 4, 1, 1, -1.0f);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "bad alloc: not enough host memory");
                throw;
            }
        },
        std::runtime_error);
    // Total 1000, fraction 0.75: the reserve is 250; 1250 available leaves
    // exactly the reserve after 1000 bytes.
    Platform::setMemoryProvider([] { return std::uint64_t(1250); });
    Platform::setTotalMemoryProvider([] { return std::uint64_t(1000); });
    usableHostMemoryFraction = 0.75f;
    EXPECT_NO_THROW((MobImage<unsigned char>(1000, 1, 1, 1, 0)));
    // 1250 - 1001 = 249 bytes would remain, one less than the reserve.
    EXPECT_THROW((MobImage<unsigned char>(1001, 1, 1, 1, 0)), std::runtime_error);
    // Without a fraction nothing is checked.
    usableHostMemoryFraction = 0.0f;
    EXPECT_NO_THROW((MobImage<unsigned char>(5000, 1, 1, 1, 0)));
}

TEST(MobImage, FractionIsPerThread)
{
    usableHostMemoryFraction = 0.5f;
    // Starts at a value the thread cannot leave by chance: 0 must come from the new thread's own
    // copy.
    float seen = -1.0f;
    std::thread t([&] { seen = usableHostMemoryFraction; });
    t.join();
    EXPECT_EQ(seen, 0.0f);
    EXPECT_EQ(hostMemoryFraction, 0.5f);
    usableHostMemoryFraction = 0.0f;
}

TEST(MobImage, LinearAtClampsAndInterpolates)
{
    MobImage<float> img(2, 2, 1, 1, -1.0f);
    img(0, 0) = 0;
    img(1, 0) = 10;
    img(0, 1) = 20;
    img(1, 1) = 30;
    EXPECT_FLOAT_EQ(img.linearAt(0.5f, 0.5f), 15.0f);
    EXPECT_FLOAT_EQ(img.linearAt(-3.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(img.linearAt(1.0f, 1.0f), 30.0f);
    // x is clamped to 1, then y gives 10 + 0.25 * (30 - 10) = 15.
    EXPECT_FLOAT_EQ(img.linearAt(7.0f, 0.25f), 15.0f);
}

TEST(MobImage, MultiplyRespectsBothUndefinedValues)
{
    MobImage<float> a = constantImage(3, 1, 2.0f, 1, 1, -1.0f);
    MobImage<float> b = constantImage(3, 1, 5.0f, 1, 1, 0.0f);
    a(0, 0) = -1.0f;
    b(1, 0) = 0.0f;
    // An undefined pixel on either side leaves a's pixel as it was; only the third is multiplied,
    // 2 * 5 = 10.
    a.multiply(b);
    EXPECT_EQ(a(0, 0), -1.0f);
    EXPECT_EQ(a(1, 0), 2.0f);
    EXPECT_EQ(a(2, 0), 10.0f);
}

#include "MobCuda/MobImageCImg.h"

TEST(MobImage, CImgConversionsReorderThePlanes)
{
    cimg_library::CImg<unsigned char> planar(3, 2, 2, 3);
    int i = 0;
    // The loop runs x fastest and c slowest, so the values 0 to 35 equal the planar offsets;
    // channel 1 of the first pixel is 12.
    cimg_forXYZC(planar, x, y, z, c) planar(x, y, z, c) = static_cast<unsigned char>(i++);
    MobImage<unsigned char> img = toMobImage(planar);
    EXPECT_EQ(img.undefinedValue(), 255);
    EXPECT_EQ(img.depth(), 2u);
    EXPECT_EQ(img.channels(), 3u);
    EXPECT_EQ(img(2, 1, 1, 2), planar(2, 1, 1, 2));
    EXPECT_EQ(img.data()[1], planar(0, 0, 0, 1)); // channels interleaved
    cimg_library::CImg<unsigned char> back = toCImg(img);
    EXPECT_TRUE(back == planar);
    EXPECT_EQ(toMobImage(cimg_library::CImg<float>(2, 2, 1, 1, 0.0f)).undefinedValue(), -1.0f);
}

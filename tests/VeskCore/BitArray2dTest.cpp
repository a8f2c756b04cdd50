// Golden ".bim" files in tests/data/masks hold the documented examples.
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "CImg.h"
#include "VeskCore/BitArray2d.h"
#include "VeskCore/ObjectSystems/Stream.h"
#include "VeskCore/Random.h"
#include "support/TestPaths.h"

using VeskCore::BitArray2d;

namespace {

// Reads in binary mode so that no byte is translated. A file that cannot be opened yields an empty
// string, which then fails the comparison.
std::string golden(const char* name)
{
    std::ifstream in(std::string(VESK_TEST_DATA_DIR) + "/masks/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string saved(const BitArray2d& mask)
{
    std::ostringstream out(std::ios::binary);
    EXPECT_TRUE(mask.save(out));
    return out.str();
}

BitArray2d loaded(const std::string& bytes)
{
    std::istringstream in(bytes, std::ios::binary);
    BitArray2d mask;
    mask.load(in);
    return mask;
}

// Read column by column from the top, the pixels are 0 0, 1 1, 0 1, which gives the runs 2, 2, 1,
// 1 used throughout these tests.
BitArray2d example()
{
    BitArray2d m(3, 2);
    m(1, 0) = true;
    m(1, 1) = true;
    m(2, 1) = true;
    return m;
}

BitArray2d randomMask(std::uint32_t w, std::uint32_t h, unsigned seed)
{
    VeskCore::Random rng(seed);
    BitArray2d m(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            m(x, y) = rng.next() % 3 == 0;
    return m;
}

// Builds the file by hand: width, height, run count, then the runs, each as four bytes with the
// lowest first. Runs alternate between clear and set pixels and begin with clear. A nonzero n
// replaces the true count, to forge a header.
std::string bim(std::uint32_t w, std::uint32_t h, std::initializer_list<std::uint32_t> runs, std::uint32_t n = 0)
{
    std::string s;
    auto put = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(w);
    put(h);
    put(n ? n : static_cast<std::uint32_t>(runs.size()));
    for (std::uint32_t r : runs)
        put(r);
    return s;
}

} // namespace

TEST(BitArray2d, BitLayout)
{
    BitArray2d m(9, 2);
    m(8, 1) = true;
    m(0, 0) = true;
    EXPECT_EQ(m.get(8, 1), 1);
    EXPECT_EQ(m.get(7, 1), 0);
    EXPECT_TRUE(m(0, 0));
    m(0, 0) = false;
    EXPECT_EQ(m.get(0, 0), 0);
    EXPECT_EQ(m.getWidth(), 9u);
    EXPECT_EQ(m.getHeight(), 2u);
    // Bit 8 of row 1 is bit 0 of the row's second byte; padding stays clear.
    const BitArray2d back = loaded(saved(m));
    EXPECT_EQ(back, m);
}

TEST(BitArray2d, GoldenFiles)
{
    EXPECT_EQ(saved(example()), golden("example-3x2.bim"));
    // Twelve header bytes plus four runs of four bytes each.
    EXPECT_EQ(example().getStreamingSize(), 28);
    EXPECT_EQ(loaded(golden("example-3x2.bim")), example());

    BitArray2d one(1, 1);
    one(0, 0) = true;
    EXPECT_EQ(saved(one), golden("single-set-1x1.bim"));
    EXPECT_EQ(loaded(golden("single-set-1x1.bim")), one);

    EXPECT_EQ(saved(BitArray2d()), golden("empty-0x0.bim"));
    // Even a mask without pixels stores one run of length zero, hence 12 + 4 bytes.
    EXPECT_EQ(BitArray2d().getStreamingSize(), 16);
    EXPECT_EQ(loaded(golden("empty-0x0.bim")).getWidth(), 0u);

    EXPECT_EQ(saved(BitArray2d(4, 0)), golden("width4-height0.bim"));
    EXPECT_EQ(BitArray2d(4, 0).getStreamingSize(), 16);
    EXPECT_EQ(loaded(golden("width4-height0.bim")).getWidth(), 4u);
}

TEST(BitArray2d, UniformMasksAndRandomRoundTrip)
{
    BitArray2d clear(5, 3), full(5, 3);
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 5; ++x)
            full(x, y) = true;
    EXPECT_EQ(saved(clear), bim(5, 3, {15}));
    // The first run always counts clear pixels, so a full mask starts with a run of 0.
    EXPECT_EQ(saved(full), bim(5, 3, {0, 15}));
    // Widths just below, at and above a byte boundary, plus 33, whose last pixel needs a fifth
    // byte in each row.
    for (std::uint32_t w : {1u, 7u, 8u, 9u, 33u}) {
        const BitArray2d m = randomMask(w, 13, w);
        const std::string bytes = saved(m);
        EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), m.getStreamingSize());
        EXPECT_EQ(loaded(bytes), m) << w;
    }
}

// Runs that span whole columns, partial columns and byte boundaries build
// the same mask as pixel-by-pixel setting; an empty mask of a huge width
// costs nothing.
TEST(BitArray2d, LongRunsAndEmptyMasks)
{
    BitArray2d m(45, 7);
    // Down the columns of 7 this gives runs of 21 clear, 189 set, 10 clear, 66 set and 29 clear,
    // 315 pixels in total. The third run joins column 30 to the top of column 31, and the fourth
    // ends one pixel short of column 40's foot.
    for (std::uint32_t x = 0; x < 45; ++x)
        for (std::uint32_t y = 0; y < 7; ++y)
            m(x, y) = (x >= 3 && x < 30) || (x == 31 && y > 2) || (x >= 32 && x < 41 && !(x == 40 && y == 6));
    const std::string bytes = saved(m);
    EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), m.getStreamingSize());
    EXPECT_EQ(loaded(bytes), m);

    const BitArray2d wide = loaded(bim(0xFE000001u, 0, {0}));
    EXPECT_EQ(wide.getWidth(), 0xFE000001u);
    EXPECT_EQ(wide.getStreamingSize(), 16);
    EXPECT_EQ(saved(wide), bim(0xFE000001u, 0, {0}));
}

TEST(BitArray2d, MalformedFilesThrowAndKeepTheMask)
{
    // The intact form is {2, 2, 1, 1}, which adds up to 6 pixels. In the last case the run equals
    // 65536 * 65535 = 4294901760 pixels, so the data is consistent and the size limit alone has to
    // reject it.
    const std::string cases[] = {
        bim(3, 2, {2, 2, 1, 1}).substr(0, 10),     // ends inside the header
        bim(3, 2, {2, 2, 1, 1}).substr(0, 24),     // ends inside the runs
        bim(3, 2, {}, 0).substr(0, 12),            // no run
        bim(3, 2, {2, 2, 1}),                      // runs cover 5 of 6 pixels
        bim(3, 2, {2, 2, 1, 2}),                   // runs beyond the last pixel
        bim(3, 2, {2, 0, 3, 1}),                   // a zero run after the first
        bim(0xFFFFFFFFu, 0xFFFFFFFFu, {0}),        // size beyond the cap
        bim(3, 2, {6}, 0x40000000u),               // a count the data does not back
        bim(100000, 100000, {0xFFFFFFFFu}),        // 10^10 pixels
        bim(1, 0xFFFFFFFFu, {0xFFFFFFFFu}),        // 4 GiB of padded rows
        bim(0x10000, 0xFFFF, {0xFFFF0000u}),       // 512 MiB, beyond the byte cap
    };
    for (const std::string& bytes : cases) {
        // Starts from a mask with content, so that a load which clears or partly fills it before
        // throwing is noticed.
        BitArray2d mask = example();
        std::istringstream in(bytes, std::ios::binary);
        EXPECT_THROW(mask.load(in), std::runtime_error);
        EXPECT_EQ(mask, example());
    }
}

namespace {

class MaskHolder : public VeskCore::Object {
    VESK_DECLARE_PERSISTENT(MaskHolder)
public:
    BitArray2d mask;
    std::int64_t getStreamingSize(const std::string& v) const override
    {
        return Object::getStreamingSize(v) + mask.getStreamingSize();
    }
    void save(VeskCore::OutStream& s) override
    {
        const auto start = s.getBytesWritten();
        Object::save(s);
        mask.save(s);
        // The size is asked for with the class name to bypass virtual dispatch: a derived class
        // would otherwise report its own larger size here, before its part is written.
        s.checkSavedSize(start, MaskHolder::getStreamingSize(s.getVersion()));
    }
    void load(VeskCore::InStream& s) override
    {
        const auto start = s.getBytesRead();
        Object::load(s);
        // The size check is skipped when the mask did not load, since the bytes read would not
        // match then.
        if (mask.load(s))
            s.checkLoadedSize(start, getClassId(), MaskHolder::getStreamingSize(s.getVersion()));
    }
};
VESK_DEFINE_CLASS_ID(MaskHolder, ".TestMaskHolder");
VESK_REGISTER_PERSISTENT(MaskHolder, TestMaskHolder)

struct Loaded {
    bool ok = false;
    BitArray2d mask;
};

Loaded throughStream(const std::string& bytes, int mode)
{
    VeskCore::InStream in;
    std::istringstream input(bytes);
    Loaded result;
    result.ok = in.load(input, bytes.size(), "Pelvar_0430", mode);
    if (result.ok && in.getNumObjects() == 1) {
        VeskCore::Object* o = in.getObjectAt(0);
        // The cast relies on the stream holding a MaskHolder, as intoStream writes it. The mask is
        // copied out before the object is deleted, which is left to this caller.
        result.mask = static_cast<MaskHolder*>(o)->mask;
        delete o;
    }
    return result;
}

std::string intoStream(const BitArray2d& mask, int mode)
{
    // Done before saving, and throughStream does not repeat it, so a stream has to be written here
    // before one is read back.
    MaskHolder::initializeFactory();
    MaskHolder holder;
    holder.mask = mask;
    VeskCore::OutStream out;
    out.insert(&holder);
    std::ostringstream bytes;
    EXPECT_TRUE(out.save(bytes, "Pelvar_0430", mode));
    return bytes.str();
}

} // namespace

TEST(BitArray2d, ObjectStreamRoundTripInBothByteOrders)
{
    const BitArray2d m = randomMask(21, 17, 5);
    // The save and load modes go in pairs, 2 with 1 and 4 with 3, one pair for each byte order.
    for (int swap : {0, 2}) {
        const Loaded back = throughStream(intoStream(m, 2 + swap), 1 + swap);
        ASSERT_TRUE(back.ok) << swap;
        EXPECT_EQ(back.mask, m);
    }
    // A run count beyond the record fails the load.
    std::string bytes = intoStream(example(), 2);
    const std::string runs = bim(3, 2, {2, 2, 1, 1});
    const std::size_t at = bytes.find(runs.substr(0, 12));
    ASSERT_NE(at, std::string::npos);
    // The count occupies bytes 8 to 11 after the match, lowest first. Setting byte 10 turns 4 into
    // 0x00400004, over four million runs, and the stream must report failure through its result.
    bytes[at + 10] = 0x40;
    EXPECT_FALSE(throughStream(bytes, 1).ok);
}

TEST(BitArray2d, FromImageUsesTheLastChannel)
{
    cimg_library::CImg<unsigned int> rgba(4, 2, 1, 4, 0);
    // The threshold lies between these two values: 129 sets a pixel and 128 does not.
    rgba(0, 0, 0, 3) = 129;
    rgba(1, 0, 0, 3) = 128;
    rgba(2, 1, 0, 0) = 255; // first channel only
    rgba(3, 1, 0, 3) = 255;
    const BitArray2d m(rgba);
    EXPECT_EQ(m.getWidth(), 4u);
    EXPECT_EQ(m.getHeight(), 2u);
    EXPECT_EQ(m.get(0, 0), 1);
    EXPECT_EQ(m.get(1, 0), 0);
    EXPECT_EQ(m.get(2, 1), 0);
    EXPECT_EQ(m.get(3, 1), 1);

    cimg_library::CImg<unsigned char> grey(3, 1, 1, 1, 0);
    grey(2, 0) = 200;
    const BitArray2d g(grey);
    EXPECT_EQ(g.get(2, 0), 1);
    EXPECT_EQ(g.get(0, 0), 0);
}

TEST(BitArray2d, RemappingWithoutDistortionAndWithIt)
{
    Eigen::MatrixXd K(3, 3);
    K << 60, 0, 32, 0, 60, 24, 0, 0, 1;
    const BitArray2d m = randomMask(64, 48, 9);
    const Eigen::VectorXd zero = Eigen::VectorXd::Zero(5);
    // With zero coefficients both remappings must return each pixel unchanged, so a shift by even
    // one pixel would show up in the random pattern.
    EXPECT_EQ(m.distort(K, zero), m);
    EXPECT_EQ(m.undistort(K, zero), m);

    // A disc around the principal point: strong barrel distortion shrinks it
    // in the photograph; undistorting brings it back up to rounding.
    BitArray2d disc(64, 48);
    for (std::uint32_t y = 0; y < 48; ++y)
        for (std::uint32_t x = 0; x < 64; ++x)
            disc(x, y) = (x - 32.0) * (x - 32.0) + (y - 24.0) * (y - 24.0) < 20.0 * 20.0;
    Eigen::VectorXd d = Eigen::VectorXd::Zero(5);
    d(0) = -0.5;
    const BitArray2d photo = disc.distort(K, d);
    int before = 0, after = 0, differ = 0;
    const BitArray2d back = photo.undistort(K, d);
    for (std::uint32_t y = 0; y < 48; ++y) {
        for (std::uint32_t x = 0; x < 64; ++x) {
            before += disc.get(x, y);
            after += photo.get(x, y);
            differ += disc.get(x, y) != back.get(x, y);
        }
    }
    EXPECT_LT(after, before);
    // The disc covers about 1257 pixels, so roughly 250 may differ after both remappings, mostly a
    // matter of its rim.
    EXPECT_LT(differ, before / 5);

    // Sources left of the first column or above the first row read the
    // border: a pincushion shift of every pixel stays inside the mask.
    Eigen::VectorXd pin = Eigen::VectorXd::Zero(5);
    pin(0) = 0.8;
    BitArray2d corner(64, 48);
    corner(0, 0) = true;
    const BitArray2d spread = corner.undistort(K, pin);
    EXPECT_EQ(spread.get(0, 0), 1);
    // A mask without pixels passes through the remapping and stays empty.
    EXPECT_EQ(BitArray2d().distort(K, d).getWidth(), 0u);
}

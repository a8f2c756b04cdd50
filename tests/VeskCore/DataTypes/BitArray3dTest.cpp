// The 3-D bit array: voxel access, the depth check and both stream forms,
// including streams that end early or contradict their sizes.
#include <gtest/gtest.h>

#include "VeskCore/DataTypes/BitArray3d.h"
#include "VeskCore/ObjectSystems/Stream.h"
#include "support/LogCapture.h"

#include <sstream>

using VeskCore::BitArray3d;

namespace {

// Sets the voxels where 7x + 3y + z is divisible by 5, such as (1,1,0) with 10. The result depends
// on the sizes alone, so two calls with equal sizes give equal grids, and the tests below compare
// against a second call.
BitArray3d pattern(int w, int h, unsigned d)
{
    BitArray3d g(w, h, d);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            for (unsigned z = 0; z < d; ++z)
                if ((x * 7 + y * 3 + static_cast<int>(z)) % 5 == 0)
                    g.at(x, y, z) = true;
    return g;
}

} // namespace

TEST(BitArray3dTest, SetsAndReadsSingleVoxels)
{
    BitArray3d g(4, 4, 4);
    g.at(1, 2, 3) = true;
    // Walks all 64 voxels, so a write that also hits a neighbour is noticed, not just one that
    // misses its target.
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            for (unsigned z = 0; z < 4; ++z)
                EXPECT_EQ(g.get(x, y, z), x == 1 && y == 2 && z == 3 ? 1 : 0);
    g.at(1, 2, 3) = false;
    EXPECT_EQ(g.get(1, 2, 3), 0);

    // A width that is not a multiple of 8 keeps every column.
    BitArray3d wide(13, 2, 1);
    // Columns 7 and 8 lie on either side of a multiple of 8, and 12 is the last column. Their
    // clear neighbours are read too, to catch bits that land in the wrong place.
    wide.at(12, 1, 0) = true;
    wide.at(7, 1, 0) = true;
    EXPECT_EQ(wide.get(12, 1, 0), 1);
    EXPECT_EQ(wide.get(11, 1, 0), 0);
    EXPECT_EQ(wide.get(8, 1, 0), 0);
    EXPECT_EQ(wide.get(7, 1, 0), 1);

    const BitArray3d copy = g;
    EXPECT_EQ(copy, g);
}

TEST(BitArray3dTest, ReportsAccessBeyondTheDepth)
{
    const BitArray3d g(2, 2, 3);
    VeskTest::LogCapture log;
    // Valid depths are 0 to 2, so 3 is the first one outside. The read gives 0 and a log message,
    // and the capture has to exist before the call to see it.
    EXPECT_EQ(g.get(0, 0, 3), 0);
    EXPECT_TRUE(log.contains("Invalid bitArray3D access"));
}

TEST(BitArray3dTest, ByteStreamRoundTripAndDamagedStreams)
{
    const BitArray3d g = pattern(13, 5, 3);
    std::stringstream s;
    ASSERT_TRUE(g.write(s));
    const std::string bytes = s.str();
    EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), g.getStreamingSize());
    // The stream opens with width, height and depth as little-endian 32-bit numbers: 13, 5 and 3.
    // The explicit length 12 is needed because a string built from the literal alone would end at
    // the first zero byte.
    EXPECT_EQ(bytes.substr(0, 12), std::string("\x0d\0\0\0\x05\0\0\0\x03\0\0\0", 12));

    BitArray3d back;
    std::istringstream in(bytes);
    ASSERT_TRUE(back.read(in));
    EXPECT_EQ(back, g);
    EXPECT_EQ(back.getWidth(), 13);
    EXPECT_EQ(back.getDepth(), 3u);

    // Every truncation fails and leaves the grid as it was.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        // Each cut starts from a new small grid whose sizes differ from the stream's, so a partly
        // applied read would show. Cut 0 is the empty stream.
        BitArray3d keep = pattern(2, 2, 2);
        std::istringstream part(bytes.substr(0, cut));
        EXPECT_FALSE(keep.read(part)) << cut;
        EXPECT_TRUE(part.fail());
        EXPECT_EQ(keep, pattern(2, 2, 2));
    }
    // A huge declared depth with no slices behind it fails without
    // allocating for it; so does a slice of another size.
    std::string deep = bytes;
    // Bytes 8 to 11 hold the depth, which becomes 0x7fffffff, or 2147483647.
    deep[8] = deep[9] = deep[10] = '\xff';
    deep[11] = '\x7f';
    std::istringstream deepIn(deep);
    EXPECT_FALSE(back.read(deepIn));
    std::string other = bytes;
    // The width now says 12 while the slices behind it were written for 13.
    other[0] = 12;
    std::istringstream otherIn(other);
    EXPECT_FALSE(back.read(otherIn));
    EXPECT_EQ(back, g);
}

namespace {

// Wraps a grid in a persistent object so that the grid's save and load run inside a real object
// record.
class GridHolder : public VeskCore::Object {
    VESK_DECLARE_PERSISTENT(GridHolder)
public:
    BitArray3d grid;
    std::int64_t getStreamingSize(const std::string& v) const override
    {
        return Object::getStreamingSize(v) + grid.getStreamingSize();
    }
    void save(VeskCore::OutStream& s) override
    {
        // Taken before the base class writes, because the size checked at the end includes the
        // base part.
        const auto start = s.getBytesWritten();
        Object::save(s);
        grid.save(s);
        // The qualified call keeps to this class's own size even if a derived class overrides
        // getStreamingSize.
        s.checkSavedSize(start, GridHolder::getStreamingSize(s.getVersion()));
    }
    void load(VeskCore::InStream& s) override
    {
        const auto start = s.getBytesRead();
        Object::load(s);
        // The expected size is computed from the grid just loaded, so it is compared only when
        // that load succeeded.
        if (grid.load(s))
            s.checkLoadedSize(start, getClassId(), GridHolder::getStreamingSize(s.getVersion()));
    }
};
VESK_DEFINE_CLASS_ID(GridHolder, ".TestGridHolder");
VESK_REGISTER_PERSISTENT(GridHolder, TestGridHolder)

} // namespace

TEST(BitArray3dTest, ObjectStreamRoundTripAndOversizedDepth)
{
    GridHolder::initializeFactory();
    GridHolder holder;
    holder.grid = pattern(9, 4, 5);
    VeskCore::OutStream out;
    out.insert(&holder);
    std::ostringstream bytes;
    ASSERT_TRUE(out.save(bytes, "Pelvar_0430", 2));

    // Loads one record and copies its grid out. On failure, or with any object count but one, the
    // target grid is left alone.
    const auto load = [](const std::string& data, BitArray3d* grid) {
        VeskCore::InStream in;
        std::istringstream input(data);
        const bool ok = in.load(input, data.size(), "Pelvar_0430", 1);
        if (ok && in.getNumObjects() == 1) {
            VeskCore::Object* o = in.getObjectAt(0);
            *grid = static_cast<GridHolder*>(o)->grid;
            // The loaded object is deleted here, after its grid has been copied.
            delete o;
        }
        return ok;
    };
    BitArray3d back;
    ASSERT_TRUE(load(bytes.str(), &back));
    EXPECT_EQ(back, holder.grid);

    // A depth the record cannot hold fails the load.
    std::string damaged = bytes.str();
    const std::string sizes("\x09\0\0\0\x04\0\0\0\x05\0\0\0", 12);
    // Searching for the sizes 9, 4 and 5 finds the grid without relying on how long the headers
    // before it are.
    const std::size_t at = damaged.find(sizes);
    ASSERT_NE(at, std::string::npos);
    // Byte 10 is the third byte of the depth, so 5 becomes 5 + 16 * 65536 = 1048581.
    damaged[at + 10] = 0x10;
    BitArray3d untouched;
    EXPECT_FALSE(load(damaged, &untouched));
}

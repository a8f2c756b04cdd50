/*
 * Holds a voxel grid as a vector of 2D masks, one per z, and turns it into bytes and back. write
 * and read work on a standard byte stream, save and load on an object stream; each hands the
 * slices to the mask's own method for that stream. Both readers parse into locals and assign the
 * members only after the last slice has passed, so a failure leaves the grid unchanged.
 * mSlices.size() stays equal to mDepth and each slice measures mWidth x mHeight, which get relies
 * on.
 */
#include "VeskCore/DataTypes/BitArray3d.h"

#include <istream>
#include <ostream>
#include <stdexcept>

#include "VeskCore/Assert.h"
#include "VeskCore/ObjectSystems/Stream.h"

namespace VeskCore {

namespace {

void putLittle32(std::ostream& out, std::uint32_t v)
{
    // Shifting makes the byte order independent of the host: 0x01020304 goes out as 04 03 02 01.
    const char b[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
    out.write(b, 4);
}

bool getLittle32(std::istream& in, std::uint32_t& v)
{
    // Unsigned, so that bytes from 0x80 up do not sign-extend into the higher bytes of v.
    unsigned char b[4];
    if (!in.read(reinterpret_cast<char*>(b), 4))
        return false;
    v = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
        (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    return true;
}

// Smallest stream form of one slice: width, height, run count, one run.
constexpr std::uint64_t kMinSliceBytes = 16;

} // namespace

BitArray3d::BitArray3d() : mWidth(0), mHeight(0), mDepth(0) {}

BitArray3d::BitArray3d(std::int32_t width, std::int32_t height, std::uint32_t depth)
    : mWidth(width), mHeight(height), mDepth(depth)
{
    // Has to precede the casts below, which would turn a width of -1 into 4294967295.
    VESK_THROW_CHECK(width >= 0 && height >= 0, "Negative BitArray3d size");
    mSlices.assign(depth, BitArray2d(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)));
}

BitArray3d::~BitArray3d() = default;

int BitArray3d::get(std::int32_t x, std::int32_t y, std::uint32_t z) const
{
    VESK_CHECK(z < mDepth, 0, "Invalid bitArray3D access");
    return mSlices[z].get(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
}

std::int64_t BitArray3d::getStreamingSize() const
{
    std::int64_t size = 12;
    for (const BitArray2d& slice : mSlices)
        size += slice.getStreamingSize();
    return size;
}

bool BitArray3d::write(std::ostream& output) const
{
    putLittle32(output, static_cast<std::uint32_t>(mWidth));
    putLittle32(output, static_cast<std::uint32_t>(mHeight));
    putLittle32(output, mDepth);
    for (const BitArray2d& slice : mSlices)
        if (!output || !slice.save(output))
            return false;
    // With depth 0 the loop does not run, and this test alone reports a failed header.
    return static_cast<bool>(output);
}

bool BitArray3d::read(std::istream& input)
{
    std::uint32_t width = 0, height = 0, depth = 0;
    // Sets the failbit also where the bytes were read without a stream error but do not fit
    // together, such as a slice of the wrong size.
    const auto fail = [&input]() {
        input.setstate(std::ios::failbit);
        return false;
    };
    if (!getLittle32(input, width) || !getLittle32(input, height) || !getLittle32(input, depth))
        return fail();
    // The members are signed: 0x80000000 would become a negative width.
    if (width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
        return fail();
    // Slices are appended as they are read, so a depth the data does not
    // back costs no more memory than the data itself.
    std::vector<BitArray2d> slices;
    for (std::uint32_t z = 0; z < depth; ++z) {
        BitArray2d slice;
        try {
            slice.load(input);
        } catch (const std::runtime_error&) {
            return fail();
        }
        if (slice.getWidth() != width || slice.getHeight() != height)
            return fail();
        slices.push_back(std::move(slice));
    }
    mWidth = static_cast<std::int32_t>(width);
    mHeight = static_cast<std::int32_t>(height);
    mDepth = depth;
    mSlices = std::move(slices);
    return true;
}

bool BitArray3d::save(OutStream& stream) const
{
    bool ok = stream.write(mWidth) && stream.write(mHeight) && stream.write(mDepth);
    for (std::size_t z = 0; ok && z < mSlices.size(); ++z)
        ok = mSlices[z].save(stream);
    return ok;
}

bool BitArray3d::load(InStream& stream)
{
    std::int32_t width = 0, height = 0;
    std::uint32_t depth = 0;
    if (!stream.read(width) || !stream.read(height) || !stream.read(depth))
        return false;
    // All slices are allocated at once below, so the depth is first held against the bytes left:
    // with 160 remaining, depth 11 needs 176 and is refused. In 32 bits a depth of 0x10000000
    // times 16 would wrap to 0.
    if (width < 0 || height < 0 || static_cast<std::uint64_t>(depth) * kMinSliceBytes > stream.remaining()) {
        stream.setError();
        return false;
    }
    std::vector<BitArray2d> slices(depth);
    for (BitArray2d& slice : slices) {
        if (!slice.load(stream))
            return false;
        // The slice cannot know the grid's size, so a mismatch has to be marked on the stream
        // here.
        if (slice.getWidth() != static_cast<std::uint32_t>(width) ||
            slice.getHeight() != static_cast<std::uint32_t>(height)) {
            stream.setError();
            return false;
        }
    }
    mWidth = width;
    mHeight = height;
    mDepth = depth;
    mSlices = std::move(slices);
    return true;
}

bool BitArray3d::operator==(const BitArray3d& other) const
{
    // The sizes count even without slices: 4 x 5 x 0 differs from 5 x 4 x 0.
    return mWidth == other.mWidth && mHeight == other.mHeight && mDepth == other.mDepth &&
           mSlices == other.mSlices;
}

} // namespace VeskCore

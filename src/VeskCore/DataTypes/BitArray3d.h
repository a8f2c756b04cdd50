#pragma once
// Dense three-dimensional grid of bits, one bit per voxel, held as a stack
// of two-dimensional masks: voxel (x, y, z) is bit (x, y) of slice z.
//
// Stream form: width, height and depth as 4-byte little-endian integers,
// then every slice in the mask's own form of the same kind of stream.
#include <cstdint>
#include <iosfwd>
#include <vector>

#include "VeskCore/BitArray2d.h"

namespace VeskCore {

class InStream;
class OutStream;

class BitArray3d {
public:
    BitArray3d();
    // Every bit 0. Negative sizes are a programming error.
    BitArray3d(std::int32_t width, std::int32_t height, std::uint32_t depth);
    ~BitArray3d();

    // 0 or 1; a z at or beyond the depth is reported and gives 0. x and y
    // are not tested.
    int get(std::int32_t x, std::int32_t y, std::uint32_t z) const;
    // Writable bit; no coordinate is tested.
    BitArray2d::BitReference at(std::int32_t x, std::int32_t y, std::uint32_t z)
    {
        return mSlices[z](static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    }

    std::int32_t getWidth() const { return mWidth; }
    std::int32_t getHeight() const { return mHeight; }
    std::uint32_t getDepth() const { return mDepth; }

    // Bytes that write and save produce.
    std::int64_t getStreamingSize() const;

    // Byte stream form. write returns false when the stream failed. read
    // replaces the grid; data that ends early or breaks the form fails
    // (false, with the stream's failbit set) and leaves the grid as it was.
    bool write(std::ostream& output) const;
    bool read(std::istream& input);

    // Object stream form: the sizes as 4-byte items, then the slices. A load
    // that meets invalid data marks the stream as failed, leaves the grid
    // as it was and returns false.
    bool save(OutStream& stream) const;
    bool load(InStream& stream);

    bool operator==(const BitArray3d& other) const;
    bool operator!=(const BitArray3d& other) const { return !(*this == other); }

private:
    std::int32_t mWidth;
    std::int32_t mHeight;
    std::uint32_t mDepth;
    std::vector<BitArray2d> mSlices;
};

} // namespace VeskCore

/*
 * Copies items between caller memory and a block, at a position that moves forward until open or
 * reset returns it to zero. The read and write calls all become one transfer, which checks the
 * bounds, copies, advances and swaps bytes. A nonzero mode marks the buffer as open and tells
 * transfer whether to swap.
 */
#include "VeskCore/InputOutput/BufferIO.h"

#include "VeskCore/Assert.h"
#include "VeskCore/InputOutput/Endian.h"

#include <cstring>
#include <limits>

namespace VeskCore {

BufferIO::BufferIO(std::uint64_t size, void* block, std::int32_t mode)
{
    VESK_CHECK(block && size != 0, , "Failed to open buffer.\n");
    mBlock = static_cast<unsigned char*>(block);
    mSize = size;
    mMode = mode;
}

bool BufferIO::open(std::uint64_t size, void* block, std::int32_t mode)
{
    VESK_CHECK(mMode == 0, false, "Buffer is already open.\n");
    VESK_CHECK(block && size != 0, false, "Failed to open buffer.\n");
    mBlock = static_cast<unsigned char*>(block);
    mSize = size;
    mPosition = 0;
    mMode = mode;
    return true;
}

void BufferIO::close()
{
    if (mMode != 0)
        reset();
}

void BufferIO::reset()
{
    mBlock = nullptr;
    mSize = 0;
    mPosition = 0;
    mMode = 0;
}

bool BufferIO::incrementPosition(std::uint64_t count)
{
    // mPosition never exceeds mSize, so this subtraction cannot wrap, while mPosition + count
    // could. With size 10 and position 8, a count of 3 fails and leaves the position at 10.
    if (count > mSize - mPosition) {
        mPosition = mSize;
        return false;
    }
    mPosition += count;
    return true;
}

bool BufferIO::transfer(std::size_t itemSize, std::uint64_t count, void* memory, bool reading)
{
    // Division avoids the product wrapping to a small number that would pass the bounds check
    // below.
    if (count != 0 && itemSize > std::numeric_limits<std::uint64_t>::max() / count) {
        mPosition = mSize;
        return false;
    }
    const std::uint64_t n = itemSize * count;
    if (n > mSize - mPosition) {
        mPosition = mSize;
        return false;
    }
    // A zero-byte transfer succeeds even on a closed buffer, where mBlock is null.
    if (n == 0)
        return true;
    unsigned char* at = mBlock + mPosition;
    if (reading)
        std::memcpy(memory, at, n);
    else
        std::memcpy(at, memory, n);
    mPosition += n;
    // The swap follows the copy and works on the destination, so a write leaves the caller's items
    // unchanged.
    if (itemSize > 1 && ((reading && mMode == 3) || (!reading && mMode == 4))) {
        unsigned char* target = reading ? static_cast<unsigned char*>(memory) : at;
        for (std::uint64_t i = 0; i < count; ++i)
            Endian::swap(itemSize, target + i * itemSize);
    }
    return true;
}

bool BufferIO::read(std::size_t itemSize, void* destination) { return transfer(itemSize, 1, destination, true); }

bool BufferIO::readN(std::size_t itemSize, std::int32_t count, void* destination)
{
    return transfer(itemSize, count > 0 ? static_cast<std::uint64_t>(count) : 0, destination, true);
}

bool BufferIO::write(std::size_t itemSize, const void* source)
{
    return transfer(itemSize, 1, const_cast<void*>(source), false);
}

bool BufferIO::writeN(std::size_t itemSize, std::int32_t count, const void* source)
{
    return transfer(itemSize, count > 0 ? static_cast<std::uint64_t>(count) : 0, const_cast<void*>(source), false);
}

} // namespace VeskCore

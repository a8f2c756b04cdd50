/*
 * Detects the host's byte order once at start-up and reverses the bytes of items in place. Working
 * byte by byte, it puts no alignment demand on the items, and swapping twice restores them.
 */
#include "VeskCore/InputOutput/Endian.h"

#include "VeskCore/Assert.h"

#include <algorithm>

namespace VeskCore {

namespace {
bool hostIsLittleEndian()
{
    // The value 1 has its nonzero byte at the lowest address only on a little-endian host.
    const std::uint32_t one = 1;
    return *reinterpret_cast<const unsigned char*>(&one) != 0;
}

inline void reverse(unsigned char* p, std::size_t size) { std::reverse(p, p + size); }
} // namespace

const bool Endian::sLittleEndian = hostIsLittleEndian();

void Endian::swap(std::size_t size, void* item)
{
    if (size != 2 && size != 4 && size != 8)
        VESK_ASSERT(false, "Size must be 2, 4 or 8.\n");
    // The bytes 01 02 03 04 become 04 03 02 01.
    reverse(static_cast<unsigned char*>(item), size);
}

void Endian::swap(std::size_t size, std::int32_t count, void* items)
{
    if (size != 2 && size != 4 && size != 8)
        VESK_ASSERT(false, "Size must be 2, 4 or 8.\n");
    unsigned char* p = static_cast<unsigned char*>(items);
    // A zero or negative count changes nothing.
    for (std::int32_t i = 0; i < count; ++i, p += size)
        reverse(p, size);
}

void Endian::swap2(void* item) { reverse(static_cast<unsigned char*>(item), 2); }
void Endian::swap4(void* item) { reverse(static_cast<unsigned char*>(item), 4); }
void Endian::swap8(void* item) { reverse(static_cast<unsigned char*>(item), 8); }
void Endian::swap2(std::int32_t count, void* items) { swap(2, count, items); }
void Endian::swap4(std::int32_t count, void* items) { swap(4, count, items); }
void Endian::swap8(std::int32_t count, void* items) { swap(8, count, items); }

} // namespace VeskCore

/*
 * The swaps reverse bytes whatever the host's order is, so the caller decides when one is needed,
 * either by asking for the order or from its own mode as BufferIO and FileIO do.
 */
#pragma once
// Byte reversal of 2-, 4- and 8-byte items and the host's byte order.
#include <cstddef>
#include <cstdint>

namespace VeskCore {

class Endian {
public:
    static bool isLittleEndian() { return sLittleEndian; }
    static bool isBigEndian() { return !sLittleEndian; }

    static void swap(std::size_t size, void* item);
    static void swap(std::size_t size, std::int32_t count, void* items);
    static void swap2(void* item);
    static void swap4(void* item);
    static void swap8(void* item);
    static void swap2(std::int32_t count, void* items);
    static void swap4(std::int32_t count, void* items);
    static void swap8(std::int32_t count, void* items);

private:
    static const bool sLittleEndian;
};

} // namespace VeskCore

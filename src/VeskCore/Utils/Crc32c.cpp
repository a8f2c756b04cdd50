/*
 * Computes CRC-32C either with the SSE 4.2 instruction or byte by byte from a 256-entry table.
 * crc32cUpdate chooses the path by a processor test made once, and both paths work on the
 * complemented state, so they agree on the result.
 */
#include "VeskCore/Utils/Crc32c.h"

#include <cstring>

namespace VeskCore {

namespace {

const std::uint32_t* crcTable()
{
    static const auto table = [] {
        static std::uint32_t t[256];
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            // Eight shifts carry byte i through the reflected polynomial, low bit first.
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? (c >> 1) ^ 0x82F63B78u : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) std::uint32_t updateHardware(std::uint32_t state, const unsigned char* p,
                                                              std::size_t n)
{
    std::uint64_t c = state;
    for (; n >= 8; n -= 8, p += 8) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        c = __builtin_ia32_crc32di(c, v);
    }
    // At most seven bytes are left; the 8-byte instruction keeps its result in the low 32 bits, so
    // the cast loses nothing.
    std::uint32_t c32 = static_cast<std::uint32_t>(c);
    for (; n > 0; --n, ++p)
        c32 = __builtin_ia32_crc32qi(c32, *p);
    return c32;
}
#endif

} // namespace

std::uint32_t crc32cUpdate(std::uint32_t crc, const void* data, std::size_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    // Undoes the complement of the previous result, so chained calls continue one register; a crc
    // of 0 starts it at all ones.
    const std::uint32_t state = ~crc;
#if defined(__x86_64__)
    static const bool hardware = __builtin_cpu_supports("sse4.2");
    if (hardware)
        return ~updateHardware(state, p, size);
#endif
    const std::uint32_t* t = crcTable();
    std::uint32_t c = state;
    for (std::size_t i = 0; i < size; ++i)
        c = t[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

std::uint32_t crc32c(const void* data, std::size_t size) { return crc32cUpdate(0, data, size); }

} // namespace VeskCore

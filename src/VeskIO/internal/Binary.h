/*
 * Turns numbers into bytes, lowest byte first, and back; sizeof(T) alone sets the width, so reader
 * and writer must name the same type.
 */
#pragma once
// Little-endian values in byte buffers, for the binary formats (LAS, E57).
#include <cstdint>
#include <cstring>
#include <string>

namespace VeskIO {
namespace internal {

// The caller guarantees sizeof(T) readable bytes at p.
template <class T>
T getLE(const unsigned char* p)
{
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        v |= std::uint64_t(p[i]) << (8 * i);
    if constexpr (sizeof(T) == 8) {
        T out;
        std::memcpy(&out, &v, 8);
        return out;
    } else {
        // Narrowing to T's width first lets memcpy carry the bit pattern over: bytes 00 00 80 3F
        // become 0x3F800000, the float 1.0.
        const auto narrow = static_cast<std::conditional_t<sizeof(T) == 4, std::uint32_t,
                                                           std::conditional_t<sizeof(T) == 2, std::uint16_t, std::uint8_t>>>(v);
        T out;
        std::memcpy(&out, &narrow, sizeof(T));
        return out;
    }
}

template <class T>
void putLE(unsigned char* p, T value)
{
    std::uint64_t v = 0;
    std::memcpy(&v, &value, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T); ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// T is deduced from the argument, so a plain int literal appends sizeof(int) bytes.
template <class T>
void appendLE(std::string& out, T value)
{
    unsigned char b[sizeof(T)];
    putLE(b, value);
    out.append(reinterpret_cast<const char*>(b), sizeof(T));
}

} // namespace internal
} // namespace VeskIO

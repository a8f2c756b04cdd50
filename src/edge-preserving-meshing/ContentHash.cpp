/*
 * Folds data eight bytes at a time into one running state, so both the order of add calls and the
 * way data is split between them affect the result.
 */
#include "edge-preserving-meshing/ContentHash.h"

#include <cstring>

namespace VeskQuillon {

namespace {

std::uint64_t mix(std::uint64_t x)
{
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x;
}

} // namespace

ContentHash& ContentHash::add(const void* data, std::size_t bytes)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    std::size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        mState = mix(mState ^ w) + 0x9E3779B97F4A7C15ull;
    }
    // The count of leftover bytes goes into the top byte, so that {1} and {1, 0} differ although
    // both pad to the same word.
    if (i < bytes) {
        std::uint64_t w = 0;
        std::memcpy(&w, p + i, bytes - i);
        mState = mix(mState ^ w ^ (std::uint64_t(bytes - i) << 56)) + 0x9E3779B97F4A7C15ull;
    }
    mLength += bytes;
    return *this;
}

std::uint64_t ContentHash::value() const
{
    return mix(mState ^ mLength);
}

std::int32_t ContentHash::key() const
{
    const std::uint64_t v = value();
    // Both halves are combined, so the high bits count too.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v ^ (v >> 32)));
}

} // namespace VeskQuillon

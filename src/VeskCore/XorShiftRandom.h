#pragma once
// xorshift128 state of four 32-bit words; an optional generator of the
// robust estimator. The seed is the supplier's.
#include <cstdint>

namespace VeskCore {

struct XorShiftRandom {
    std::uint32_t x = 123456789u;
    std::uint32_t y = 362436069u;
    std::uint32_t z = 521288629u;
    std::uint32_t w = 88675123u;

    std::uint32_t next()
    {
        const std::uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
};

} // namespace VeskCore

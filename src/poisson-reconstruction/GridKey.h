#pragma once
// Packed keys of points on the finest grid of depth M: three 21-bit
// coordinates in units of the root cube's side / 2^(M+1), so that centres
// of depth-M cells are odd and their corners even.
#include <cstdint>

namespace Poisson {

using GridKey = std::int64_t;

inline GridKey packKey(std::int64_t x, std::int64_t y, std::int64_t z) { return x | (y << 21) | (z << 42); }

inline std::uint64_t edgePairKey(std::uint32_t a, std::uint32_t b)
{
    const std::uint64_t lo = a < b ? a : b, hi = a < b ? b : a;
    return (lo << 32) | hi;
}

// Node of stored depth d at offsets o, finest depth m.
inline GridKey centerKey(int m, int d, const int o[3])
{
    const int s = m - d;
    return packKey(std::int64_t(2 * o[0] + 1) << s, std::int64_t(2 * o[1] + 1) << s, std::int64_t(2 * o[2] + 1) << s);
}

inline GridKey cornerKey(int m, int d, const int o[3], int corner)
{
    const int s = m - d + 1;
    return packKey(std::int64_t(o[0] + (corner & 1)) << s, std::int64_t(o[1] + ((corner >> 1) & 1)) << s,
                   std::int64_t(o[2] + ((corner >> 2) & 1)) << s);
}

inline void edgeKeyCoordinates(int m, int d, const int o[3], int edge, std::int64_t out[3])
{
    const int s = m - d;
    const int orientation = edge >> 2, i = edge & 1, j = (edge >> 1) & 1;
    const int a = orientation == 0 ? 1 : 0, b = orientation == 2 ? 1 : 2;
    out[orientation] = std::int64_t(2 * o[orientation] + 1) << s;
    out[a] = std::int64_t(o[a] + i) << (s + 1);
    out[b] = std::int64_t(o[b] + j) << (s + 1);
}

inline GridKey edgeKey(int m, int d, const int o[3], int edge)
{
    std::int64_t c[3];
    edgeKeyCoordinates(m, d, o, edge, c);
    return packKey(c[0], c[1], c[2]);
}

inline GridKey faceKey(int m, int d, const int o[3], int face)
{
    const int s = m - d;
    const int dir = face >> 1, side = face & 1;
    std::int64_t c[3];
    for (int k = 0; k < 3; ++k)
        c[k] = std::int64_t(2 * o[k] + 1) << s;
    c[dir] = std::int64_t(o[dir] + side) << (s + 1);
    return packKey(c[0], c[1], c[2]);
}

inline void unpackKey(GridKey key, std::int64_t out[3])
{
    const std::int64_t mask = (std::int64_t(1) << 21) - 1;
    out[0] = key & mask;
    out[1] = (key >> 21) & mask;
    out[2] = (key >> 42) & mask;
}

} // namespace Poisson

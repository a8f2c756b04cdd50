#include "VeskCore/Utils/ExactWeld.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace VeskCore {

namespace {

// The coordinate's bits, 0 and -0 alike.
std::uint64_t bitsOf(double v)
{
    if (v == 0.0)
        v = 0.0;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof v);
    return bits;
}

std::uint64_t hashOf(const double* p)
{
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    for (int k = 0; k < 3; ++k) {
        h ^= bitsOf(p[k]) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h *= 0xBF58476D1CE4E5B9ull;
    }
    return h ^ (h >> 31);
}

bool samePosition(const double* a, const double* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

} // namespace

std::vector<std::uint32_t> ExactWeld::firstAtEachPosition(const double* xyz, std::size_t count)
{
    std::vector<std::uint32_t> first(count);
    // Open addressing over vertex indices (at most two thirds full): a few
    // bytes per vertex, no node per entry.
    constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();
    std::size_t capacity = 16;
    while (capacity < count + count / 2)
        capacity *= 2;
    std::vector<std::uint32_t> table(count > 0 ? capacity : 0, kEmpty);
    const std::size_t mask = capacity - 1;
    for (std::size_t i = 0; i < count; ++i) {
        const double* p = xyz + 3 * i;
        first[i] = static_cast<std::uint32_t>(i);
        if (std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2]))
            continue;
        for (std::size_t slot = hashOf(p) & mask;; slot = (slot + 1) & mask) {
            if (table[slot] == kEmpty) {
                table[slot] = static_cast<std::uint32_t>(i);
                break;
            }
            if (samePosition(xyz + 3 * std::size_t(table[slot]), p)) {
                first[i] = table[slot];
                break;
            }
        }
    }
    return first;
}

} // namespace VeskCore

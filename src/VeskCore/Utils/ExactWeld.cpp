#include "VeskCore/Utils/ExactWeld.h"

#include "VeskCore/memory/ScratchArray.h"

#include <algorithm>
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
    // The result and the filing are written whole, in huge pages where the
    // kernel gives them.
    std::vector<std::uint32_t> first;
    first.reserve(count);
    adviseHugePages(first.data(), count * sizeof(std::uint32_t));
    for (std::size_t i = 0; i < count; ++i)
        first.push_back(static_cast<std::uint32_t>(i));
    if (count == 0)
        return first;
    const auto finite = [&](std::size_t i) {
        const double* p = xyz + 3 * i;
        return !(std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2]));
    };

    // The vertices are filed by the top bits of their hash into buckets of
    // about kBucket, in index order, so that each bucket's table (open
    // addressing, at most two thirds full, the hash's low bits beside each
    // index) stays in the cache; positions are compared only when those
    // bits agree. A bucket's first vertex at a position is the first of all.
    constexpr std::size_t kBucket = 1 << 15;
    int bucketBits = 0;
    while (bucketBits < 16 && (count >> bucketBits) > kBucket)
        ++bucketBits;
    const std::size_t buckets = std::size_t(1) << bucketBits;
    const auto bucketOf = [&](std::uint64_t h) {
        return bucketBits == 0 ? std::size_t(0) : static_cast<std::size_t>(h >> (64 - bucketBits));
    };
    struct Filed {
        std::uint32_t index;
        std::uint32_t hash;
    };
    std::vector<std::size_t> start(buckets + 1, 0);
    for (std::size_t i = 0; i < count; ++i)
        if (finite(i))
            ++start[bucketOf(hashOf(xyz + 3 * i)) + 1];
    std::size_t largest = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
        largest = std::max(largest, start[b + 1]);
        start[b + 1] += start[b];
    }
    ScratchArray<Filed> filed(start.back());
    {
        std::vector<std::size_t> cursor(start.begin(), start.end() - 1);
        for (std::size_t i = 0; i < count; ++i) {
            if (!finite(i))
                continue;
            const std::uint64_t h = hashOf(xyz + 3 * i);
            filed[cursor[bucketOf(h)]++] = {static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(h)};
        }
    }

    constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();
    std::size_t capacity = 16;
    while (capacity < largest + largest / 2)
        capacity *= 2;
    std::vector<Filed> table(capacity);
    for (std::size_t b = 0; b < buckets; ++b) {
        if (start[b] == start[b + 1])
            continue;
        std::size_t size = 16;
        while (size < (start[b + 1] - start[b]) * 3 / 2)
            size *= 2;
        const std::size_t mask = size - 1;
        std::fill(table.begin(), table.begin() + std::ptrdiff_t(size), Filed{kEmpty, 0});
        for (std::size_t e = start[b]; e < start[b + 1]; ++e) {
            const Filed vertex = filed[e];
            for (std::size_t slot = vertex.hash & mask;; slot = (slot + 1) & mask) {
                Filed& held = table[slot];
                if (held.index == kEmpty) {
                    held = vertex;
                    break;
                }
                if (held.hash == vertex.hash &&
                    samePosition(xyz + 3 * std::size_t(held.index), xyz + 3 * std::size_t(vertex.index))) {
                    first[vertex.index] = held.index;
                    break;
                }
            }
        }
    }
    return first;
}

} // namespace VeskCore

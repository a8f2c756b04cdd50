/*
 * Turns raw generator outputs into bounded integers, floating-point values and permutations that
 * depend only on the seed and the arguments. The sequential draws advance the caller's Mersenne
 * Twister, so their results depend on the order of calls. The parallel shuffle uses no such
 * generator: it scatters elements into buckets by a hash of seed and position, shuffles each
 * bucket, then copies back. It visits the positions twice, once to count and once to place, and
 * both passes must find the same bucket for a position.
 */
#include "VeskCore/RandomDraws.h"

#include <algorithm>
#include <cmath>

namespace VeskCore {

std::uint32_t drawBelow(std::mt19937& generator, std::uint32_t m)
{
    const std::uint32_t max = 4294967295u;
    for (;;) {
        const std::uint32_t x = static_cast<std::uint32_t>(generator());
        // Accepts only complete runs of m values, since a partial run would favour small
        // remainders. For m = 10, max / m is 429496729 and max % m is 5, so the six outputs from
        // 4294967290 up are redrawn; for a power of two the second test holds and nothing is
        // redrawn.
        if (x / m < max / m || max % m == m - 1)
            return x % m;
    }
}

std::uint64_t mix64(std::uint64_t z)
{
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

namespace {

// Fisher-Yates driven by SplitMix64 outputs from state, each index drawn
// by a multiply and a shift (rejecting the few biased products), without
// divisions in the common case.
void shuffleBySplitMix(std::uint32_t* data, std::size_t n, std::uint64_t state)
{
    for (std::size_t k = 1; k < n; ++k) {
        const std::uint32_t bound = static_cast<std::uint32_t>(k + 1);
        // The high word of the product is the index in 0..k, the low word the remainder that the
        // bias test looks at.
        std::uint64_t product = (mix64(state++) >> 32) * bound;
        if (static_cast<std::uint32_t>(product) < bound) {
            // This is 2^32 mod bound by 32-bit wraparound; being below bound, it need not be
            // computed when the outer test fails. For bound = 3 it is 1, so only a low word of 0
            // is redrawn.
            const std::uint32_t threshold = (0u - bound) % bound;
            while (static_cast<std::uint32_t>(product) < threshold)
                product = (mix64(state++) >> 32) * bound;
        }
        std::swap(data[k], data[product >> 32]);
    }
}

} // namespace

void shuffleInParallel(std::uint32_t* data, const std::vector<std::size_t>& starts, std::uint32_t seed)
{
    if (starts.size() < 2)
        return;
    const std::size_t segments = starts.size() - 1;
    // The starts must begin with 0 and never descend, because blocks are cut from position 0 up to
    // the last start.
    const std::size_t n = starts[segments];
    // Every segment's buckets, numbered after the earlier segments'.
    std::vector<int> bits(segments, 0);
    std::vector<std::size_t> firstBucket(segments + 1, 0);
    for (std::size_t s = 0; s < segments; ++s) {
        const std::size_t size = starts[s + 1] - starts[s];
        // A segment of 100000 gets 2 bits, since 100000 >> 16 is 1 and 100000 >> 17 is 0: four
        // buckets of about 25000. Below 32768 one bucket is enough, and 12 bits cap it at 4096.
        while (bits[s] < 12 && (size >> (15 + bits[s])) > 0)
            ++bits[s];
        firstBucket[s + 1] = firstBucket[s] + (std::size_t(1) << bits[s]);
    }
    const std::size_t buckets = firstBucket[segments];
    const std::uint64_t salt = mix64(seed);
    constexpr std::size_t kBlock = std::size_t(1) << 16;
    const std::size_t blocks = (n + kBlock - 1) / kBlock;
    // Visits the bucket of every position of block b.
    const auto forEachInBlock = [&](std::size_t b, auto visit) {
        const std::size_t begin = b * kBlock;
        const std::size_t end = std::min(n, begin + kBlock);
        const auto after = std::upper_bound(starts.begin(), starts.end(), begin);
        std::size_t s = static_cast<std::size_t>(after - starts.begin()) - 1;
        for (std::size_t i = begin; i < end; ++i) {
            // A loop rather than a single step, so that empty segments (equal starts) are passed
            // over.
            while (i >= starts[s + 1])
                ++s;
            // Zero bits need their own case because shifting a 64-bit value by 64 is undefined.
            const std::size_t local = bits[s] == 0 ? 0 : static_cast<std::size_t>(mix64(salt ^ i) >> (64 - bits[s]));
            visit(i, firstBucket[s] + local);
        }
    };
    // One row per block, holding counts first and write cursors later; a block touches only its
    // own row, so threads need no locks.
    std::vector<std::size_t> next(blocks * buckets, 0);
#pragma omp parallel for schedule(dynamic, 1)
    for (std::ptrdiff_t b = 0; b < static_cast<std::ptrdiff_t>(blocks); ++b) {
        std::size_t* counts = next.data() + static_cast<std::size_t>(b) * buckets;
        forEachInBlock(static_cast<std::size_t>(b), [&](std::size_t, std::size_t h) { ++counts[h]; });
    }
    // Bucket-major start of every (block, bucket) run: each segment's
    // buckets stay within the segment.
    std::vector<std::size_t> bucketStart(buckets + 1, 0);
    std::size_t at = 0;
    for (std::size_t h = 0; h < buckets; ++h) {
        bucketStart[h] = at;
        // Running sum across blocks within a bucket: with counts 2, 1 for bucket 0 and 1, 3 for
        // bucket 1, the cursors become 0, 2 and 3, 4, and the buckets start at 0 and 3.
        for (std::size_t b = 0; b < blocks; ++b) {
            const std::size_t count = next[b * buckets + h];
            next[b * buckets + h] = at;
            at += count;
        }
    }
    bucketStart[buckets] = at;
    std::vector<std::uint32_t> grouped(n);
#pragma omp parallel
    {
#pragma omp for schedule(dynamic, 1)
        for (std::ptrdiff_t b = 0; b < static_cast<std::ptrdiff_t>(blocks); ++b) {
            std::size_t* cursor = next.data() + static_cast<std::size_t>(b) * buckets;
            // Cursor ranges are disjoint, and data is only read here; the implicit barrier after
            // each loop keeps the shuffle and the copy back from starting early.
            forEachInBlock(static_cast<std::size_t>(b),
                           [&](std::size_t i, std::size_t h) { grouped[cursor[h]++] = data[i]; });
        }
#pragma omp for schedule(dynamic, 1)
        for (std::ptrdiff_t h = 0; h < static_cast<std::ptrdiff_t>(buckets); ++h) {
            const std::size_t lo = bucketStart[static_cast<std::size_t>(h)];
            shuffleBySplitMix(grouped.data() + lo, bucketStart[static_cast<std::size_t>(h) + 1] - lo,
                              mix64(salt + static_cast<std::uint64_t>(h) + 1));
        }
#pragma omp for schedule(dynamic, 65536)
        for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(n); ++i)
            data[i] = grouped[static_cast<std::size_t>(i)];
    }
}

double uniform64(std::mt19937& generator)
{
    // Separate statements fix which output becomes the low word; within one expression the order
    // of the two calls would be unspecified.
    const double a = static_cast<double>(static_cast<std::uint32_t>(generator()));
    const double b = static_cast<double>(static_cast<std::uint32_t>(generator()));
    // Rounding to double can carry the largest outputs up to exactly 1.0, so the upper end is
    // included.
    return (a + b * 4294967296.0) / 18446744073709551616.0;
}

double polarNormal(std::mt19937& generator, double mean, double deviation)
{
    double x1 = 0.0, s = 0.0;
    do {
        x1 = 2.0 * uniform64(generator) - 1.0;
        const double x2 = 2.0 * uniform64(generator) - 1.0;
        // A zero s would break the logarithm and the division below. For x1 = x2 = 0.5, s is 0.5
        // and the factor on deviation is about 0.83.
        s = x1 * x1 + x2 * x2;
    } while (s >= 1.0 || s == 0.0);
    return mean + deviation * x1 * std::sqrt(-2.0 * std::log(s) / s);
}

} // namespace VeskCore

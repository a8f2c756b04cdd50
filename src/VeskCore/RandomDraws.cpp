#include "VeskCore/RandomDraws.h"

#include <algorithm>
#include <cmath>

namespace VeskCore {

std::uint32_t drawBelow(std::mt19937& generator, std::uint32_t m)
{
    const std::uint32_t max = 4294967295u;
    for (;;) {
        const std::uint32_t x = static_cast<std::uint32_t>(generator());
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
        std::uint64_t product = (mix64(state++) >> 32) * bound;
        if (static_cast<std::uint32_t>(product) < bound) {
            const std::uint32_t threshold = (0u - bound) % bound;
            while (static_cast<std::uint32_t>(product) < threshold)
                product = (mix64(state++) >> 32) * bound;
        }
        std::swap(data[k], data[product >> 32]);
    }
}

} // namespace

void shuffleInParallel(std::uint32_t* data, std::size_t n, std::uint32_t seed)
{
    int bits = 0;
    while (bits < 12 && (n >> (15 + bits)) > 0)
        ++bits;
    if (bits == 0) {
        shuffleBySplitMix(data, n, mix64(seed));
        return;
    }
    const std::size_t buckets = std::size_t(1) << bits;
    const std::uint64_t salt = mix64(seed);
    const auto bucketOf = [&](std::size_t i) { return static_cast<std::size_t>(mix64(salt ^ i) >> (64 - bits)); };
    constexpr std::size_t kBlock = std::size_t(1) << 16;
    const std::size_t blocks = (n + kBlock - 1) / kBlock;
    std::vector<std::size_t> next(blocks * buckets, 0);
#pragma omp parallel for schedule(dynamic, 1)
    for (std::ptrdiff_t b = 0; b < static_cast<std::ptrdiff_t>(blocks); ++b) {
        std::size_t* counts = next.data() + static_cast<std::size_t>(b) * buckets;
        const std::size_t end = std::min(n, (static_cast<std::size_t>(b) + 1) * kBlock);
        for (std::size_t i = static_cast<std::size_t>(b) * kBlock; i < end; ++i)
            ++counts[bucketOf(i)];
    }
    // Bucket-major start of every (block, bucket) run.
    std::vector<std::size_t> bucketStart(buckets + 1, 0);
    std::size_t at = 0;
    for (std::size_t h = 0; h < buckets; ++h) {
        bucketStart[h] = at;
        for (std::size_t b = 0; b < blocks; ++b) {
            const std::size_t count = next[b * buckets + h];
            next[b * buckets + h] = at;
            at += count;
        }
    }
    bucketStart[buckets] = at;
    std::vector<std::uint32_t> grouped(n);
#pragma omp parallel for schedule(dynamic, 1)
    for (std::ptrdiff_t b = 0; b < static_cast<std::ptrdiff_t>(blocks); ++b) {
        std::size_t* cursor = next.data() + static_cast<std::size_t>(b) * buckets;
        const std::size_t end = std::min(n, (static_cast<std::size_t>(b) + 1) * kBlock);
        for (std::size_t i = static_cast<std::size_t>(b) * kBlock; i < end; ++i)
            grouped[cursor[bucketOf(i)]++] = data[i];
    }
#pragma omp parallel for schedule(dynamic, 1)
    for (std::ptrdiff_t h = 0; h < static_cast<std::ptrdiff_t>(buckets); ++h) {
        const std::size_t lo = bucketStart[static_cast<std::size_t>(h)];
        shuffleBySplitMix(grouped.data() + lo, bucketStart[static_cast<std::size_t>(h) + 1] - lo,
                          mix64(salt + static_cast<std::uint64_t>(h) + 1));
    }
#pragma omp parallel for schedule(dynamic, 65536)
    for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(n); ++i)
        data[i] = grouped[static_cast<std::size_t>(i)];
}

double uniform64(std::mt19937& generator)
{
    const double a = static_cast<double>(static_cast<std::uint32_t>(generator()));
    const double b = static_cast<double>(static_cast<std::uint32_t>(generator()));
    return (a + b * 4294967296.0) / 18446744073709551616.0;
}

double polarNormal(std::mt19937& generator, double mean, double deviation)
{
    double x1 = 0.0, s = 0.0;
    do {
        x1 = 2.0 * uniform64(generator) - 1.0;
        const double x2 = 2.0 * uniform64(generator) - 1.0;
        s = x1 * x1 + x2 * x2;
    } while (s >= 1.0 || s == 0.0);
    return mean + deviation * x1 * std::sqrt(-2.0 * std::log(s) / s);
}

} // namespace VeskCore

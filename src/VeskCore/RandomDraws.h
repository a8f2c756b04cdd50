#pragma once
// Reproducible draws over the 32-bit Mersenne Twister: the engine's output
// sequence is fixed by the C++ standard, and these algorithms are our own,
// so a seed gives the same numbers with every standard library (unlike
// std::shuffle and the standard distributions).
#include <cstddef>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace VeskCore {

// Uniform in [0, m) for m > 0: an output x is accepted when
// x / m < 4294967295 / m or 4294967295 mod m = m - 1, else redrawn.
std::uint32_t drawBelow(std::mt19937& generator, std::uint32_t m);

// Fisher-Yates: for k = 1 .. n-1 swap elements k and drawBelow(k + 1).
template <class T>
void shuffle(std::vector<T>& list, std::mt19937& generator)
{
    for (std::size_t k = 1; k < list.size(); ++k)
        std::swap(list[k], list[drawBelow(generator, static_cast<std::uint32_t>(k + 1))]);
}

// A fixed 64-bit hash (one SplitMix64 step from state z): random-looking
// values keyed by a counter, without a generator's sequence.
std::uint64_t mix64(std::uint64_t z);

// A uniform permutation of every segment [data + starts[s], data +
// starts[s + 1]) made by all threads: each position goes to one of about
// size / 2^15 buckets of its segment by a hash of seed and position, keeping
// order, then each bucket is shuffled by its own SplitMix64 sequence
// (started from seed and its number). The same for every thread count.
void shuffleInParallel(std::uint32_t* data, const std::vector<std::size_t>& starts, std::uint32_t seed);

// Uniform in [0, 1] from two consecutive outputs a, b: (a + b 2^32) / 2^64.
double uniform64(std::mt19937& generator);

// Normal value by Marsaglia's polar method on uniform64 draws: x1, x2 =
// 2 U - 1, redrawn while s = x1^2 + x2^2 is not in (0, 1); the value is
// mean + deviation x1 sqrt(-2 ln s / s). The second value of the pair is
// not kept.
double polarNormal(std::mt19937& generator, double mean, double deviation);

} // namespace VeskCore

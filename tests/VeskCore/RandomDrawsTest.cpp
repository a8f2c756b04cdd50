#include "VeskCore/RandomDraws.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

TEST(RandomDraws, ParallelShuffleIsAPermutationTheSameOnAnyThreadCount)
{
    const int threadsBefore = omp_get_max_threads();
    // Below one bucket, and over many buckets with a short last block.
    for (const std::size_t n : {std::size_t(1000), std::size_t(300001)}) {
        std::vector<std::uint32_t> identity(n);
        std::iota(identity.begin(), identity.end(), 0u);
        std::vector<std::vector<std::uint32_t>> runs;
        for (const int threads : {1, 4}) {
            omp_set_num_threads(threads);
            std::vector<std::uint32_t> v = identity;
            VeskCore::shuffleInParallel(v.data(), {0, n}, 7);
            runs.push_back(v);
        }
        EXPECT_EQ(runs[0], runs[1]) << n;
        std::vector<std::uint32_t> sorted = runs[0];
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, identity) << n;
        // Spread over the whole range: each quarter of the positions gets
        // about a quarter of every quarter of the values.
        for (int a = 0; a < 4; ++a) {
            std::size_t inQuarter = 0;
            for (std::size_t i = a * n / 4; i < (a + 1) * n / 4; ++i)
                inQuarter += runs[0][i] < n / 4;
            EXPECT_NEAR(double(inQuarter), n / 16.0, 6 * std::sqrt(n / 16.0) + 5) << n << " " << a;
        }
        std::vector<std::uint32_t> other = identity;
        VeskCore::shuffleInParallel(other.data(), {0, n}, 8);
        EXPECT_NE(other, runs[0]) << n; // another seed, another order
    }
    omp_set_num_threads(threadsBefore);

    // Segments, one of them empty, each shuffled within itself.
    const std::vector<std::size_t> starts = {0, 70000, 70000, 70003, 200000};
    std::vector<std::uint32_t> v(200000);
    std::iota(v.begin(), v.end(), 0u);
    VeskCore::shuffleInParallel(v.data(), starts, 3);
    for (std::size_t s = 0; s + 1 < starts.size(); ++s) {
        std::vector<std::uint32_t> part(v.begin() + starts[s], v.begin() + starts[s + 1]);
        std::sort(part.begin(), part.end());
        for (std::size_t i = 0; i < part.size(); ++i)
            ASSERT_EQ(part[i], starts[s] + i) << s;
    }
    EXPECT_NE(v[0], 0u);
}

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "VeskCore/Utils/ExactWeld.h"

using VeskCore::ExactWeld;

namespace {

// The first vertex at each position by an ordered map; 0 and -0 alike, NaN
// equal to none.
std::vector<std::uint32_t> firstByMap(const std::vector<double>& xyz)
{
    const std::size_t n = xyz.size() / 3;
    std::vector<std::uint32_t> first(n);
    std::map<std::tuple<double, double, double>, std::uint32_t> seen;
    for (std::size_t i = 0; i < n; ++i) {
        first[i] = static_cast<std::uint32_t>(i);
        const double x = xyz[3 * i] + 0.0, y = xyz[3 * i + 1] + 0.0, z = xyz[3 * i + 2] + 0.0;
        if (std::isnan(x) || std::isnan(y) || std::isnan(z))
            continue;
        const auto found = seen.emplace(std::make_tuple(x, y, z), first[i]);
        first[i] = found.first->second;
    }
    return first;
}

} // namespace

// Sizes from an empty list to several hash buckets: a grid with a share of
// its vertices repeated later (as split meshes store them), signed zeros
// and NaN coordinates among them.
TEST(ExactWeld, FirstAtEachPositionMatchesAnOrderedMap)
{
    std::mt19937 rng(7);
    for (const std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(1000), std::size_t(300000)}) {
        std::vector<double> xyz;
        xyz.reserve(3 * n);
        const std::size_t side = 400;
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 10 && rng() % 4 == 0) {
                const std::size_t j = rng() % i;
                xyz.insert(xyz.end(), {xyz[3 * j], xyz[3 * j + 1], xyz[3 * j + 2]});
                if (rng() % 8 == 0 && xyz[3 * i + 2] == 0.0)
                    xyz[3 * i + 2] = -0.0;
                continue;
            }
            const double z = rng() % 16 == 0 ? 0.0 : double(rng() % 1000) * 0.25;
            xyz.insert(xyz.end(), {double(i % side), double(i / side), z});
            if (rng() % 64 == 0)
                xyz[3 * i + rng() % 3] = std::numeric_limits<double>::quiet_NaN();
        }
        EXPECT_EQ(ExactWeld::firstAtEachPosition(xyz.data(), n), firstByMap(xyz)) << n << " vertices";
    }
}

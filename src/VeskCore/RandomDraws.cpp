#include "VeskCore/RandomDraws.h"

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

#include "VeskCore/Utils/ExactWeld.h"

#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace VeskCore {

namespace {

using PositionBits = std::array<std::uint64_t, 3>;

struct PositionHash {
    std::size_t operator()(const PositionBits& p) const
    {
        std::uint64_t h = 0x9E3779B97F4A7C15ull;
        for (std::uint64_t v : p)
            h = (h ^ v) * 0x100000001B3ull + (h >> 29);
        return static_cast<std::size_t>(h);
    }
};

} // namespace

std::vector<std::uint32_t> ExactWeld::firstAtEachPosition(const double* xyz, std::size_t count)
{
    std::vector<std::uint32_t> first(count);
    std::unordered_map<PositionBits, std::uint32_t, PositionHash> seen;
    seen.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        first[i] = static_cast<std::uint32_t>(i);
        PositionBits bits;
        bool number = true;
        for (int k = 0; k < 3; ++k) {
            const double v = xyz[3 * i + std::size_t(k)] == 0.0 ? 0.0 : xyz[3 * i + std::size_t(k)];
            number = number && !std::isnan(v);
            std::memcpy(&bits[std::size_t(k)], &v, sizeof v);
        }
        if (number)
            first[i] = seen.emplace(bits, static_cast<std::uint32_t>(i)).first->second;
    }
    return first;
}

} // namespace VeskCore

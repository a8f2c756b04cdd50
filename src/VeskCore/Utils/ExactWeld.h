#pragma once
// Vertices at exactly one position: x, y and z equal as doubles (0 and -0
// alike), no tolerance, so that welding never moves or joins two points a
// file kept apart. A vertex with a NaN coordinate equals none.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace VeskCore {

class ExactWeld {
public:
    // For count vertices of x, y, z each: per vertex, the first vertex at
    // its position (itself when none comes before it).
    static std::vector<std::uint32_t> firstAtEachPosition(const double* xyz, std::size_t count);
};

} // namespace VeskCore

#pragma once
#include <cstdint>
#include <vector>

namespace VeskQuillon {

// One camera that sees a point: the camera's index (a column of the camera
// centres) and the observation's confidence.
struct VisibilityEntry {
    std::uint16_t camera = 0;
    float weight = 1.0f;
};

using VisibilityList = std::vector<VisibilityEntry>;

} // namespace VeskQuillon

#pragma once
#include <cstdint>

namespace VeskQuillon {

// Where a line of sight X = O + t (P - O), from the camera centre O (t = 0)
// through the vertex P (t = 1), crosses a face of the tetrahedralization.
struct Crossing {
    std::int32_t face = -1;
    // The face's side (0 or 1) whose tetrahedron lies towards the camera.
    std::int32_t side = 0;
    double t = 0.0;
    double weight = 1.0;
};

} // namespace VeskQuillon

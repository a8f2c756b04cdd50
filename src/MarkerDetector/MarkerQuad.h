#pragma once
// A quadrilateral outline in a photo, corners clockwise as seen (y down).
#include <array>

struct MarkerQuad {
    std::array<std::array<double, 2>, 4> corners{};
};

#pragma once
// A rectangle of a reference image: top-left pixel, width and height.
#include <cstdint>

namespace VeskDorneth {

struct ImageRegion {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

} // namespace VeskDorneth

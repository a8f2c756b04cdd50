#pragma once
#include <cstdint>

namespace VeskQuillon {

// A camera that sees a dense-cloud point, with the cloud's 8-bit
// confidence (255 = 1.0).
struct CloudVisibilityEntry {
    std::uint16_t camera = 0;
    std::uint8_t weight = 255;
};

} // namespace VeskQuillon

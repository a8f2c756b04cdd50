#pragma once
// What the epipolar sampling of one neighbour view needs beyond the images.
#include <cstdint>

namespace VeskDorneth {

struct DornethSamplingParameters {
    std::int32_t windowSize = 7;
    // Sample step along the line in neighbour level pixels.
    float lineStep = 1.0f;
    // Reference camera-matrix pixels per reference level pixel.
    float rangeScale = 1.0f;
    // Pixels whose window variance is below it get no samples; 0: off.
    float varianceThreshold = 0.0f;
    // Neighbour camera-matrix pixels per neighbour level pixel.
    float neighbourScale = 1.0f;
    // Rotated and scaled neighbour windows.
    std::uint8_t steerable = 0;
};

} // namespace VeskDorneth

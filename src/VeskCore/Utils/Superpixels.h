#pragma once
// Superpixels by simple linear iterative clustering: centres seeded on a
// grid of step S, one assignment pass under a colour-plus-distance measure,
// and small disconnected fragments merged into a neighbour.
#include <cstdint>

namespace cimg_library {
template <typename T>
struct CImg;
}

namespace VeskCore {
namespace ImageUtils {

// image: planar floats, channel k of pixel (x, y) at x + y W + k W H.
// labels: W x H, one channel; resized when its size differs. Every pixel
// gets its region index u + v ceil(W / S). regularization <= 0 selects the
// adaptive weighting. A region size of 0 is reported and labels everything 0.
void computeSuperpixels(cimg_library::CImg<std::uint32_t>& labels, const float* image, std::uint32_t width,
                        std::uint32_t height, std::uint32_t channels, std::uint32_t regionSize, float regularization,
                        std::uint32_t minRegionSize);

} // namespace ImageUtils
} // namespace VeskCore

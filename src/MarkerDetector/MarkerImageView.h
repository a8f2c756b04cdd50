#pragma once
// A grey picture the detector reads without owning it: width x height bytes,
// rows stride bytes apart.
#include <cmath>
#include <cstddef>
#include <cstdint>

struct MarkerImageView {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;

    std::uint8_t at(int x, int y) const { return data[static_cast<std::ptrdiff_t>(y) * stride + x]; }
    // Bilinear grey value at (x, y); false outside the pixel centres' hull.
    bool sample(double x, double y, double& value) const
    {
        if (!(x >= 0.0 && y >= 0.0 && x <= width - 1.0 && y <= height - 1.0))
            return false;
        const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
        const int x1 = x0 + 1 < width ? x0 + 1 : x0, y1 = y0 + 1 < height ? y0 + 1 : y0;
        const double fx = x - x0, fy = y - y0;
        const double top = at(x0, y0) + fx * (at(x1, y0) - at(x0, y0));
        const double bottom = at(x0, y1) + fx * (at(x1, y1) - at(x0, y1));
        value = top + fy * (bottom - top);
        return true;
    }
};

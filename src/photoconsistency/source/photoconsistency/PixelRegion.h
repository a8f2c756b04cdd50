#pragma once
// A rectangle of pixels, columns x0 to x1 and rows y0 to y1 (ends not
// included), that the host forms of the photometric operations restrict
// their work to: the pixels a mesh covers in one view, grown by the margins
// of the windows that read around them. An operation given a region writes
// its output there only; the rest of the output holds no defined value.
#include <algorithm>

struct PixelRegion {
    unsigned int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    static PixelRegion whole(unsigned int width, unsigned int height) { return {0, 0, width, height}; }
    // Every pixel of any image (what within() cuts to an image's size).
    static PixelRegion everything() { return {0, 0, ~0u, ~0u}; }
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    unsigned int width() const { return empty() ? 0 : x1 - x0; }
    unsigned int height() const { return empty() ? 0 : y1 - y0; }
    // The region grown by margin pixels on every side, within width x height.
    PixelRegion grown(unsigned int margin, unsigned int width, unsigned int height) const
    {
        const PixelRegion r = within(width, height);
        if (r.empty())
            return r;
        return {r.x0 > margin ? r.x0 - margin : 0, r.y0 > margin ? r.y0 - margin : 0,
                width - r.x1 > margin ? r.x1 + margin : width, height - r.y1 > margin ? r.y1 + margin : height};
    }
    // The region grown by margin rows above and below, within height (and
    // its columns within width).
    PixelRegion grownRows(unsigned int margin, unsigned int width, unsigned int height) const
    {
        const PixelRegion r = within(width, height);
        if (r.empty())
            return r;
        return {r.x0, r.y0 > margin ? r.y0 - margin : 0, r.x1, height - r.y1 > margin ? r.y1 + margin : height};
    }
    // The region within width x height.
    PixelRegion within(unsigned int width, unsigned int height) const
    {
        PixelRegion r{x0, y0, std::min(x1, width), std::min(y1, height)};
        return r.empty() ? PixelRegion() : r;
    }
};

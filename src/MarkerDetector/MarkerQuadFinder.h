#pragma once
// The outlines of dark regions that are close to a quadrilateral: an
// adaptive threshold (a pixel darker than its window's mean by an offset),
// the 8-connected dark regions by runs, and the convex hull of each region
// of a marker's size fitted by its largest inscribed quadrilateral.
#include <vector>

#include "MarkerDetector/MarkerImageView.h"
#include "MarkerDetector/MarkerQuad.h"

class MarkerQuadFinder {
public:
    MarkerQuadFinder(const MarkerImageView& image, double minSide);

    // The quads of one threshold window (half width radius, 1 to 127).
    // regions receives the regions of a marker's size.
    std::vector<MarkerQuad> find(int radius, int offset, long& regions) const;

    // The quadrilateral fitted to a convex outline (clockwise, y down), when
    // every outline point lies near one of its sides; false otherwise.
    static bool fitQuad(const std::vector<std::array<double, 2>>& hull, double minSide, MarkerQuad& quad);

private:
    MarkerImageView mImage;
    double mMinSide;
};

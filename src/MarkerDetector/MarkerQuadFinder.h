#pragma once
// The outlines of dark regions that are close to a quadrilateral: an
// adaptive threshold (a pixel darker than its window's mean by an offset),
// the 4-connected dark regions by runs, and the convex hull of each region
// of a marker's size fitted by its largest inscribed quadrilateral.
#include <vector>

#include "MarkerDetector/MarkerImageView.h"
#include "MarkerDetector/MarkerQuad.h"

class MarkerQuadFinder {
public:
    MarkerQuadFinder(const MarkerImageView& image, double minSide);

    // The quads of every threshold window (half widths 1 to 127), window
    // after window; regions receives the number of regions of a marker's
    // size. Large photos are shared out on the worker pool.
    std::vector<MarkerQuad> find(const std::vector<int>& radii, int offset, long& regions) const;

    // The quadrilateral fitted to a convex outline (clockwise, y down), when
    // every outline point lies near one of its sides; false otherwise.
    static bool fitQuad(const std::vector<std::array<double, 2>>& hull, double minSide, MarkerQuad& quad);

private:
    MarkerImageView mImage;
    double mMinSide;
};

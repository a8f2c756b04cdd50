#pragma once
// Level curves of an elevation raster (heights and a validity flag, two
// planar channels): the raster's valid cells as a grid of triangles through
// the pixel centres, cut by horizontal planes (computeMeshSections) at the
// round multiples of the step between the lowest and the highest height.
// A raster of more than kMaxSide cells a side is sampled every n-th cell.
// Polylines in image pixels (the top-left pixel spans (0, 0) to (1, 1)).
#include <QVector>

#include "InterfaceCore/Dem/DemRaster.h"
#include "InterfaceCore/Dem/ProjectedDrawingElement.h"

class DemLevelCurves {
public:
    static constexpr int kMaxSide = 1000;

    // A step of 1, 2 or 5 times a power of ten, near a tenth of the range;
    // 0 for an empty or flat range.
    static double roundStep(double lowest, double highest);
    // The curves at the step's multiples (an automatic step when 0).
    static QVector<ProjectedDrawingElement> compute(const DemRaster& dem, double lowest, double highest,
                                                    double step = 0.0);
};

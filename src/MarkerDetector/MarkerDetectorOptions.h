#pragma once
// The settings of one coded-target detection.
#include <vector>

struct MarkerDetectorOptions {
    // Half widths in pixels of the adaptive threshold's windows; each window
    // gives its own candidates. A pixel is dark when it is thresholdOffset
    // grey levels below its window's mean.
    std::vector<int> thresholdRadii{1, 3, 10};
    int thresholdOffset = 7;
    // The shortest side, in pixels, of a marker's outline (the black border);
    // 12 at the least (two pixels a cell).
    double minSidePixels = 12.0;
    // Cells read wrongly that the match still corrects; at most 2 for the
    // dictionary's distance of 5.
    int maxCorrectedCells = 2;
    // Border cells (of 20) that may read white.
    int maxBorderErrors = 2;
    // Least difference of grey level between the black and the white cells.
    double minContrast = 15.0;
};

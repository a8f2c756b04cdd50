#pragma once
// One coded target found in a photo. Pixel coordinates: the centre of the
// top-left pixel is (0, 0), x to the right, y down.
#include <array>

struct DetectedMarker {
    int index = -1; // place in the dictionary; the printed number is index + 1
    // The outline's corners in the printed order: top-left, top-right,
    // bottom-right, bottom-left of the page.
    std::array<std::array<double, 2>, 4> corners{};
    // The crossing of the outline's diagonals: the image of the marker's centre.
    std::array<double, 2> centre{};
    int correctedCells = 0; // cells the match corrected

    int number() const { return index + 1; }
};

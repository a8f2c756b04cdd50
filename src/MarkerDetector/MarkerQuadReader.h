#pragma once
// Reads a coded target from a quadrilateral outline: the outline's sides
// moved to the sub-pixel edges of the photo, the cells sampled through the
// homography of the framed 6 x 6 cell square, and the 4 x 4 inner cells
// told black or white.
#include <cstdint>

#include "MarkerDetector/MarkerImageView.h"
#include "MarkerDetector/MarkerQuad.h"

struct MarkerDetectorOptions;

class MarkerQuadReader {
public:
    enum class Outcome { Read, Unreadable };

    MarkerQuadReader(const MarkerImageView& image, const MarkerDetectorOptions& options);

    // Moves each side to the line through the strongest dark-to-bright edge
    // points along it and the corners to the crossings of the sides; false
    // when the sides give no clear edge or the corners leave the photo.
    bool refine(MarkerQuad& quad) const;
    // The inner cells (bit y * 4 + x set where white), corner 0 at the cell
    // of column 0, row 0. The cells must split clearly into two grey levels
    // (the dark one at most 60 % of the bright one),
    // the border read black, the ring around it as white as the white cells,
    // and at most maxCorrectedCells inner cells lie near the threshold.
    Outcome read(const MarkerQuad& quad, std::uint16_t& code) const;

private:
    const MarkerImageView& mImage;
    const MarkerDetectorOptions& mOptions;
};

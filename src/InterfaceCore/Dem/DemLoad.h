#pragma once
// An elevation model loaded for viewing: the raster (DemFile's heights and
// flags), the height range of the cells with data, the file's georeference
// (unset without one) and, when it cannot be shown, why.
#include <cstdint>
#include <string>

#include <CImg.h>

#include "Output/WorldFileTerms.h"

struct DemLoad {
    cimg_library::CImg<float> raster;
    float lowest = 0.0f;
    float highest = 0.0f;
    WorldFileTerms georeference;
    // Empty when the model was loaded: else the reader's message (its file
    // and reason), or that the file holds no samples.
    std::string error;

    bool loaded() const { return error.empty(); }
    // Every cell with data at one height.
    bool flat() const { return loaded() && lowest == highest; }

    // Samples above maxBytes (as floats) are refused.
    static DemLoad read(const std::string& path, std::uint64_t maxBytes);
};

#pragma once
// An elevation model from a GeoTIFF as the renderer reads it: channel 0 the
// height (integer samples as a fraction of their full range), channel 1 the
// flag (one channel: not NaN; more: the last channel), with the lowest and
// highest height of the cells with data.
#include <cstdint>
#include <string>

#include "Output/WorldFileTerms.h"

namespace cimg_library {
template <typename T>
struct CImg;
}

struct DemFile {
    // The largest model the viewer and the report read (bytes of the file's
    // samples as floats).
    static constexpr std::uint64_t kViewerMaxBytes = std::uint64_t(1) << 30;
    static constexpr std::uint64_t kReportMaxBytes = std::uint64_t(256) << 20;

    // False with the reader's message (its file and reason) when the file
    // cannot be read, its samples exceed maxBytes or a sample with data is
    // infinite (NaN alone marks no data); lowest > highest when
    // no cell has data. georeference, when given, gets the file's (unset
    // without one).
    static bool read(const std::string& path, std::uint64_t maxBytes, cimg_library::CImg<float>& dem, float& lowest,
                     float& highest, std::string& error, WorldFileTerms* georeference = nullptr);

private:
    static void convert(const float* samples, int width, int height, int channels, int bitsPerSample,
                        bool floatingPoint, cimg_library::CImg<float>& dem);
};

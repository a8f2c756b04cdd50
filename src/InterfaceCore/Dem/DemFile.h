#pragma once
// An elevation model from a GeoTIFF as the renderer reads it: channel 0 the
// height (integer samples as a fraction of their full range), channel 1 the
// flag (one channel: not NaN; more: the last channel), with the lowest and
// highest height of the cells with data.
#include <string>

namespace cimg_library {
template <typename T>
struct CImg;
}

struct DemFile {
    // The raster of samples read by GeoTiffReader (its Raster) as heights
    // and flags.
    template <class Raster>
    static void fromRaster(const Raster& raster, cimg_library::CImg<float>& dem)
    {
        convert(raster.samples.data(), raster.width, raster.height, raster.channels, raster.bitsPerSample,
                raster.floatingPoint, dem);
    }
    // False with the reader's message (its file and reason) when the file
    // cannot be read; lowest > highest when no cell has data.
    static bool read(const std::string& path, cimg_library::CImg<float>& raster, float& lowest, float& highest,
                     std::string& error);

private:
    static void convert(const float* samples, int width, int height, int channels, int bitsPerSample,
                        bool floatingPoint, cimg_library::CImg<float>& dem);
};

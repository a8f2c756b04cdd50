#pragma once
// GeoTIFF rasters: an orthophoto as 8-bit RGB or RGBA (the fourth channel
// alpha, declared by ExtraSamples) and an elevation model as 32-bit floats
// (NaN where there is no height, declared by GDAL's nodata tag "nan"), LZW
// compressed in strips of 1024 rows (side by side on the worker threads),
// with the pixel-to-model transformation and the coordinate system's
// geokeys.
//
// Coordinate systems: the keys of GeoKeyDirectory (the EPSG code of a
// system that has one, else user-defined keys GDAL reads as the same
// system; none for a system GeoTIFF cannot describe).
//
// A failed write returns false, says why in errorMessage() and leaves no
// file. One writer per file; each write opens the file anew.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

class WktParser;

class GeoTiffWriter {
public:
    // Planar samples: (x, y, c) at x + width * (y + height * c).
    struct Image {
        const float* samples = nullptr;
        int width = 0;
        int height = 0;
        int channels = 0;
    };
    // Interleaved 8-bit pixels: row y starts at pixels + y * bytesPerLine.
    struct Image8 {
        const unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        int channels = 0;
        std::size_t bytesPerLine = 0;
    };
    // Model X = a column + b row + c, model Y = d column + e row + f, with
    // column and row counted from the outer corner of the upper-left pixel
    // (GeoTIFF's PixelIsArea).
    struct Affine {
        double a = 1, b = 0, c = 0;
        double d = 0, e = 1, f = 0;
        // The same map from one given for pixel centres.
        static Affine fromPixelCentres(double a, double b, double c, double d, double e, double f)
        {
            return {a, b, c - (a + b) / 2, d, e, f - (d + e) / 2};
        }
    };

    // Resolutions of 0 or below are not written.
    GeoTiffWriter(const std::string& fileName, float xResolution, float yResolution);

    // 1 to 4 channels (fewer than 3: grey, else RGB; the channel after them
    // alpha); samples are truncated to integers and clamped to 0 to 255.
    bool writeOrthophoto(const Image& image, const std::optional<Affine>& transform, const WktParser& system);
    // The same from 8-bit samples, written as they are.
    bool writeOrthophoto(const Image8& image, const std::optional<Affine>& transform, const WktParser& system);
    // 1 to 4 channels of floats as they are (fewer than 3: grey, else RGB).
    bool writeDem(const Image& image, const std::optional<Affine>& transform, const WktParser& system);

    const std::string& errorMessage() const { return mError; }

private:
    // Fills a row of interleaved samples of the file's type.
    using RowFiller = std::function<void(std::size_t y, unsigned char* row)>;
    bool write(int width, int height, int channels, bool elevation, const RowFiller& fill,
               const std::optional<Affine>& transform, const WktParser& system);

    std::string mFileName;
    float mXResolution;
    float mYResolution;
    std::string mError;
};

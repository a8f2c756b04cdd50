/*
 * Reads a GeoTIFF into a raster of heights and flags, then scans it for the height range. The
 * reader's samples are planar floats, which convert() turns into the two channels before the
 * reader and its buffer are released. The scan counts only cells with a flag and a height that is
 * not NaN, and an infinite height among them fails the whole read.
 */
#include "InterfaceCore/Dem/DemFile.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "InterfaceCore/Dem/DemRaster.h"
#include "Output/GeoTiffReader.h"

// An 8-bit sample is divided by 255 and a 16-bit one by 65535; floating-point samples keep their
// value.
void DemFile::convert(const float* samples, int width, int height, int channels, int bitsPerSample,
                      bool floatingPoint, DemRaster& dem)
{
    // Integer samples as a fraction of their full range.
    const float scale = floatingPoint ? 1.0f : static_cast<float>(1.0 / (std::ldexp(1.0, bitsPerSample) - 1.0));
    // Widened before multiplying, so that a large raster does not overflow int.
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Without channels every cell becomes height 0 with flag 0, that is, no data.
    if (n == 0 || channels < 1) {
        dem.assign(width, height, 1, 2, 0.0f);
        return;
    }
    // Every cell of both channels is written below.
    dem.assign(width, height, 1, 2);
    float* altitude = dem.data(0, 0, 0, 0);
    float* mask = dem.data(0, 0, 0, 1);
    const float* first = samples;
    // Start of the last plane: with 4 channels of 100 cells it lies 300 floats after the first.
    const float* last = first + n * static_cast<std::size_t>(channels - 1);
    for (std::size_t i = 0; i < n; ++i) {
        if (channels == 1) {
            const bool valid = !std::isnan(first[i]);
            altitude[i] = valid ? first[i] * scale : 0.0f;
            mask[i] = valid ? 1.0f : 0.0f;
        } else {
            // A NaN height is kept as it is here; the scan in read() skips it even where its flag
            // is set.
            altitude[i] = first[i] * scale;
            mask[i] = last[i] * scale;
        }
    }
}

bool DemFile::read(const std::string& path, std::uint64_t maxBytes, DemRaster& dem, float& lowest, float& highest,
                   std::string& error, WorldFileTerms* georeference)
{
    // Starting limits in reverse order let the first height replace both, and remain as the sign
    // that no cell has data.
    lowest = 3.4028235e38f;
    highest = -3.4028235e38f;
    {
        // The file's samples go once they are heights and flags.
        GeoTiffReader reader(path);
        GeoTiffReader::Raster raster;
        if (!reader.readRaster(raster, maxBytes)) {
            error = reader.errorMessage();
            return false;
        }
        // Filled before the heights are scanned, so it is set even when an infinite height then
        // fails the read.
        if (georeference)
            *georeference = reader.worldFile();
        convert(raster.samples.data(), raster.width, raster.height, raster.channels, raster.bitsPerSample,
                raster.floatingPoint, dem);
    }
    // An empty raster is a success here; DemLoad::read() turns it into an error.
    if (dem.is_empty())
        return true;
    const std::size_t n = static_cast<std::size_t>(dem.width()) * static_cast<std::size_t>(dem.height());
    const float* altitude = dem.data(0, 0, 0, 0);
    const float* mask = dem.data(0, 0, 0, 1);
    for (std::size_t i = 0; i < n; ++i) {
        if (mask[i] == 0.0f || std::isnan(altitude[i]))
            continue;
        // NaN marks a missing sample; any other value is a height.
        if (!std::isfinite(altitude[i])) {
            // Cells are stored row by row: index 250 at width 100 is column 50, row 2.
            const std::size_t width = static_cast<std::size_t>(dem.width());
            error = path + ": the sample at column " + std::to_string(i % width) + ", row " + std::to_string(i / width) +
                    " is " + (altitude[i] < 0.0f ? "-inf" : "inf") + ": a height must be finite (NaN marks no data)";
            // Drops the raster and the partial range, so that a caller cannot use half-checked
            // heights.
            dem.assign();
            lowest = 3.4028235e38f;
            highest = -3.4028235e38f;
            return false;
        }
        lowest = std::min(lowest, altitude[i]);
        highest = std::max(highest, altitude[i]);
    }
    return true;
}

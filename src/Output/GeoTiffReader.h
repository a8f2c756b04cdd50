#pragma once
// Reads a GeoTIFF: its pixel-to-model mapping as world-file terms, and its
// samples as planar floats. The directory (size, samples per pixel, bits,
// sample format, layout) is checked, and the raster's size against a limit,
// before anything is allocated; the samples then grow as the file's blocks
// decode, from what its stored blocks hold. A bad file gives false and a
// message with its name and the reason. Never throws.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Output/WorldFileTerms.h"

class TiffHandle;

class GeoTiffReader {
public:
    struct Raster {
        int width = 0;
        int height = 0;
        int channels = 0;
        // 8 or 16 bits unsigned, or 32-bit floats.
        int bitsPerSample = 0;
        bool floatingPoint = false;
        // (x, y, c) at x + width * (y + height * c).
        std::vector<float> samples;
    };
    // The default limit of a raster's samples in memory (2 GB of floats).
    static constexpr std::uint64_t kDefaultMaxBytes = std::uint64_t(2) << 30;

    explicit GeoTiffReader(const std::string& fileName);
    ~GeoTiffReader();
    GeoTiffReader(const GeoTiffReader&) = delete;
    GeoTiffReader& operator=(const GeoTiffReader&) = delete;

    bool isOpen() const;
    // Unset terms when the file is not open or has no georeference.
    WorldFileTerms worldFile() const;
    bool readRaster(Raster& raster, std::uint64_t maxBytes = kDefaultMaxBytes);
    const std::string& errorMessage() const { return mError; }

private:
    bool fail(const std::string& reason);

    std::string mFileName;
    std::unique_ptr<TiffHandle> mHandle;
    std::string mError;
};

// Coordinate systems from well-known text; GeoTIFF rasters; world files.
#include "FuzzEntries.h"
#include "FuzzInput.h"

#include "Output/GeoTiffReader.h"
#include "Output/WktParser.h"
#include "Output/WorldFile.h"

#include <cmath>
#include <string>

namespace VeskFuzz {

bool wkt(const std::uint8_t* data, std::size_t size)
{
    const WktParser parser(std::string(reinterpret_cast<const char*>(data), size));
    const WktParser copy = parser;
    (void)copy.displayName();
    if (!parser.isSupportedProjection())
        return false;
    // A supported system converts a point near its origin and back.
    double first = parser.parameter("Latitude_Of_Origin") + 0.5;
    double second = parser.parameter("Central_Meridian") + 0.5;
    parser.geographicToProjected(first, second);
    parser.projectedToGeographic(first, second);
    return true;
}

bool geotiff(const std::uint8_t* data, std::size_t size)
{
    GeoTiffReader reader(inputFile(data, size, ".tif"));
    (void)reader.worldFile();
    GeoTiffReader::Raster raster;
    // A small limit keeps every accepted raster small.
    return reader.readRaster(raster, 64u << 20);
}

bool worldFile(const std::uint8_t* data, std::size_t size)
{
    WorldFileTerms terms;
    std::string reason;
    const bool ok = WorldFile::parse(std::string(reinterpret_cast<const char*>(data), size), terms, reason);
    // A taken file is six finite terms spanning an area; a refused one says why.
    if (ok && (!std::isfinite(terms.A * terms.E - terms.B * terms.D) || terms.A * terms.E == terms.B * terms.D))
        __builtin_trap();
    if (!ok && (reason.empty() || terms.isSet()))
        __builtin_trap();
    return ok;
}

} // namespace VeskFuzz

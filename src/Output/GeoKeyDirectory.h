#pragma once
// The GeoTIFF keys that name a projected coordinate system, shared by the
// GeoTIFF rasters and the LAS clouds (whose LASF_Projection records hold
// the same three tags). A system with an EPSG code gets
// ProjectedCSTypeGeoKey with it; any other supported one user-defined keys
// (32767) with the projection's method and parameters as PROJ reads them
// from the text (transverse Mercator, Lambert conformal conic with one or
// two parallels, Hotine oblique Mercator of either origin), its linear
// unit and its geographic system (WGS 84 by code, any other by its datum,
// ellipsoid and citation in the form GDAL names them from), which GDAL
// reads as the same system; a datum shift of the system's own to WGS 84
// goes into GeogTOWGS84GeoKey (3 or 7 values) with a user-defined
// geographic system (a shift to another system into no key).
// A system GeoTIFF cannot describe gets no keys.
// A value type; any thread.
#include <cstdint>
#include <string>
#include <vector>

class WktParser;

class GeoKeyDirectory {
public:
    struct Key {
        enum class Type { Short, Double, Ascii };
        std::uint16_t id = 0;
        Type type = Type::Short;
        std::uint16_t shortValue = 0;
        double doubleValue = 0.0;
        // A key of several doubles (GeogTOWGS84GeoKey): its values, the
        // first also in doubleValue.
        std::vector<double> doubleValues;
        std::string text;
        std::uint16_t count() const;
    };

    // No keys.
    GeoKeyDirectory() = default;
    static GeoKeyDirectory of(const WktParser& system);

    bool empty() const { return mKeys.empty(); }
    // In increasing key order.
    const std::vector<Key>& keys() const { return mKeys; }
    const Key* find(std::uint16_t id) const;

    // The contents of the three GeoTIFF tags: GeoKeyDirectoryTag (34735:
    // version 1.1.0, the count, then id, tag, count, value per key),
    // GeoDoubleParamsTag (34736) and GeoAsciiParamsTag (34737: each text
    // closed by "|"). Empty when there are no keys.
    std::vector<std::uint16_t> directoryTag() const;
    std::vector<double> doubleParamsTag() const;
    std::string asciiParamsTag() const;

private:
    void setShort(std::uint16_t id, std::uint16_t value);
    void setDouble(std::uint16_t id, double value);
    void setDoubles(std::uint16_t id, const std::vector<double>& values);
    void setText(std::uint16_t id, const std::string& value);
    bool setProjection(const WktParser& system);
    void setLinearUnit(const WktParser& system);
    void setGeographicSystem(const WktParser& system);

    std::vector<Key> mKeys;
};

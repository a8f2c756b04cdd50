/*
 * Builds a sorted list of GeoTIFF keys from a parsed system and writes it out as three tag arrays.
 * of() takes one of two routes: a known EPSG code needs a few keys, while any other system is
 * spelled out by setProjection, setLinearUnit and setGeographicSystem, which append to mKeys in no
 * particular order before the final sort. The three tag methods walk mKeys separately, and the
 * offsets in the directory are right only because they visit the keys in the same order. A change
 * to how one of them lays out a key must be made in the others too.
 */
#include "Output/GeoKeyDirectory.h"

#include <algorithm>
#include <cmath>

#include <geokeys.h>
#include <geovalues.h>

#include "Output/EpsgCode.h"
#include "Output/WktParser.h"
#include "VeskCore/Logger.h"

namespace {

constexpr double kUsSurveyFoot = 1200.0 / 3937.0;
constexpr double kFoot = 0.3048;

// The two feet differ by about 2 parts in a million, so a relative tolerance of 1e-12 keeps them
// apart.
bool sameUnit(double value, double unit) { return std::abs(value - unit) <= 1e-12 * unit; }

} // namespace

void GeoKeyDirectory::setShort(std::uint16_t id, std::uint16_t value)
{
    Key key;
    key.id = id;
    key.shortValue = value;
    mKeys.push_back(key);
}

void GeoKeyDirectory::setDouble(std::uint16_t id, double value)
{
    Key key;
    key.id = id;
    key.type = Key::Type::Double;
    key.doubleValue = value;
    mKeys.push_back(key);
}

void GeoKeyDirectory::setDoubles(std::uint16_t id, const std::vector<double>& values)
{
    // Adds the key with its first value, then attaches the full list to the key just added. With
    // an empty list the key still holds one value, 0.
    setDouble(id, values.empty() ? 0.0 : values.front());
    mKeys.back().doubleValues = values;
}

// The number of values the key takes in its tag; a text counts one more than its length for the
// closing "|".
std::uint16_t GeoKeyDirectory::Key::count() const
{
    switch (type) {
    case Type::Short:
        return 1;
    case Type::Double:
        return doubleValues.empty() ? 1 : static_cast<std::uint16_t>(doubleValues.size());
    case Type::Ascii:
        return static_cast<std::uint16_t>(text.size() + 1);
    }
    return 1;
}

void GeoKeyDirectory::setText(std::uint16_t id, const std::string& value)
{
    Key key;
    key.id = id;
    key.type = Key::Type::Ascii;
    key.text = value;
    mKeys.push_back(key);
}

// The result is empty for a projection the parser does not support and for one setProjection has
// no method for.
GeoKeyDirectory GeoKeyDirectory::of(const WktParser& system)
{
    GeoKeyDirectory out;
    if (!system.isSupportedProjection())
        return out;
    std::string citation;
    // The code is stored in 16 bits and 32767 means user-defined, so a code from there up is
    // described by its parameters instead. UTM codes end at 32760 and stay below the limit.
    if (const int code = EpsgCode::of(system, &citation); code > 0 && code < KvUserDefined) {
        out.setShort(GTModelTypeGeoKey, ModelTypeProjected);
        out.setShort(GTRasterTypeGeoKey, RasterPixelIsArea);
        out.setText(GTCitationGeoKey, citation);
        out.setShort(ProjectedCSTypeGeoKey, static_cast<std::uint16_t>(code));
        out.setLinearUnit(system);
    } else {
        // Nothing at all when GeoTIFF has no method for the projection.
        if (!out.setProjection(system)) {
            out.mKeys.clear();
            return out;
        }
        out.setShort(GTModelTypeGeoKey, ModelTypeProjected);
        out.setShort(GTRasterTypeGeoKey, RasterPixelIsArea);
        out.setText(GTCitationGeoKey, system.name());
        out.setShort(ProjectedCSTypeGeoKey, KvUserDefined);
        out.setShort(ProjectionGeoKey, KvUserDefined);
        out.setLinearUnit(system);
        out.setGeographicSystem(system);
    }
    // GeoTIFF requires the directory's keys in ascending order, and the calls above add them by
    // topic.
    std::stable_sort(out.mKeys.begin(), out.mKeys.end(), [](const Key& a, const Key& b) { return a.id < b.id; });
    return out;
}

// Returns false when the projection cannot be expressed. The refusals come before the first key of
// their branch is added.
bool GeoKeyDirectory::setProjection(const WktParser& system)
{
    // The keys say what PROJ reads from the ESRI text, which the
    // conversions use: an absent parameter is 0, an absent scale 1.
    const std::string& projection = system.projection();
    const auto& parameters = system.parameters();
    const auto given = [&](const char* name) { return parameters.count(name) != 0; };
    const auto value = [&](const char* name) { return system.parameter(name); };
    // The parser's value for an absent parameter is 0, which would be a meaningless scale, so
    // absence is tested first.
    const double scale = given("Scale_Factor") ? value("Scale_Factor") : 1.0;
    const auto setFalseOrigin = [&] {
        setDouble(ProjFalseEastingGeoKey, value("False_Easting"));
        setDouble(ProjFalseNorthingGeoKey, value("False_Northing"));
    };
    if (projection == "Transverse_Mercator" || projection == "Gauss_Kruger") {
        setShort(ProjCoordTransGeoKey, CT_TransverseMercator);
        setDouble(ProjNatOriginLatGeoKey, value("Latitude_Of_Origin"));
        setDouble(ProjNatOriginLongGeoKey, value("Central_Meridian"));
        setDouble(ProjScaleAtNatOriginGeoKey, scale);
        setFalseOrigin();
        return true;
    }
    if (projection == "Lambert_Conformal_Conic") {
        if (given("Standard_Parallel_1") && given("Standard_Parallel_2")) {
            // Two parallels with a scale other than 1 (the Michigan form)
            // have no GeoTIFF method.
            if (scale != 1.0)
                return false;
            // The two-parallel method places its origin with the false-origin keys, not the
            // natural-origin ones of the other branches, so setFalseOrigin cannot be used here.
            setShort(ProjCoordTransGeoKey, CT_LambertConfConic_2SP);
            setDouble(ProjStdParallel1GeoKey, value("Standard_Parallel_1"));
            setDouble(ProjStdParallel2GeoKey, value("Standard_Parallel_2"));
            setDouble(ProjFalseOriginLatGeoKey, value("Latitude_Of_Origin"));
            setDouble(ProjFalseOriginLongGeoKey, value("Central_Meridian"));
            setDouble(ProjFalseOriginEastingGeoKey, value("False_Easting"));
            setDouble(ProjFalseOriginNorthingGeoKey, value("False_Northing"));
            return true;
        }
        // One parallel: the natural origin's latitude is the origin's.
        setShort(ProjCoordTransGeoKey, CT_LambertConfConic_1SP);
        setDouble(ProjNatOriginLatGeoKey, value("Latitude_Of_Origin"));
        setDouble(ProjNatOriginLongGeoKey, value("Central_Meridian"));
        setDouble(ProjScaleAtNatOriginGeoKey, scale);
        setFalseOrigin();
        return true;
    }
    // Hotine: variant B (false origin at the centre) and variant A (at the
    // natural origin); the grid's rectifying angle is the azimuth.
    const bool atCentre = projection == "Hotine_Oblique_Mercator_Azimuth_Center";
    if (!atCentre && projection != "Hotine_Oblique_Mercator_Azimuth_Natural_Origin")
        return false;
    // Unlike the branches above, an absent scale is not taken as 1 here: the system gets no keys.
    if (!given("Scale_Factor"))
        return false;
    setShort(ProjCoordTransGeoKey, atCentre ? CT_HotineObliqueMercatorAzimuthCenter : CT_ObliqueMercator);
    setDouble(ProjCenterLatGeoKey, value("Latitude_Of_Center"));
    setDouble(ProjCenterLongGeoKey, value("Longitude_Of_Center"));
    setDouble(ProjAzimuthAngleGeoKey, value("Azimuth"));
    setDouble(ProjRectifiedGridAngleGeoKey, value("Azimuth"));
    setDouble(ProjScaleAtCenterGeoKey, scale);
    setFalseOrigin();
    return true;
}

// A unit's name is tried before its size at each step, and the size catches a foot written under
// another name. A unit of 0.9144 m matches nothing and is stored as user-defined with that size.
void GeoKeyDirectory::setLinearUnit(const WktParser& system)
{
    const auto& units = system.units();
    const double metres = system.linearUnit();
    if (units.count("Meter")) {
        setShort(ProjLinearUnitsGeoKey, Linear_Meter);
    } else if (units.count("Foot_US") || sameUnit(metres, kUsSurveyFoot)) {
        setShort(ProjLinearUnitsGeoKey, Linear_Foot_US_Survey);
    } else if (units.count("Foot") || sameUnit(metres, kFoot)) {
        setShort(ProjLinearUnitsGeoKey, Linear_Foot);
    } else if (metres == 1.0) {
        VeskCore::logLine("ProjCS GeoCS GeogLinearUnitsGeoKey falling back to meters...");
        setShort(ProjLinearUnitsGeoKey, Linear_Meter);
    } else {
        setShort(ProjLinearUnitsGeoKey, KvUserDefined);
        setDouble(ProjLinearUnitSizeGeoKey, metres);
    }
}

void GeoKeyDirectory::setGeographicSystem(const WktParser& system)
{
    const WktParser::GeographicSystem& geographic = system.geographicSystem();
    // isWgs84 compares only the spheroid, which other datums may share, so the datum's name must
    // match as well. A system with its own shift is written out in full, since the bare code has
    // no place for the shift.
    if (EpsgCode::isWgs84(system) && geographic.datum().name() == "D_WGS_1984" && !system.hasDatumShift()) {
        setShort(GeographicTypeGeoKey, GCS_WGS_84);
        return;
    }
    const WktParser::Spheroid& spheroid = geographic.datum().spheroid();
    setShort(GeographicTypeGeoKey, KvUserDefined);
    // GDAL takes the names of a user-defined geographic system from this
    // form of its citation (and finds a known datum by its name).
    setText(GeogCitationGeoKey, "GCS Name = " + geographic.name() + "|Datum = " + geographic.datum().name() +
                                    "|Ellipsoid = " + spheroid.name() + "|Primem = Greenwich|");
    setShort(GeogGeodeticDatumGeoKey, KvUserDefined);
    setShort(GeogEllipsoidGeoKey, KvUserDefined);
    setShort(GeogPrimeMeridianGeoKey, PM_Greenwich);
    setShort(GeogAngularUnitsGeoKey, Angular_Degree);
    setDouble(GeogSemiMajorAxisGeoKey, spheroid.semiMajorAxis());
    setDouble(GeogInvFlatteningGeoKey, spheroid.inverseFlattening());
    std::vector<double> shift = system.towgs84();
    // Seven values whose last four are 0 are a plain translation and shrink to three: (a, b, c, 0,
    // 0, 0, 0) becomes (a, b, c). The size is tested first because begin() + 3 needs that many
    // elements.
    if (shift.size() == 7 && std::all_of(shift.begin() + 3, shift.end(), [](double v) { return v == 0.0; }))
        shift.resize(3);
    if (!shift.empty())
        setDoubles(GeogTOWGS84GeoKey, shift);
}

// Returns null when the key is absent. The pointer refers into mKeys, so it must not outlive this
// object or a change to its keys.
const GeoKeyDirectory::Key* GeoKeyDirectory::find(std::uint16_t id) const
{
    for (const Key& key : mKeys)
        if (key.id == id)
            return &key;
    return nullptr;
}

std::vector<std::uint16_t> GeoKeyDirectory::directoryTag() const
{
    if (mKeys.empty())
        return {};
    // Four numbers of header, then four per key: a metre-based UTM system has five keys and so 24
    // numbers.
    std::vector<std::uint16_t> out = {1, 1, 0, static_cast<std::uint16_t>(mKeys.size())};
    std::uint16_t doubles = 0;
    std::size_t ascii = 0;
    for (const Key& key : mKeys) {
        switch (key.type) {
        case Key::Type::Short:
            // Tag 0 says that the last number is the value itself; for the other types it is an
            // offset into the tag named.
            out.insert(out.end(), {key.id, 0, 1, key.shortValue});
            break;
        case Key::Type::Double:
            out.insert(out.end(), {key.id, 34736, key.count(), doubles});
            // Counts values, not keys: after a shift of three values the next double key starts
            // three places on.
            doubles = static_cast<std::uint16_t>(doubles + key.count());
            break;
        case Key::Type::Ascii:
            out.insert(out.end(), {key.id, 34737, static_cast<std::uint16_t>(key.text.size() + 1),
                                   static_cast<std::uint16_t>(ascii)});
            // Offsets include the closing "|" of each earlier text. Texts "AB" and "C" get count 3
            // at offset 0 and count 2 at offset 3, which matches "AB|C|" from asciiParamsTag.
            ascii += key.text.size() + 1;
            break;
        }
    }
    return out;
}

std::vector<double> GeoKeyDirectory::doubleParamsTag() const
{
    std::vector<double> out;
    // A key with a list contributes the list alone; its doubleValue repeats the first element and
    // would shift every later offset if written as well.
    for (const Key& key : mKeys)
        if (key.type == Key::Type::Double && key.doubleValues.empty())
            out.push_back(key.doubleValue);
        else if (key.type == Key::Type::Double)
            out.insert(out.end(), key.doubleValues.begin(), key.doubleValues.end());
    return out;
}

std::string GeoKeyDirectory::asciiParamsTag() const
{
    std::string out;
    for (const Key& key : mKeys)
        if (key.type == Key::Type::Ascii)
            out += key.text + '|';
    return out;
}

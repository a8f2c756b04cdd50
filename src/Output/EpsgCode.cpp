/*
 * Maps between WGS 84 UTM zones and their EPSG codes, and falls back on the code WktParser reports
 * for other systems. of() takes the zone from the system's name, then trusts it only if the
 * projection, spheroid, unit and parameters agree; a mismatch leads to the fallback, not straight
 * to 0. utmZoneText() goes the other way and writes a text with the same name and values that of()
 * tests, so the two must change together.
 */
#include "Output/EpsgCode.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <regex>

#include "Output/WktParser.h"

namespace {

constexpr double kWgs84SemiMajor = 6378137.0;
constexpr double kWgs84InverseFlattening = 298.257223563;

// The tolerance is relative above 1 and absolute below: about 0.0064 for a semi-major axis of
// 6378137, but 1e-9 for a scale of 0.9996. NaN is close to nothing.
bool closeTo(double value, double expected) { return std::abs(value - expected) <= 1e-9 * std::max(1.0, std::abs(expected)); }

// The code PROJ identifies the system as, with certainty.
int ofAnySystem(const WktParser& system, std::string* citation)
{
    const int code = system.epsgCode();
    if (code && citation)
        *citation = system.epsgName();
    return code;
}

} // namespace

namespace EpsgCode {

bool isCodeText(const std::string& text)
{
    // Five characters of prefix and at least one digit.
    if (text.size() < 6)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The character functions need a non-negative value, which a plain char above 127 may not
        // be.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (i < 5 ? std::toupper(c) != "EPSG:"[i] : !std::isdigit(c))
            return false;
    }
    return true;
}

bool isWgs84(const WktParser& system)
{
    const WktParser::Spheroid& spheroid = system.geographicSystem().datum().spheroid();
    return closeTo(spheroid.semiMajorAxis(), kWgs84SemiMajor) &&
           closeTo(spheroid.inverseFlattening(), kWgs84InverseFlattening);
}

int of(const WktParser& system, std::string* citation)
{
    // At most two digits, so stoi cannot overflow; zones such as 0 or 75 match here and are turned
    // away by the range test below.
    static const std::regex zoneName("WGS_1984_UTM_Zone_([0-9]{1,2})([NS])");
    std::smatch match;
    if (!std::regex_match(system.name(), match, zoneName) || system.projection() != "Transverse_Mercator" ||
        !isWgs84(system))
        return ofAnySystem(system, citation);
    const int zone = std::stoi(match[1].str());
    const bool south = match[2].str() == "S";
    const auto unit = system.units().find("Meter");
    // Zone 11 must have its central meridian at -183 + 66 = -117. The false northing tells the
    // hemispheres apart: 10000000 in the south, 0 in the north.
    if (zone < 1 || zone > 60 || unit == system.units().end() || unit->second != 1.0 ||
        !closeTo(system.parameter("Central_Meridian"), -183.0 + 6.0 * zone) ||
        !closeTo(system.parameter("Scale_Factor"), 0.9996) || !closeTo(system.parameter("False_Easting"), 500000.0) ||
        !closeTo(system.parameter("False_Northing"), south ? 10000000.0 : 0.0) ||
        system.parameter("Latitude_Of_Origin") != 0.0)
        return ofAnySystem(system, citation);
    if (citation)
        *citation = "WGS 84 / UTM zone " + std::to_string(zone) + (south ? "S" : "N");
    // Zone 11 north gives 32611, zone 33 south 32733.
    return (south ? 32700 : 32600) + zone;
}

std::string utmZoneText(int code)
{
    const bool south = code > 32700;
    // A code between the two ranges is measured from the northern base: 32661 gives zone 61 and
    // 32700 zone 100, both refused below.
    const int zone = code - (south ? 32700 : 32600);
    if (code < 32601 || code > 32760 || zone < 1 || zone > 60)
        return {};
    char text[1024];
    std::snprintf(text, sizeof text,
                  "PROJCS[\"WGS_1984_UTM_Zone_%d%c\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\","
                  "SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],"
                  "UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"],"
                  "PARAMETER[\"False_Easting\",500000.0],PARAMETER[\"False_Northing\",%s],"
                  "PARAMETER[\"Central_Meridian\",%d.0],PARAMETER[\"Scale_Factor\",0.9996],"
                  "PARAMETER[\"Latitude_Of_Origin\",0.0],UNIT[\"Meter\",1.0]]",
                  zone, south ? 'S' : 'N', south ? "10000000.0" : "0.0", 6 * zone - 183);
    return text;
}

} // namespace EpsgCode

#include "Output/WktParser.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <vector>

#include <GeographicLib/LambertConformalConic.hpp>
#include <GeographicLib/TransverseMercatorExact.hpp>

#include "VeskCore/Logger.h"

namespace {

// False when empty; otherwise whether as many '[' as ']' occur.
bool isBalancedWkt(const std::string& text)
{
    if (text.empty())
        return false;
    long depth = 0;
    for (char c : text) {
        if (c == '[')
            ++depth;
        else if (c == ']')
            --depth;
    }
    return depth == 0;
}

// The text between the bracket that follows the keyword's first occurrence
// at or after `from` and its matching closing bracket; empty when the
// keyword is missing, is not followed by '[', never closes, or holds fewer
// than two characters. `after` is set to just past the keyword.
std::string wktElementAt(const std::string& text, const std::string& keyword, std::size_t from, std::size_t* after)
{
    const std::string opening = keyword + "[";
    const std::size_t at = text.find(opening, from);
    if (at == std::string::npos) {
        if (after)
            *after = std::string::npos;
        return {};
    }
    if (after)
        *after = at + keyword.size();
    const std::size_t begin = at + opening.size();
    long depth = 1;
    for (std::size_t i = begin; i < text.size(); ++i) {
        if (text[i] == '[') {
            ++depth;
        } else if (text[i] == ']' && --depth == 0) {
            if (i - begin < 2)
                return {};
            return text.substr(begin, i - begin);
        }
    }
    return {};
}

std::string wktElement(const std::string& text, const std::string& keyword)
{
    return wktElementAt(text, keyword, 0, nullptr);
}

// Every element of the keyword in text order, nested ones included.
std::vector<std::string> wktAllElements(const std::string& text, const std::string& keyword)
{
    std::vector<std::string> elements;
    std::size_t cursor = 0;
    while (cursor < text.size()) {
        std::size_t after = 0;
        std::string element = wktElementAt(text, keyword, cursor, &after);
        if (after == std::string::npos)
            break;
        elements.push_back(std::move(element));
        cursor = after;
    }
    return elements;
}

// Split at every comma; no field after a trailing comma.
std::vector<std::string> wktFields(const std::string& text)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            fields.push_back(text.substr(start));
            break;
        }
        fields.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return fields;
}

// Drops the first and last character (the quotes).
std::string wktStripEnds(const std::string& field)
{
    return field.size() < 2 ? std::string() : field.substr(1, field.size() - 2);
}

std::string wktBeforeComma(const std::string& text)
{
    const std::size_t comma = text.find(',');
    return comma == std::string::npos ? text : text.substr(0, comma);
}

// The longest decimal prefix after leading blanks, in the C locale; 0 when
// nothing converts or the value is out of the double range.
double wktNumber(const std::string& field)
{
    std::size_t i = 0;
    while (i < field.size() && std::isspace(static_cast<unsigned char>(field[i])))
        ++i;
    if (i < field.size() && field[i] == '+')
        ++i;
    double value = 0.0;
    const char* first = field.data() + i;
    const auto result = std::from_chars(first, field.data() + field.size(), value, std::chars_format::general);
    if (result.ec != std::errc())
        return 0.0;
    return value;
}

double wktNumberField(const std::vector<std::string>& fields, std::size_t index, double fallback)
{
    return index < fields.size() ? wktNumber(fields[index]) : fallback;
}

bool wktContains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

enum class WktProjectionKind { TransverseMercator, Lambert, Other };

WktProjectionKind wktProjectionKind(const std::string& projection)
{
    if (wktContains(projection, "Transverse_Mercator") || wktContains(projection, "Gauss_Kruger"))
        return WktProjectionKind::TransverseMercator;
    if (wktContains(projection, "Lambert_Conformal_Conic"))
        return WktProjectionKind::Lambert;
    return WktProjectionKind::Other;
}

// One conversion's projection, in metres from the false origin
// (Latitude_Of_Origin on Central_Meridian).
class WktProjector {
public:
    WktProjector(const WktParser& system) : mSystem(system)
    {
        mKind = wktProjectionKind(system.projection());
        if (mKind == WktProjectionKind::Other) {
            VeskCore::logLine("Projection not supported. Assuming Transverse Mercator. ");
            mKind = WktProjectionKind::TransverseMercator;
        }
        const WktParser::Spheroid& spheroid = system.geographicSystem().datum().spheroid();
        mA = spheroid.semiMajorAxis();
        mF = 1.0 / spheroid.inverseFlattening();
        mK0 = system.parameter("Scale_Factor");
        mLon0 = system.parameter("Central_Meridian");
        mLat0 = system.parameter("Latitude_Of_Origin");
    }

    bool forward(double lat, double lon, double& x, double& y) const
    {
        try {
            double x0 = 0.0, y0 = 0.0;
            if (mKind == WktProjectionKind::TransverseMercator) {
                const GeographicLib::TransverseMercatorExact tm(mA, mF, mK0, false);
                tm.Forward(mLon0, lat, lon, x, y);
                tm.Forward(mLon0, mLat0, mLon0, x0, y0);
            } else {
                const GeographicLib::LambertConformalConic lcc = lambert();
                lcc.Forward(mLon0, lat, lon, x, y);
                lcc.Forward(mLon0, mLat0, mLon0, x0, y0);
            }
            y -= y0;
            return std::isfinite(x) && std::isfinite(y);
        } catch (const std::exception&) {
            return false;
        }
    }

    bool reverse(double x, double y, double& lat, double& lon) const
    {
        try {
            double x0 = 0.0, y0 = 0.0;
            if (mKind == WktProjectionKind::TransverseMercator) {
                const GeographicLib::TransverseMercatorExact tm(mA, mF, mK0, false);
                tm.Forward(mLon0, mLat0, mLon0, x0, y0);
                tm.Reverse(mLon0, x, y + y0, lat, lon);
            } else {
                const GeographicLib::LambertConformalConic lcc = lambert();
                lcc.Forward(mLon0, mLat0, mLon0, x0, y0);
                lcc.Reverse(mLon0, x, y + y0, lat, lon);
            }
            return std::isfinite(lat) && std::isfinite(lon);
        } catch (const std::exception&) {
            return false;
        }
    }

private:
    GeographicLib::LambertConformalConic lambert() const
    {
        const auto& parameters = mSystem.parameters();
        const auto sp1 = parameters.find("Standard_Parallel_1");
        const auto sp2 = parameters.find("Standard_Parallel_2");
        if (sp1 != parameters.end() && sp2 != parameters.end() && sp1->second != sp2->second)
            return GeographicLib::LambertConformalConic(mA, mF, sp1->second, sp2->second, mK0);
        const bool hasOrigin = parameters.count("Latitude_Of_Origin") != 0;
        const double standard = hasOrigin || sp1 == parameters.end() ? mLat0 : sp1->second;
        return GeographicLib::LambertConformalConic(mA, mF, standard, mK0);
    }

    const WktParser& mSystem;
    WktProjectionKind mKind;
    double mA, mF, mK0, mLon0, mLat0;
};

} // namespace

WktParser::WktParser() { parse(std::string()); }

WktParser::WktParser(const std::string& text) { parse(text); }

void WktParser::parse(const std::string& text)
{
    if (!isBalancedWkt(text)) {
        mName = "ERROR";
        mProjection = "ERROR";
        return;
    }
    const std::string projcs = wktElement(text, "PROJCS");
    if (projcs.empty())
        return;
    if (projcs.find(',') != std::string::npos) {
        mName = wktStripEnds(wktBeforeComma(projcs));
        mDisplayName = mName;
        for (char& c : mDisplayName)
            if (c == '_')
                c = ' ';
    }
    mProjection = wktStripEnds(wktElement(projcs, "PROJECTION"));
    const std::vector<std::string> units = wktAllElements(projcs, "UNIT");
    if (!units.empty()) {
        const std::vector<std::string> fields = wktFields(units.back());
        if (!fields.empty())
            mUnits[wktStripEnds(fields[0])] = wktNumberField(fields, 1, 0.0);
    }
    for (const std::string& element : wktAllElements(projcs, "PARAMETER")) {
        const std::vector<std::string> fields = wktFields(element);
        if (!fields.empty())
            mParameters[wktStripEnds(fields[0])] = wktNumberField(fields, 1, 0.0);
    }
    const std::string geogcs = wktElement(projcs, "GEOGCS");
    if (!geogcs.empty()) {
        mGeographicSystem.mName = wktStripEnds(wktBeforeComma(geogcs));
        const std::vector<std::string> primem = wktFields(wktElement(geogcs, "PRIMEM"));
        if (!primem.empty())
            mGeographicSystem.mPrimeMeridianName = wktStripEnds(primem[0]);
        const std::string datum = wktElement(geogcs, "DATUM");
        if (!datum.empty()) {
            Datum& d = mGeographicSystem.mDatum;
            d.mName = wktStripEnds(wktBeforeComma(datum));
            const std::string spheroid = wktElement(datum, "SPHEROID");
            if (!spheroid.empty()) {
                d.mSpheroid.mName = wktStripEnds(wktBeforeComma(spheroid));
                const std::size_t comma = spheroid.find(',');
                if (comma != std::string::npos) {
                    const std::vector<std::string> fields = wktFields(spheroid.substr(comma + 1));
                    d.mSpheroid.mSemiMajorAxis = wktNumberField(fields, 0, d.mSpheroid.mSemiMajorAxis);
                    d.mSpheroid.mInverseFlattening = wktNumberField(fields, 1, d.mSpheroid.mInverseFlattening);
                }
            }
        }
    }
    mWkt = text;
}

double WktParser::parameter(const std::string& name) const
{
    const auto found = mParameters.find(name);
    if (found != mParameters.end())
        return found->second;
    return name == "Scale_Factor" ? 0.996 : 0.0;
}

double WktParser::linearUnit() const
{
    if (mUnits.empty())
        return 1.0;
    const double metres = mUnits.begin()->second;
    return std::isfinite(metres) && metres > 0.0 ? metres : 1.0;
}

bool WktParser::isSupportedProjection() const
{
    if (mName == "ERROR" || mName.empty())
        return false;
    const Spheroid& spheroid = mGeographicSystem.datum().spheroid();
    // A flattening of 1 or more (an inverse flattening up to 1, the default
    // of a text without spheroid) is no ellipsoid the projections take.
    if (!(spheroid.inverseFlattening() > 1.0) || !(spheroid.semiMajorAxis() > 0.0))
        return false;
    if (!(parameter("Scale_Factor") > 0.0))
        return false;
    return wktProjectionKind(mProjection) != WktProjectionKind::Other;
}

void WktParser::geographicToProjected(double& first, double& second) const
{
    const WktProjector projector(*this);
    double x = 0.0, y = 0.0;
    if (!projector.forward(first, second, x, y)) {
        first = second = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    const double unit = linearUnit();
    first = x / unit + parameter("False_Easting");
    second = y / unit + parameter("False_Northing");
}

void WktParser::projectedToGeographic(double& first, double& second) const
{
    const WktProjector projector(*this);
    const double unit = linearUnit();
    const double x = (first - parameter("False_Easting")) * unit;
    const double y = (second - parameter("False_Northing")) * unit;
    double lat = 0.0, lon = 0.0;
    if (!projector.reverse(x, y, lat, lon)) {
        first = second = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    first = lat;
    second = lon;
}

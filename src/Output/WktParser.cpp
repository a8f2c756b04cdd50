/*
 * Turns a coordinate system definition into names, units, parameters and a datum, and converts
 * points through PROJ. Text that shows no sign of another form is parsed directly as ESRI text; an
 * EPSG code or another form goes through PROJ's description first, and the ESRI text that comes
 * back is parsed instead. Construction settles the parsed fields, while the EPSG code, the area of
 * use and the transformation can be looked up later, on demand. Those later lookups share one
 * process-wide cache guarded by a mutex and are made only for a projection that passes the support
 * check.
 */
#include "Output/WktParser.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <vector>

#include <mutex>

#include "Output/EpsgCode.h"
#include "Output/ProjTransformation.h"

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
    // Set even when the element turns out empty, so a caller can tell a missing keyword (npos)
    // from an empty element and go on searching.
    if (after)
        *after = at + keyword.size();
    const std::size_t begin = at + opening.size();
    // Depth starts at 1 for the bracket already passed, so nested brackets cancel out: in
    // DATUM["D",SPHEROID["S",1,2]] the first closing bracket brings it from 2 to 1 and only the
    // second ends the element.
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
        // Empty elements are kept too; callers split them with wktFields(), get no fields and skip
        // them.
        elements.push_back(std::move(element));
        // Going on just past the keyword, not past the whole element, is what finds nested
        // elements. The cursor moves forward on each round, so the loop ends.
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
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand.
    if (i < field.size() && field[i] == '+')
        ++i;
    double value = 0.0;
    const char* first = field.data() + i;
    const auto result = std::from_chars(first, field.data() + field.size(), value, std::chars_format::general);
    if (result.ec != std::errc())
        return 0.0;
    return value;
}

// The fallback stands in only for a missing field; a field that is there but unreadable gives 0.
double wktNumberField(const std::vector<std::string>& fields, std::size_t index, double fallback)
{
    return index < fields.size() ? wktNumber(fields[index]) : fallback;
}

bool wktContains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

bool wktSupportedKind(const std::string& projection)
{
    return wktContains(projection, "Transverse_Mercator") || wktContains(projection, "Gauss_Kruger") ||
           wktContains(projection, "Lambert_Conformal_Conic") || wktContains(projection, "Hotine_Oblique_Mercator");
}

std::string wktTrimmed(const std::string& text)
{
    std::size_t begin = 0, end = text.size();
    // The cast matters: std::isspace is undefined for a negative char, which a byte of non-ASCII
    // text can be.
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

// Well-known text PROJ reads but not in the ESRI form: WKT2, or OGC WKT 1
// with authorities or TOWGS84, or with OGC's parameter names
// ("scale_factor" where ESRI writes "Scale_Factor"); and PROJ's own
// definitions (PROJJSON, PROJ strings).
bool wktNeedsProj(const std::string& text)
{
    if (!text.empty() && text[0] == '{')
        return true;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (text.rfind("+proj=", 0) == 0 || text.rfind("proj=", 0) == 0)
        return true;
    // The character before a hit must not be a letter or digit: "ID[" also ends "SPHEROID[", which
    // plain ESRI text contains, and there the preceding "O" rules it out. The search then goes on
    // to the next hit.
    for (const std::string keyword : {"PROJCRS[", "PROJECTEDCRS[", "AUTHORITY[", "TOWGS84[", "ID[", "BOUNDCRS["})
        for (std::size_t at = text.find(keyword); at != std::string::npos; at = text.find(keyword, at + 1))
            if (at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1])))
                return true;
    const std::string parameter = "PARAMETER[\"";
    // One parameter name with a lower-case first letter is enough: "false_easting" sends the text
    // to PROJ, "False_Easting" does not.
    for (std::size_t at = text.find(parameter); at != std::string::npos; at = text.find(parameter, at + 1)) {
        const std::size_t first = at + parameter.size();
        if (first < text.size() && std::islower(static_cast<unsigned char>(text[first])))
            return true;
    }
    return false;
}

// The ESRI text with the OGC text's TOWGS84 last in its DATUM: the ESRI
// form has no datum shift of its own, and GDAL reads one there.
std::string wktWithShift(const std::string& esri, const std::string& ogc)
{
    const std::string shift = wktElement(ogc, "TOWGS84");
    std::size_t after = 0;
    const std::string datum = wktElementAt(esri, "DATUM", 0, &after);
    if (shift.empty() || datum.empty())
        return esri;
    // Index of DATUM's closing bracket: past the keyword, its opening bracket and the content. For
    // DATUM["X"] at position 0, after is 5 and the content has 3 characters, so closing is 9 and
    // the shift goes in front of that bracket.
    const std::size_t closing = after + 1 + datum.size();
    return esri.substr(0, closing) + ",TOWGS84[" + shift + "]" + esri.substr(closing);
}

// What PROJ says about a text, looked up once per text for the process.
struct WktProjCache {
    // Failures are stored like successes, so an unreadable text is not put to PROJ again while its
    // entry lasts.
    struct Described {
        bool ok = false;
        ProjTransformation::Description description;
        std::string error;
    };

    std::mutex mutex;
    std::map<std::string, Described> described;
    std::map<std::string, std::shared_ptr<const ProjTransformation>> transformations;

    static WktProjCache& instance()
    {
        // Built on first use; the language guarantees that this happens once even when several
        // threads arrive together.
        static WktProjCache cache;
        return cache;
    }

    // Systems of a session are few; a long run of distinct texts is cut.
    template <class Map> static void bound(Map& map)
    {
        // Callers hold copies or shared pointers, so what they received earlier outlives the
        // clearing. The check runs before an insertion, so a map can reach 513 entries.
        if (map.size() > 512)
            map.clear();
    }

    Described describe(const std::string& text)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            const auto found = described.find(text);
            if (found != described.end())
                return found->second;
        }
        // PROJ works without the lock held, so a slow description does not hold up threads asking
        // for other texts. Two threads may then describe the same text, and the later result
        // replaces the earlier one.
        Described made;
        made.ok = ProjTransformation::describe(text, made.description, made.error);
        std::lock_guard<std::mutex> lock(mutex);
        bound(described);
        described[text] = made;
        return made;
    }

    std::shared_ptr<const ProjTransformation> transformation(const std::string& definition)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            const auto found = transformations.find(definition);
            if (found != transformations.end())
                return found->second;
        }
        auto made = std::make_shared<const ProjTransformation>(definition);
        std::lock_guard<std::mutex> lock(mutex);
        bound(transformations);
        // When another thread has stored the same definition meanwhile, emplace keeps that entry:
        // both threads get the one object and the one made here is dropped.
        return transformations.emplace(definition, std::move(made)).first->second;
    }
};

} // namespace

// Empty text fails the balance check in parse(), so a default object carries the name "ERROR" and
// counts as unsupported.
WktParser::WktParser() { parse(std::string()); }

WktParser::WktParser(const std::string& text)
{
    const std::string trimmed = wktTrimmed(text);
    // Plain ESRI text needs no PROJ call here. It is stored untrimmed, and the later lookups use
    // it in that form as their cache key.
    if (!EpsgCode::isCodeText(trimmed) && !wktNeedsProj(trimmed)) {
        parse(text);
        return;
    }
    const WktProjCache::Described read = WktProjCache::instance().describe(trimmed);
    if (!read.ok) {
        mReadError = read.error;
        // Parsing empty text sets the "ERROR" names, so isSupportedProjection() is false, while
        // canConvert() still reports PROJ's own reason from mReadError.
        parse(std::string());
        return;
    }
    const ProjTransformation::Description& description = read.description;
    parse(description.esriWkt);
    // This has to follow parse(), which takes the display name from the PROJCS name; a known EPSG
    // name then replaces it. A code of 0 is stored as well and tells epsgCode() that the question
    // is settled.
    mEpsgCode = description.epsgCode;
    mEpsgName = mEpsgCode ? description.name : std::string();
    if (!mEpsgName.empty())
        mDisplayName = mEpsgName;
    setArea(description);
    if (description.bound) {
        // The ESRI text cannot hold the datum shift: the definition given
        // is kept, and every conversion goes through it.
        mBound = true;
        mTowgs84 = description.towgs84;
        mWkt = trimmed;
        // Without TOWGS84 values there is nothing to insert, so the ESRI text goes out without a
        // shift and mUnwrittenShift tells the user so.
        mEsriText = mTowgs84.empty() ? description.esriWkt : wktWithShift(description.esriWkt, description.ogcWkt);
        mOgcText = description.ogcWkt;
        if (!description.shiftTarget.empty())
            mUnwrittenShift = "Its datum shift leads to " + description.shiftTarget +
                              ", not to WGS 84: the files for other programs hold no datum shift.";
        else if (mTowgs84.empty())
            mUnwrittenShift =
                "Its datum shift is not of the kind TOWGS84 holds: the files for other programs hold none.";
    }
}

std::string WktParser::esriText() const
{
    if (!isSupportedProjection())
        return {};
    // For a bound system mWkt holds the definition as it was given, which may be a PROJ string or
    // WKT2, so its ESRI text is kept separately.
    return mBound ? mEsriText : mWkt;
}

std::string WktParser::ogcText() const
{
    if (!isSupportedProjection())
        return {};
    if (mBound)
        return mOgcText;
    // A system PROJ knows by code is written as its EPSG definition, with
    // the authorities.
    const int code = epsgCode();
    return WktProjCache::instance().describe(code ? "EPSG:" + std::to_string(code) : mWkt).description.ogcWkt;
}

std::string WktParser::unwrittenShift() const { return mUnwrittenShift; }

void WktParser::setArea(const ProjTransformation::Description& description)
{
    mArea.known = description.hasArea;
    mArea.west = description.west;
    mArea.south = description.south;
    mArea.east = description.east;
    mArea.north = description.north;
    mArea.name = description.areaName;
}

bool WktParser::AreaOfUse::contains(double latitude, double longitude) const
{
    // Without a recorded area no point counts as outside, not even one with NaN coordinates.
    if (!known)
        return true;
    if (!std::isfinite(latitude) || !std::isfinite(longitude))
        return false;
    // Brings the longitude into -180 to 180. An area whose west exceeds its east crosses the
    // antimeridian, so passing either limit is enough: with west 170 and east -170, longitude 190
    // becomes -170 and is inside, while 0 is outside.
    const double lon = std::remainder(longitude, 360.0);
    const bool inLongitude = west <= east ? lon >= west && lon <= east : lon >= west || lon <= east;
    return inLongitude && latitude >= south && latitude <= north;
}

WktParser::AreaOfUse WktParser::areaOfUse() const
{
    // A bound system answers with what the constructor recorded, known or not, and is not looked
    // up again.
    if (mArea.known || mBound || !isSupportedProjection())
        return mArea;
    const int code = epsgCode();
    // A temporary parser serves only to turn the description into an AreaOfUse through setArea();
    // this object stays unchanged, and repeated calls are answered from the cache.
    WktParser described;
    described.setArea(WktProjCache::instance().describe(code ? "EPSG:" + std::to_string(code) : mWkt).description);
    return described.mArea;
}

WktParser::~WktParser() = default;
WktParser::WktParser(const WktParser&) = default;
WktParser& WktParser::operator=(const WktParser&) = default;

// Fills the fields from ESRI text and stores the text itself last, so a text without a PROJCS
// element leaves mWkt untouched. Nothing is reset first, which suffices because a constructor runs
// this once on a fresh object.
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
    // The nested GEOGCS has a UNIT of its own for angles, and the linear unit follows it in ESRI
    // text, so the last one counts: of "Degree" and "Meter",1.0 only the latter is stored.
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
                    // With the name cut off, field 0 is the semi-major axis and field 1 the
                    // inverse flattening: "S",6378137,298.257 gives 6378137 and 298.257. A missing
                    // field keeps the value the spheroid already had.
                    const std::vector<std::string> fields = wktFields(spheroid.substr(comma + 1));
                    d.mSpheroid.mSemiMajorAxis = wktNumberField(fields, 0, d.mSpheroid.mSemiMajorAxis);
                    d.mSpheroid.mInverseFlattening = wktNumberField(fields, 1, d.mSpheroid.mInverseFlattening);
                }
            }
        }
    }
    mWkt = text;
}

// An absent parameter reads as 0, just like one stored as 0. Where the difference matters, as for
// the scale in isSupportedProjection(), the map is asked with count() instead.
double WktParser::parameter(const std::string& name) const
{
    const auto found = mParameters.find(name);
    return found != mParameters.end() ? found->second : 0.0;
}

double WktParser::linearUnit() const
{
    if (mUnits.empty())
        return 1.0;
    // parse() stores at most one unit, so the first entry is the one. A value that was unreadable
    // (stored as 0), negative or not finite counts as 1 metre.
    const double metres = mUnits.begin()->second;
    return std::isfinite(metres) && metres > 0.0 ? metres : 1.0;
}

bool WktParser::isSupportedProjection() const
{
    if (mName == "ERROR" || mName.empty())
        return false;
    // The checks that follow are written as negated comparisons so that NaN fails them too; an
    // unreadable number, stored as 0, also fails.
    const Spheroid& spheroid = mGeographicSystem.datum().spheroid();
    // A flattening of 1 or more (an inverse flattening up to 1, the default
    // of a text without spheroid) is no ellipsoid.
    if (!(spheroid.inverseFlattening() > 1.0) || !(spheroid.semiMajorAxis() > 0.0))
        return false;
    // PROJ takes an absent scale as 1, but an oblique Mercator's as 0.
    const bool hasScale = mParameters.count("Scale_Factor") != 0;
    if (hasScale ? !(parameter("Scale_Factor") > 0.0) : wktContains(mProjection, "Hotine_Oblique_Mercator"))
        return false;
    return wktSupportedKind(mProjection);
}

int WktParser::epsgCode() const
{
    // Zero or more is a settled answer, 0 meaning no code. A negative value leads to a lookup,
    // whose result stays in the shared cache and is not written to this object.
    if (mEpsgCode >= 0)
        return mEpsgCode;
    if (!isSupportedProjection())
        return 0;
    return WktProjCache::instance().describe(mWkt).description.epsgCode;
}

std::string WktParser::epsgName() const
{
    if (mEpsgCode >= 0)
        return mEpsgName;
    if (!isSupportedProjection())
        return {};
    const ProjTransformation::Description description = WktProjCache::instance().describe(mWkt).description;
    // The name is handed out only together with a code.
    return description.epsgCode ? description.name : std::string();
}

void WktParser::setEpsg(int code, const std::string& name)
{
    // A code of 0 or below is stored as 0, which stops any later lookup: epsgCode() then returns 0
    // and transformation() converts through mWkt.
    mEpsgCode = code > 0 ? code : 0;
    mEpsgName = mEpsgCode ? name : std::string();
    if (!mEpsgName.empty())
        mDisplayName = mEpsgName;
    // The stored transformation may have been chosen by the previous code, so it is dropped and
    // the next transformation() call fetches one for the new code.
    std::atomic_store(&mTransformation, std::shared_ptr<const ProjTransformation>());
}

std::shared_ptr<const ProjTransformation> WktParser::transformation() const
{
    // The pointer is loaded and stored atomically because this const method fills it in on first
    // use. Two threads that both find it empty merely ask the cache twice. For an unsupported
    // projection the result is null, which callers have to check.
    std::shared_ptr<const ProjTransformation> made = std::atomic_load(&mTransformation);
    if (made || !isSupportedProjection())
        return made;
    // A system PROJ knows by code converts as PROJ's own definition; one
    // bound to WGS 84 by its own shift, through the definition given.
    const int code = mBound ? 0 : epsgCode();
    made = WktProjCache::instance().transformation(code ? "EPSG:" + std::to_string(code) : mWkt);
    std::atomic_store(&mTransformation, made);
    return made;
}

bool WktParser::canConvert(std::string* reason) const
{
    // Stays empty as long as nothing speaks against converting; the return value is just that
    // test.
    std::string why;
    if (!mReadError.empty()) {
        why = mReadError;
    } else if (!isSupportedProjection()) {
        why = mName == "ERROR" || mName.empty()
                  ? "The text is not well-known text of a projected coordinate system."
              : mProjection.empty()
                  ? "The coordinate system names no projection."
                  : "The projection " + mProjection +
                        " is not supported (transverse Mercator, Gauss-Kruger, Lambert conformal conic and "
                        "oblique Mercator are).";
    } else {
        // Fetching the transformation here means that true implies PROJ accepted the definition. A
        // single point can still fail to convert later.
        const std::shared_ptr<const ProjTransformation> made = transformation();
        if (!made || !made->ok())
            why = made ? made->error() : std::string("PROJ cannot convert into the coordinate system.");
    }
    if (reason)
        *reason = why;
    return why.empty();
}

void WktParser::geographicToProjected(double& first, double& second) const
{
    // The two-value form converts at height 0 and drops the resulting height.
    double height = 0.0;
    geographicToProjected(first, second, height);
}

void WktParser::projectedToGeographic(double& first, double& second) const
{
    double height = 0.0;
    projectedToGeographic(first, second, height);
}

void WktParser::geographicToProjected(double& first, double& second, double& height) const
{
    const std::shared_ptr<const ProjTransformation> made = transformation();
    // Latitude and longitude come in through first and second, and easting and northing leave
    // through them. Starting from NaN makes all three results NaN when there is no transformation.
    double east = std::numeric_limits<double>::quiet_NaN(), north = east, up = east;
    // PROJ gives the height in metres, but the caller gets it in the projected system's unit: at
    // 0.3048 metres per unit, 30.48 m becomes 100.
    if (made && made->forward(first, second, height, east, north, up))
        up /= made->metresPerUnit();
    first = east;
    second = north;
    height = up;
}

void WktParser::projectedToGeographic(double& first, double& second, double& height) const
{
    const std::shared_ptr<const ProjTransformation> made = transformation();
    double latitude = std::numeric_limits<double>::quiet_NaN(), longitude = latitude, up = latitude;
    // The reverse of the scaling in geographicToProjected(): a height of 100 in units of 0.3048
    // metres goes to PROJ as 30.48 m. The height that comes back is in metres and is not scaled.
    if (made)
        made->inverse(first, second, height * made->metresPerUnit(), latitude, longitude, up);
    first = latitude;
    second = longitude;
    height = up;
}

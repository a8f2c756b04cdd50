// Coordinate systems from ESRI well-known text: what the parser reads from
// valid and broken texts, and the conversions against PROJ's cs2cs.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Output/GeoKeyDirectory.h"
#include "Output/WktParser.h"
#include "support/DatumShiftSystems.h"
#include "support/ExternalTools.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

// A projected system as separate fields, which text() joins into ESRI well-known text. The tests
// copy one and change a single field, so each variant differs from a valid system in one known
// place. unit and metres have defaults, so an initialiser that stops after the parameters
// describes a grid in metres.
struct EsriSystem {
    std::string name;
    std::string spheroid;
    double a;
    double rf;
    std::string projection;
    // A list rather than a map, because text() writes the parameters in this order and one test
    // removes a parameter by its position.
    std::vector<std::pair<std::string, double>> parameters;
    std::string unit = "Meter";
    double metres = 1.0;

    std::string text() const
    {
        std::ostringstream out;
        // 17 significant digits bring each double back bit for bit, which the exact EXPECT_EQ
        // checks on the parsed values need. The stream's default of 6 would write 298.257223563 as
        // 298.257.
        out.precision(17);
        // The spheroid's name also names the geographic system and the datum: "WGS_1984" gives
        // "GCS_WGS_1984" and "D_WGS_1984". The prime meridian is fixed to Greenwich, so each
        // Central_Meridian has to be given from Greenwich, also for a grid defined from Paris.
        out << "PROJCS[\"" << name << "\",GEOGCS[\"GCS_" << spheroid << "\",DATUM[\"D_" << spheroid
            << "\",SPHEROID[\"" << spheroid << "\"," << a << "," << rf
            << "]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"" << projection
            << "\"]";
        for (const auto& p : parameters)
            out << ",PARAMETER[\"" << p.first << "\"," << p.second << "]";
        // The second bracket closes PROJCS, opened in the first piece. GEOGCS was closed before
        // PROJECTION, so the linear unit belongs to the projected system and the degree to the
        // geographic one.
        out << ",UNIT[\"" << unit << "\"," << metres << "]]";
        return out.str();
    }
};

EsriSystem utm33n()
{
    // The base of most variants here. The position of Scale_Factor, index 3, matters: the test of
    // accepted forms erases it by that index.
    return {"WGS_1984_UTM_Zone_33N",
            "WGS_1984",
            6378137.0,
            298.257223563,
            "Transverse_Mercator",
            {{"False_Easting", 500000.0},
             {"False_Northing", 0.0},
             {"Central_Meridian", 15.0},
             {"Scale_Factor", 0.9996},
             {"Latitude_Of_Origin", 0.0}}};
}

// One text and what the parser should read from it. "ERROR" is expected for a text refused as a
// whole, that is, empty or with unequal numbers of opening and closing brackets. An empty string
// is expected where the text was read but the field was not found.
struct ParseCase {
    const char* what;
    std::string text;
    std::string name;
    std::string projection;
    bool supported;
};

} // namespace

TEST(WktParser, ReadsTheAcceptedFormAndRefusesBrokenText)
{
    EsriSystem noScale = utm33n();
    // Index 3 is Scale_Factor; the other four parameters stay.
    noScale.parameters.erase(noScale.parameters.begin() + 3);
    EsriSystem mercator = utm33n();
    mercator.projection = "Mercator";
    EsriSystem south = utm33n();
    // Contains "Transverse_Mercator" as a part, and the table below expects such a name to count
    // as supported.
    south.projection = "Transverse_Mercator_South_Orientated";
    EsriSystem lambert = utm33n();
    lambert.projection = "Lambert_Conformal_Conic_2SP";
    EsriSystem hotine = utm33n();
    hotine.projection = "Hotine_Oblique_Mercator_Azimuth_Natural_Origin";
    // Copied from noScale and not from hotine, so that the scale factor is already gone and only
    // the projection's name has to change.
    EsriSystem hotineNoScale = noScale;
    hotineNoScale.projection = hotine.projection;
    const std::string geographic =
        "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],"
        "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";
    // The bracket cases turn on the count, not the order. "]PROJCS[...PROJECTION[...]][" has three
    // of each and is read, while "PROJCS[...UNIT[...]" has two opening and one closing and is
    // refused. The scale factor's absence is accepted for a transverse Mercator but not for an
    // oblique one.
    const std::vector<ParseCase> cases = {
        {"empty", "", "ERROR", "ERROR", false},
        {"one bracket open", utm33n().text() + "[", "ERROR", "ERROR", false},
        {"geographic only", geographic, "", "", false},
        {"UTM", utm33n().text(), "WGS_1984_UTM_Zone_33N", "Transverse_Mercator", true},
        {"no scale factor", noScale.text(), "WGS_1984_UTM_Zone_33N", "Transverse_Mercator", true},
        {"Mercator", mercator.text(), "WGS_1984_UTM_Zone_33N", "Mercator", false},
        {"by substring", south.text(), "WGS_1984_UTM_Zone_33N", "Transverse_Mercator_South_Orientated", true},
        {"Lambert 2SP", lambert.text(), "WGS_1984_UTM_Zone_33N", "Lambert_Conformal_Conic_2SP", true},
        {"oblique Mercator", hotine.text(), "WGS_1984_UTM_Zone_33N", hotine.projection, true},
        // PROJ takes an oblique Mercator's absent scale as 0.
        {"oblique Mercator without scale", hotineNoScale.text(), "WGS_1984_UTM_Zone_33N", hotine.projection, false},
        // Outside the accepted form: read, never past the end; without a
        // spheroid (the default's flattening is 1) nothing converts.
        {"brackets out of order", "]PROJCS[\"A\",PROJECTION[\"Transverse_Mercator\"]][", "A", "Transverse_Mercator",
         false},
        {"keyword without bracket", "PROJCS\"A\"[]", "", "", false},
        {"no geographic system", "PROJCS[\"A\",PROJECTION[\"Transverse_Mercator\"],UNIT[\"Meter\",1.0]]", "A",
         "Transverse_Mercator", false},
        {"short fields", "PROJCS[\"A\",PROJECTION[],PARAMETER[\"X\"],UNIT[],GEOGCS[DATUM[SPHEROID[\"S\"]]]]", "A", "",
         false},
        {"never closes", "PROJCS[\"A\",UNIT[\"x\",1]", "ERROR", "ERROR", false},
    };
    for (const ParseCase& c : cases) {
        const WktParser parser(c.text);
        EXPECT_EQ(parser.name(), c.name) << c.what;
        EXPECT_EQ(parser.projection(), c.projection) << c.what;
        EXPECT_EQ(parser.isSupportedProjection(), c.supported) << c.what;
    }

    const WktParser utm(utm33n().text());
    EXPECT_EQ(utm.displayName(), "WGS 1984 UTM Zone 33N");
    ASSERT_EQ(utm.units().size(), 1u);
    EXPECT_EQ(utm.units().begin()->first, "Meter");
    // Exact comparison is right here: the 1.0 is written as "1" and the other numbers with 17
    // digits, so parsing has to give the same doubles.
    EXPECT_EQ(utm.units().begin()->second, 1.0);
    EXPECT_EQ(utm.parameters().size(), 5u);
    EXPECT_EQ(utm.parameter("Scale_Factor"), 0.9996);
    // An unknown name reads as 0.0, the same as a parameter that is really zero, such as
    // False_Northing here. To tell the two apart, look in parameters().
    EXPECT_EQ(utm.parameter("Nothing"), 0.0);
    EXPECT_EQ(utm.geographicSystem().name(), "GCS_WGS_1984");
    EXPECT_EQ(utm.geographicSystem().primeMeridianName(), "Greenwich");
    EXPECT_EQ(utm.geographicSystem().datum().name(), "D_WGS_1984");
    EXPECT_EQ(utm.geographicSystem().datum().spheroid().name(), "WGS_1984");
    EXPECT_EQ(utm.geographicSystem().datum().spheroid().semiMajorAxis(), 6378137.0);
    EXPECT_EQ(utm.geographicSystem().datum().spheroid().inverseFlattening(), 298.257223563);
    // The text is kept unchanged, character for character, when it was given in the ESRI form.
    EXPECT_EQ(utm.wkt(), utm33n().text());

    const WktParser geographicOnly(geographic);
    // The placeholder of the geographic system is "Error", while the parser's own name for a
    // refused text is "ERROR". The comparison is case-sensitive, so the two must not be mixed up.
    EXPECT_EQ(geographicOnly.geographicSystem().name(), "Error");
    EXPECT_TRUE(geographicOnly.wkt().empty());
    // OGC's form without authorities reads as PROJ's ESRI text, with the
    // parameter names the GeoTIFF keys and the checks use.
    const WktParser ogc("PROJCS[\"Own grid\",GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,"
                        "298.257223563]],PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],PROJECTION["
                        "\"Transverse_Mercator\"],PARAMETER[\"latitude_of_origin\",0],PARAMETER[\"central_meridian\","
                        "16.5],PARAMETER[\"scale_factor\",0.9999],PARAMETER[\"false_easting\",200000],PARAMETER["
                        "\"false_northing\",-5000000],UNIT[\"metre\",1]]");
    // The blank becomes an underscore on reading, the reverse of displayName(), which turns
    // underscores into blanks.
    EXPECT_EQ(ogc.name(), "Own_grid");
    EXPECT_EQ(ogc.parameter("Scale_Factor"), 0.9999);
    EXPECT_EQ(ogc.parameter("Central_Meridian"), 16.5);
    EXPECT_EQ(ogc.parameter("False_Northing"), -5000000.0);
    EXPECT_TRUE(ogc.canConvert());
    // An absent parameter is absent: no scale of another grid.
    EXPECT_EQ(WktParser(noScale.text()).parameters().count("Scale_Factor"), 0u);
    EXPECT_EQ(WktParser(noScale.text()).parameter("Scale_Factor"), 0.0);
    EXPECT_EQ(WktParser().name(), "ERROR");

    // Numbers in the C locale; a later duplicate wins; no conversion is 0.
    const WktParser odd("PROJCS[\"B\",PARAMETER[\"P\", 1.5e3x],PARAMETER[\"P\",2.25],PARAMETER[\"Q\",abc],"
                        "PARAMETER[\"R\",1e999]]");
    // The first P would be 1500 and is replaced by 2.25. R is beyond the range of a double, about
    // 1.8e308, and has to read as 0, not as infinity.
    EXPECT_EQ(odd.parameter("P"), 2.25);
    EXPECT_EQ(odd.parameter("Q"), 0.0);
    EXPECT_EQ(odd.parameter("R"), 0.0);
    // The same field without a duplicate shows that the leading blank is skipped and that reading
    // stops at the "x", keeping 1.5e3.
    EXPECT_EQ(WktParser("PROJCS[\"C\",PARAMETER[\"P\", 1.5e3x]]").parameter("P"), 1500.0);
}

TEST(WktParser, UtmOriginAndOtherProjectionsRefusedWithTheReason)
{
    const WktParser utm(utm33n().text());
    // The arguments are converted in place and change their meaning: latitude and longitude go in,
    // easting and northing come out. Latitude 0 on the central meridian 15 is the grid's origin,
    // so only the false easting of 500000 remains.
    double first = 0.0, second = 15.0;
    utm.geographicToProjected(first, second);
    EXPECT_NEAR(first, 500000.0, 1e-6);
    EXPECT_NEAR(second, 0.0, 1e-6);
    // Takes the output of the forward conversion as it stands, so this is a round trip. The 1e-12
    // degrees allowed below are about a tenth of a micrometre on the ground.
    utm.projectedToGeographic(first, second);
    EXPECT_NEAR(first, 0.0, 1e-12);
    EXPECT_NEAR(second, 15.0, 1e-12);
    EXPECT_TRUE(utm.canConvert());
    // The text carries no authority code, so the number has to be found from the definition
    // itself.
    EXPECT_EQ(utm.epsgCode(), 32633);

    // Another projection, a flattening no ellipsoid has, a code PROJ does
    // not know: nothing converts, and the reason is given.
    EsriSystem mercator = utm33n();
    mercator.projection = "Mercator";
    EsriSystem flat = utm33n();
    // An inverse flattening of 0.5 is a flattening of 2, which would make the polar radius a * (1
    // - 2), a negative length.
    flat.rf = 0.5;
    // EPSG:4326 is the odd one out: PROJ knows it, but it is geographic and has no grid to convert
    // to.
    for (const std::string& text : {mercator.text(), flat.text(), std::string("EPSG:999999"), std::string("EPSG:4326")}) {
        const WktParser system(text);
        // Declared inside the loop, so that a reason left by the system before cannot satisfy the
        // check for this one.
        std::string reason;
        EXPECT_FALSE(system.canConvert(&reason)) << text;
        EXPECT_FALSE(reason.empty()) << text;
        double x = 45.0, y = 15.0;
        system.geographicToProjected(x, y);
        // Both values have to become NaN. A caller that does not ask canConvert() first then
        // cannot mistake the untouched degrees for grid coordinates.
        EXPECT_TRUE(std::isnan(x) && std::isnan(y)) << text;
    }
    std::string unknown;
    EXPECT_FALSE(WktParser("EPSG:99999").canConvert(&unknown));
    EXPECT_EQ(unknown, "The code 99999 is not in the EPSG database.");
}

namespace {

// Latitude first, as the parser takes it. The cs2cs calls on these points need longitude first, so
// the two are swapped when the input is built.
struct GridPoint {
    double lat, lon;
};

// cs2cs over the points (longitude first), "%.10f"; the first two numbers
// of each output line.
std::vector<std::pair<double, double>> cs2cs(const std::string& from, const std::string& to,
                                            const std::vector<std::pair<double, double>>& input)
{
    std::ostringstream lines;
    lines.precision(15);
    for (const auto& p : input)
        lines << p.first << " " << p.second << "\\n";
    int status = 0;
    // The "--" keeps printf from taking a first number such as -2 for an option. The "\\n" written
    // above reaches the shell as a backslash and an n, which printf turns into the line break.
    const std::string output =
        VeskTest::runCommand("printf -- '" + lines.str() + "' | cs2cs -f %.10f " + from + " +to " + to, status);
    std::vector<std::pair<double, double>> result;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        double a = 0.0, b = 0.0;
        // A line that does not begin with two numbers is left out, which would shift the results
        // against the input. Callers therefore compare the sizes before they pair the two by
        // index.
        if (fields >> a >> b)
            result.emplace_back(a, b);
    }
    return result;
}

bool haveCs2cs()
{
    int status = 0;
    VeskTest::runCommand("command -v cs2cs", status);
    return status == 0;
}

// One system described twice, as ESRI text for the parser and as a PROJ string for cs2cs.
// footToMetre is the length of one grid unit in metres, 1.0 for metric grids; it turns the
// millimetre of tolerance into grid units.
struct ProjCase {
    const char* what;
    EsriSystem system;
    std::string proj; // the same system as a PROJ string, without its ellipsoid
    double footToMetre;
    std::vector<GridPoint> points;
};

} // namespace

TEST(WktParser, ConversionsAgreeWithCs2csWithinAMillimetre)
{
    if (!haveCs2cs())
        GTEST_SKIP() << "cs2cs (proj-bin) is not installed";
    const double usFoot = 1200.0 / 3937.0;
    std::vector<ProjCase> cases;
    // The last point lies south of the equator. With a false northing of 0 its northing is
    // negative, and zone 33 without "+south" gives the same in PROJ.
    cases.push_back({"UTM 33N", utm33n(), "+proj=utm +zone=33", 1.0,
                     {{0.0, 15.0}, {46.5, 13.2}, {60.1, 17.9}, {-0.5, 14.0}}});
    cases.push_back({"transverse Mercator, origin 49 N",
                     {"OSGB_1936_British_National_Grid",
                      "Airy_1830",
                      6377563.396,
                      299.3249646,
                      "Transverse_Mercator",
                      {{"False_Easting", 400000.0},
                       {"False_Northing", -100000.0},
                       {"Central_Meridian", -2.0},
                       {"Scale_Factor", 0.9996012717},
                       {"Latitude_Of_Origin", 49.0}}},
                     "+proj=tmerc +lat_0=49 +lon_0=-2 +k_0=0.9996012717 +x_0=400000 +y_0=-100000",
                     1.0,
                     {{49.0, -2.0}, {51.5, -0.12}, {55.95, -3.19}, {50.1, -5.5}}});
    // Two standard parallels fix the cone, so the scale factor is 1. The PROJ string leaves it out
    // because 1 is its default.
    cases.push_back({"Lambert 2SP",
                     {"RGF_1993_Lambert_93",
                      "GRS_1980",
                      6378137.0,
                      298.257222101,
                      "Lambert_Conformal_Conic",
                      {{"False_Easting", 700000.0},
                       {"False_Northing", 6600000.0},
                       {"Central_Meridian", 3.0},
                       {"Standard_Parallel_1", 44.0},
                       {"Standard_Parallel_2", 49.0},
                       {"Scale_Factor", 1.0},
                       {"Latitude_Of_Origin", 46.5}}},
                     "+proj=lcc +lat_0=46.5 +lon_0=3 +lat_1=44 +lat_2=49 +x_0=700000 +y_0=6600000",
                     1.0,
                     {{46.5, 3.0}, {48.85, 2.35}, {43.3, 5.37}, {50.6, -1.6}}});
    // One standard parallel, equal to the latitude of origin, with a scale factor below 1. This
    // takes the parser through the other way of defining the same projection as in the case
    // before.
    cases.push_back({"Lambert 1SP",
                     {"NTF_Lambert_Zone_II",
                      "Clarke_1880_IGN",
                      6378249.2,
                      293.4660212936269,
                      "Lambert_Conformal_Conic",
                      {{"False_Easting", 600000.0},
                       {"False_Northing", 2200000.0},
                       {"Central_Meridian", 2.337229166666667},
                       {"Standard_Parallel_1", 46.8},
                       {"Scale_Factor", 0.99987742},
                       {"Latitude_Of_Origin", 46.8}}},
                     "+proj=lcc +lat_0=46.8 +lat_1=46.8 +lon_0=2.337229166666667 +k_0=0.99987742 +x_0=600000 "
                     "+y_0=2200000",
                     1.0,
                     {{46.8, 2.337229166666667}, {48.85, 2.35}, {45.0, 0.5}}});
    // The text gives its false origin in feet, while PROJ's x_0 and y_0 are in metres whatever
    // "+units" says. 6561666.666666666 * 1200 / 3937 is 2000000 m; the x_0 below is 0.0001016 m
    // more, well inside the tolerance of a millimetre.
    cases.push_back({"US survey feet",
                     {"NAD_1983_StatePlane_California_III_FIPS_0403_Feet",
                      "GRS_1980",
                      6378137.0,
                      298.257222101,
                      "Lambert_Conformal_Conic",
                      {{"False_Easting", 6561666.666666666},
                       {"False_Northing", 1640416.666666667},
                       {"Central_Meridian", -120.5},
                       {"Standard_Parallel_1", 37.06666666666667},
                       {"Standard_Parallel_2", 38.43333333333333},
                       {"Scale_Factor", 1.0},
                       {"Latitude_Of_Origin", 36.5}},
                      "Foot_US",
                      usFoot},
                     "+proj=lcc +lat_0=36.5 +lon_0=-120.5 +lat_1=37.06666666666667 +lat_2=38.43333333333333 "
                     "+x_0=2000000.0001016 +y_0=500000.0001016002 +units=us-ft",
                     usFoot,
                     {{37.77, -122.42}, {36.5, -120.5}, {38.58, -121.49}}});
    for (const ProjCase& c : cases) {
        const WktParser parser(c.system.text());
        ASSERT_TRUE(parser.isSupportedProjection()) << c.what;
        std::vector<std::pair<double, double>> lonLat;
        for (const GridPoint& p : c.points)
            lonLat.emplace_back(p.lon, p.lat);
        char ellipsoid[128];
        // Takes the axes from the system under test, with 17 digits, so that both sides compute on
        // the same ellipsoid. The leading blank lets it be appended to either PROJ string.
        std::snprintf(ellipsoid, sizeof ellipsoid, " +a=%.17g +rf=%.17g", c.system.a, c.system.rf);
        // The source is longitude and latitude on the grid's own ellipsoid, so no datum shift
        // takes part and only the projection formulas are compared.
        const auto projected = cs2cs("+proj=longlat" + std::string(ellipsoid), c.proj + ellipsoid, lonLat);
        ASSERT_EQ(projected.size(), c.points.size()) << c.what;
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            double first = c.points[i].lat, second = c.points[i].lon;
            parser.geographicToProjected(first, second);
            // The tolerance is a millimetre in grid units: 0.001 for metres, about 0.00328 for US
            // survey feet.
            EXPECT_NEAR(first, projected[i].first, 1e-3 / c.footToMetre) << c.what << " point " << i;
            EXPECT_NEAR(second, projected[i].second, 1e-3 / c.footToMetre) << c.what << " point " << i;
        }
        // The inverse of cs2cs's grid coordinates lands within a millimetre.
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            // Starts from the coordinates cs2cs computed, not from the parser's own, so that an
            // error in the forward conversion cannot be undone by the same error in the inverse.
            double first = projected[i].first, second = projected[i].second;
            parser.projectedToGeographic(first, second);
            const double metresPerDegree = 111320.0;
            EXPECT_NEAR(first, c.points[i].lat, 1e-3 / metresPerDegree) << c.what << " point " << i;
            // A degree of longitude shrinks with the cosine of the latitude, so the same
            // millimetre is more degrees further north: about 9.0e-9 at the equator and 1.8e-8 at
            // 60.1 degrees.
            EXPECT_NEAR(second, c.points[i].lon, 1e-3 / metresPerDegree / std::cos(c.points[i].lat * M_PI / 180.0))
                << c.what << " point " << i;
        }
    }
}

namespace {

// northFirst concerns only how the output of cs2cs is read. The parser gives easting first for
// every system in the table, also for the one whose official order is northing first.
struct EpsgCase {
    int code;
    bool northFirst;    // the system's own axis order, as cs2cs prints it
    double metres;      // of one unit
    double lat, lon, h; // a point inside the system's area
};

// cs2cs from one system to another, the numbers of each output line.
std::vector<std::vector<double>> cs2csLines(const std::string& from, const std::string& to,
                                            const std::vector<std::vector<double>>& input)
{
    std::ostringstream lines;
    lines.precision(17);
    for (const auto& p : input)
        lines << p[0] << " " << p[1] << " " << p[2] << "\\n";
    int status = 0;
    // from and to go into the shell command as they are. Codes need no quoting, but a caller that
    // passes a whole WKT text has to put it in single quotes itself.
    const std::string output =
        VeskTest::runCommand("printf -- '" + lines.str() + "' | cs2cs -f %.10f " + from + " " + to, status);
    std::vector<std::vector<double>> result;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        double a = 0.0, b = 0.0, c = 0.0;
        if (fields >> a >> b >> c)
            result.push_back({a, b, c});
    }
    return result;
}

} // namespace

// The systems surveyors use, known by code and kept as their ESRI text (as a
// project keeps them): GPS positions converted with PROJ's own choice of
// datum transformation, heights in the system's unit, both directions.
TEST(WktParser, EpsgSystemsAgreeWithCs2csForwardAndBack)
{
    if (!haveCs2cs())
        GTEST_SKIP() << "cs2cs (proj-bin) is not installed";
    const double usFoot = 1200.0 / 3937.0;
    const std::vector<EpsgCase> cases = {
        {32611, false, 1.0, 34.05, -117.2, 1040.0},      // WGS 84 / UTM zone 11N
        {32733, false, 1.0, -22.9, 14.5, 12.0},          // WGS 84 / UTM zone 33S
        {25832, false, 1.0, 50.11, 8.68, 150.0},         // ETRS89 / UTM zone 32N
        {27700, false, 1.0, 51.5, -0.12, 60.0},          // British National Grid
        {31467, true, 1.0, 49.0, 9.2, 300.0},            // Gauss-Kruger zone 3
        {26946, false, 1.0, 33.9, -117.4, 1020.0},       // NAD83 / California zone 6
        {2230, false, usFoot, 33.9, -117.4, 1020.0},     // the same in US survey feet
        {2056, false, 1.0, 46.95, 7.44, 600.0},          // CH1903+ / LV95
        {2154, false, 1.0, 48.85, 2.35, 80.0},           // RGF93 / Lambert-93 (2SP)
        {27572, false, 1.0, 46.8, 2.5, 200.0},           // NTF (Paris) / Lambert zone II (1SP)
    };
    for (const EpsgCase& c : cases) {
        const std::string code = "EPSG:" + std::to_string(c.code);
        const WktParser byCode(code);
        ASSERT_TRUE(byCode.canConvert()) << code;
        EXPECT_EQ(byCode.epsgCode(), c.code);
        EXPECT_NEAR(byCode.linearUnit(), c.metres, 1e-12) << code;
        // Built from the stored text alone, without the code. It has to be recognised as the same
        // system, and it goes through the same conversions as byCode below.
        const WktParser byText(byCode.wkt());
        EXPECT_EQ(byText.epsgCode(), c.code) << code;

        // Latitude goes first here, unlike in cs2cs() above: by its code, EPSG:4326 has the axis
        // order latitude, longitude.
        const auto projected = cs2csLines("EPSG:4326", code, {{c.lat, c.lon, c.h}});
        ASSERT_EQ(projected.size(), 1u) << code;
        const double east = projected[0][c.northFirst ? 1 : 0], north = projected[0][c.northFirst ? 0 : 1];
        const double tolerance = 1e-3 / c.metres;
        for (const WktParser* system : {&byCode, &byText}) {
            double first = c.lat, second = c.lon, height = c.h;
            system->geographicToProjected(first, second, height);
            EXPECT_NEAR(first, east, tolerance) << code;
            EXPECT_NEAR(second, north, tolerance) << code;
            // cs2cs leaves the height of these two-dimensional systems in metres, while the parser
            // gives it in the system's unit. 1020 m become 1020 * 3937 / 1200 = 3346.45 US survey
            // feet.
            EXPECT_NEAR(height, projected[0][2] / c.metres, tolerance) << code;
        }

        // Back from a point a kilometre off, against cs2cs's inverse.
        const double offEast = east + 1000.0 / c.metres, offNorth = north - 1000.0 / c.metres;
        const std::vector<double> grid = c.northFirst ? std::vector<double>{offNorth, offEast, c.h}
                                                      : std::vector<double>{offEast, offNorth, c.h};
        const auto geographic = cs2csLines(code, "EPSG:4326", {grid});
        ASSERT_EQ(geographic.size(), 1u) << code;
        // The same height as in grid, but in the system's unit, since the parser expects that and
        // cs2cs metres. After the conversion it is in metres again, so its tolerance below is not
        // scaled.
        double first = offEast, second = offNorth, height = c.h / c.metres;
        byText.projectedToGeographic(first, second, height);
        const double metresPerDegree = 111320.0;
        EXPECT_NEAR(first, geographic[0][0], 1e-3 / metresPerDegree) << code;
        EXPECT_NEAR(second, geographic[0][1], 1e-3 / metresPerDegree / std::cos(c.lat * M_PI / 180.0)) << code;
        EXPECT_NEAR(height, geographic[0][2], 1e-3) << code;
    }
}

// A system on a datum of its own keeps its shift: as WKT 1 with TOWGS84
// and as the WKT2 and PROJJSON PROJ writes of it, conversions agree with
// cs2cs given the same text within a millimetre both ways, and the text
// kept (as a project stores it) reads back to the same system.
TEST(WktParser, DatumShiftsConvertAsCs2csWithTheSameText)
{
    if (!haveCs2cs())
        GTEST_SKIP() << "cs2cs (proj-bin) is not installed";
    for (const VeskTest::DatumShiftSystem& c : VeskTest::datumShiftSystems()) {
        int status = 0;
        // Single quotes, because the WKT itself is full of double quotes.
        const std::string quoted = "'" + c.wkt + "'";
        std::vector<std::pair<std::string, std::string>> forms = {{"WKT 1", c.wkt}};
        for (const char* format : {"WKT2_2019", "PROJJSON"}) {
            const std::string text =
                VeskTest::runCommand(std::string("projinfo -q -o ") + format + " " + quoted, status);
            ASSERT_EQ(status, 0) << c.what << " " << format;
            forms.emplace_back(format, text);
        }
        // The reference is computed once, from the WKT 1. All the forms are held against it, so
        // they have to agree with each other as well.
        const auto projected = cs2csLines("EPSG:4326", quoted, {{c.lat, c.lon, c.h}});
        ASSERT_EQ(projected.size(), 1u) << c.what;
        const double east = projected[0][0], north = projected[0][1];
        const double offEast = east + 1000.0, offNorth = north - 1000.0;
        const auto geographic = cs2csLines(quoted, "EPSG:4326", {{offEast, offNorth, c.h}});
        ASSERT_EQ(geographic.size(), 1u) << c.what;
        for (const auto& form : forms) {
            const std::string what = std::string(c.what) + ", " + form.first;
            const WktParser given(form.second);
            std::string reason;
            ASSERT_TRUE(given.canConvert(&reason)) << what << ": " << reason;
            EXPECT_TRUE(given.hasDatumShift()) << what;
            // 0 stands for no EPSG code. A code here would mean that the system was taken for a
            // registered one, whose datum has a shift of its own.
            EXPECT_EQ(given.epsgCode(), 0) << what;
            // An ASSERT, because the loop below indexes seven values and must not run over a
            // shorter list.
            ASSERT_EQ(given.towgs84().size(), 7u) << what;
            for (std::size_t i = 0; i < 7; ++i)
                EXPECT_NEAR(given.towgs84()[i], c.towgs84[i], 1e-9) << what << " parameter " << i;
            // Reads back what the first parser keeps, as a reopened project would. This is where a
            // form that loses its shift on storing would show.
            const WktParser stored(given.wkt());
            for (const WktParser* system : {&given, &stored}) {
                double first = c.lat, second = c.lon, height = c.h;
                system->geographicToProjected(first, second, height);
                EXPECT_NEAR(first, east, 1e-3) << what;
                EXPECT_NEAR(second, north, 1e-3) << what;
                EXPECT_NEAR(height, projected[0][2], 1e-3) << what;
                // The forward conversion has overwritten all three variables, so each is set again
                // before the inverse.
                first = offEast;
                second = offNorth;
                height = c.h;
                system->projectedToGeographic(first, second, height);
                EXPECT_NEAR(first, geographic[0][0], 1e-3 / 111320.0) << what;
                EXPECT_NEAR(second, geographic[0][1], 1e-3 / 111320.0 / std::cos(c.lat * M_PI / 180.0)) << what;
                EXPECT_NEAR(height, geographic[0][2], 1e-3) << what;
            }
        }
    }
}

namespace {

// What GDAL reads from a file holding the text: its PROJ string, or the
// error.
std::string gdalProjString(const std::string& path, const std::string& text)
{
    // The stream is a temporary, destroyed at the end of this statement. That closes the file, so
    // the text is complete on disk before gdalsrsinfo opens it.
    std::ofstream(path) << text;
    int status = 0;
    const std::string out = VeskTest::runCommand("gdalsrsinfo -o proj4 '" + path + "'", status);
    // The blank lines before the PROJ string are cut off so that results compare as plain strings.
    // The prefix "failed: " keeps an error text from equalling a valid result.
    return status == 0 ? out.substr(out.find_first_not_of(" \n")) : "failed: " + out;
}

bool haveGdalsrsinfo()
{
    int status = 0;
    VeskTest::runCommand("command -v gdalsrsinfo", status);
    return status == 0;
}

} // namespace

// The texts other programs read hold the system and its datum shift,
// whatever form it was given in: GDAL reads the ESRI text (a ".prj") and
// the OGC WKT 1 (a LAS record) of a WKT 1, WKT2 or PROJJSON definition as
// it reads the WKT 1 with TOWGS84.
TEST(WktParser, TheTextsForOtherProgramsHoldTheShiftWhateverFormItWasGivenIn)
{
    if (!haveGdalsrsinfo())
        GTEST_SKIP() << "gdalsrsinfo (gdal-bin) is not installed";
    VeskTest::TempFolder dir("wkt_texts");
    for (const VeskTest::DatumShiftSystem& c : VeskTest::datumShiftSystems()) {
        const std::string expected = gdalProjString(dir.path("given.wkt"), c.wkt);
        // Without a shift in the reference the comparisons below would also pass for texts that
        // had lost theirs, so the test stops here.
        ASSERT_NE(expected.find("+towgs84="), std::string::npos) << expected;
        int status = 0;
        std::vector<std::pair<std::string, std::string>> forms = {{"WKT 1", c.wkt}};
        for (const char* format : {"WKT2_2019", "PROJJSON"})
            forms.emplace_back(format, VeskTest::runCommand(std::string("projinfo -q -o ") + format + " '" + c.wkt + "'",
                                                            status));
        for (const auto& [form, text] : forms) {
            SCOPED_TRACE(std::string(c.what) + ", " + form);
            const WktParser system(text);
            const std::string esri = system.esriText(), ogc = system.ogcText();
            // rfind with position 0 tests for a prefix. "PROJCS[" marks WKT 1; WKT2 would begin
            // with "PROJCRS[" and PROJJSON with a brace.
            EXPECT_EQ(esri.rfind("PROJCS[", 0), 0u) << esri;
            EXPECT_EQ(ogc.rfind("PROJCS[", 0), 0u) << ogc;
            EXPECT_EQ(ogc.find('\n'), std::string::npos) << ogc;
            EXPECT_EQ(gdalProjString(dir.path("system.prj"), esri), expected) << esri;
            EXPECT_EQ(gdalProjString(dir.path("system.wkt"), ogc), expected) << ogc;
            // An empty string says that nothing of the shift was left out of the texts. The next
            // test covers the other outcome.
            EXPECT_EQ(system.unwrittenShift(), "");
        }
    }
}

// A shift to another system than WGS 84 is no shift to WGS 84: no TOWGS84
// in any text nor key, and a reason that names the system; our own
// conversion still goes through it as cs2cs does.
TEST(WktParser, AShiftToAnotherSystemThanWgs84IsWrittenNowhere)
{
    for (const char* target : {"NAD27", "ETRS89"}) {
        SCOPED_TRACE(target);
        const std::string text = VeskTest::boundToAnotherSystem(target);
        const WktParser system(text);
        std::string reason;
        ASSERT_TRUE(system.canConvert(&reason)) << reason;
        EXPECT_TRUE(system.hasDatumShift());
        // A shift can exist while this list is empty. Code that needs to know whether there is a
        // shift has to ask hasDatumShift(), not the size of towgs84().
        EXPECT_TRUE(system.towgs84().empty());
        EXPECT_EQ(GeoKeyDirectory::of(system).find(2062), nullptr) << "GeogTOWGS84GeoKey";
        EXPECT_EQ(system.esriText().find("TOWGS84"), std::string::npos) << system.esriText();
        EXPECT_EQ(system.ogcText().find("TOWGS84"), std::string::npos) << system.ogcText();
        EXPECT_EQ(system.ogcText().rfind("PROJCS[", 0), 0u) << system.ogcText();
        EXPECT_NE(system.unwrittenShift().find(std::string("leads to ") + target + ", not to WGS 84"),
                  std::string::npos)
            << system.unwrittenShift();
        // Skips only the comparison with cs2cs. The checks on the texts above need no outside
        // program and still run for both targets.
        if (!haveCs2cs())
            continue;
        const auto theirs = cs2csLines("EPSG:4326", "'" + text + "'", {{34.05, -117.2, 100.0}});
        ASSERT_EQ(theirs.size(), 1u);
        double first = 34.05, second = -117.2, height = 100.0;
        system.geographicToProjected(first, second, height);
        // The distance in the plane between the two results, so the millimetre holds for easting
        // and northing together.
        EXPECT_LT(std::hypot(first - theirs[0][0], second - theirs[0][1]), 1e-3);
    }
}

// Texts read and converted on several threads at once (each thread reads
// through its own PROJ context) give what one thread gives.
TEST(WktParser, ThreadsReadingAndConvertingAgreeWithOneThread)
{
    const std::vector<VeskTest::DatumShiftSystem> systems = VeskTest::datumShiftSystems();
    // Distinct texts per thread and round, so that each is read anew.
    const auto text = [&](std::size_t system, int thread, int round) {
        std::string t = systems[system].wkt;
        // In a text that begins with PROJCS[" the opening quote is at index 7, so a search from 8
        // finds the closing quote of the name. The insertion makes "Name" into "Name 3_0" for
        // thread 3, round 0, and changes nothing that affects the coordinates.
        t.insert(t.find('"', 8), " " + std::to_string(thread) + "_" + std::to_string(round));
        return t;
    };
    std::vector<std::pair<double, double>> expected;
    for (std::size_t s = 0; s < systems.size(); ++s) {
        double first = systems[s].lat, second = systems[s].lon;
        // Computed before any thread starts, under the name suffix -1_-1, which no thread uses, so
        // the threads cannot be handed these very texts.
        WktParser(text(s, -1, -1)).geographicToProjected(first, second);
        expected.emplace_back(first, second);
    }
    // Atomic because eight threads may add to it at once. They only count, and the single check
    // follows after they have ended.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // t is captured by value, since the loop changes it while earlier threads still run. The rest
    // is captured by reference and outlives the threads, because they are joined before the
    // function ends.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 6; ++round)
                for (std::size_t s = 0; s < systems.size(); ++s) {
                    // Even rounds read a text of their own, odd rounds a code, 32611 for thread 0
                    // up to 32618 for thread 7. This mixes definitions parsed from text with
                    // lookups in the EPSG database.
                    const WktParser system(round % 2 ? "EPSG:" + std::to_string(32611 + t) : text(s, t, round));
                    double first = systems[s].lat, second = systems[s].lon;
                    system.geographicToProjected(first, second);
                    // Compared bit for bit: the same definition and input have to give the same
                    // doubles on any thread. In odd rounds the system is another one, so only
                    // canConvert() is checked.
                    if (round % 2 == 0 && (first != expected[s].first || second != expected[s].second))
                        ++wrong;
                    if (round % 2 == 1 && !system.canConvert())
                        ++wrong;
                }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

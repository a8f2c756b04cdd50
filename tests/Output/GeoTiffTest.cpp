// GeoTIFF rasters: what GDAL and listgeo read from our files (pixels,
// georeference, coordinate systems, nodata, alpha), our reader on our files
// and on GDAL's, and the failures of both.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Output/GeoKeyDirectory.h"
#include "Output/GeoTiffReader.h"
#include "Output/GeoTiffWriter.h"
#include "Output/WktParser.h"
#include "support/DatumShiftSystems.h"
#include "support/ExternalTools.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

// An absolute path picks the system's interpreter, where the distribution's GDAL package is
// installed, whatever python3 comes first on the PATH.
const char* const kGeoTiffPython = "/usr/bin/python3";

// Tries the same imports the scripts use, so a python without the GDAL bindings skips the tests
// instead of failing them.
bool haveGdalPython()
{
    int status = 0;
    VeskTest::runCommand(std::string(kGeoTiffPython) + " -c 'from osgeo import gdal, osr'", status);
    return status == 0;
}

// Uses the ESRI spellings, "GCS_" and "D_", and the degree in radians.
std::string geoTiffWgs84Geogcs()
{
    return "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],"
           "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";
}

// The central meridian follows from the zone: zone 33 gives -183 + 6 * 33 = 15, zone 1 gives -177
// and zone 60 gives 177. Southern zones add a false northing of 10,000,000 m, which keeps
// northings positive.
std::string utmZoneWkt(int zone, bool south)
{
    std::ostringstream out;
    out << "PROJCS[\"WGS_1984_UTM_Zone_" << zone << (south ? "S" : "N") << "\"," << geoTiffWgs84Geogcs()
        << ",PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Easting\",500000.0],PARAMETER[\"False_Northing\","
        << (south ? "10000000.0" : "0.0") << "],PARAMETER[\"Central_Meridian\"," << (-183 + 6 * zone)
        << ".0],PARAMETER[\"Scale_Factor\",0.9996],PARAMETER[\"Latitude_Of_Origin\",0.0],UNIT[\"Meter\",1.0]]";
    return out.str();
}

// Planar samples of a test image: channel c of pixel (x, y) is f(x, y, c).
template <typename F>
std::vector<float> planarImage(int width, int height, int channels, F f)
{
    // Whole planes follow one another, with x running fastest. In a 5 x 4 image, channel 1 of
    // pixel (1, 2) is at 1 + 5 * (2 + 4 * 1) = 31. The cast comes first so that the products are
    // formed in size_t and not in int.
    std::vector<float> samples(std::size_t(width) * height * channels);
    for (int c = 0; c < channels; ++c)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                samples[x + std::size_t(width) * (y + std::size_t(height) * c)] = f(x, y, c);
    return samples;
}

// Quarter steps are exact in a float, so the values can be compared without a tolerance: pixel (1,
// 0) is 101.25. kDemScript repeats this formula and must change along with it.
float demHeight(int x, int y, int) { return (x + y) % 5 == 0 ? std::numeric_limits<float>::quiet_NaN() : 100.25f + x - 0.5f * y; }

// Runs a python script with GDAL on the file; its printed lines.
std::string runGdalScript(const VeskTest::TempFolder& dir, const std::string& script, const std::string& file,
                          int& status)
{
    // The script goes under the same name at each call, so a folder serves one script at a time.
    const std::string path = dir.write("check.py", script);
    return VeskTest::runCommand(std::string(kGeoTiffPython) + " '" + path + "' '" + file + "'", status);
}

// Prints what GDAL understands as labelled lines that the test searches for. Pixels are counted in
// "wrong" unless both values are NaN or both are equal, because NaN never equals itself. The
// nodata value is tested with isnan for the same reason.
const char* const kDemScript = R"(
import sys, math
from osgeo import gdal, osr
gdal.UseExceptions()
ds = gdal.Open(sys.argv[1])
band = ds.GetRasterBand(1)
print("size", ds.RasterXSize, ds.RasterYSize, ds.RasterCount, gdal.GetDataTypeName(band.DataType))
print("geotransform %.6f %.6f %.6f %.6f %.6f %.6f" % ds.GetGeoTransform())
nodata = band.GetNoDataValue()
print("nodata", "nan" if nodata is not None and math.isnan(nodata) else nodata)
srs = osr.SpatialReference(wkt=ds.GetProjection()) if ds.GetProjection() else None
if srs is not None:
    srs.AutoIdentifyEPSG()
print("epsg", srs.GetAuthorityCode(None) if srs is not None else None)
data = band.ReadAsArray()
wrong = 0
for y in range(ds.RasterYSize):
    for x in range(ds.RasterXSize):
        want = float("nan") if (x + y) % 5 == 0 else 100.25 + x - 0.5 * y
        got = float(data[y][x])
        if not ((math.isnan(want) and math.isnan(got)) or want == got):
            wrong += 1
print("wrong", wrong)
)";

TEST(GeoTiff, GdalReadsTheElevationModelsPixelsNodataAndUtmZones)
{
    if (!haveGdalPython())
        GTEST_SKIP() << "python3-gdal is not installed";
    VeskTest::TempFolder dir("geotiff");
    // Two different odd sizes, so swapped axes or a wrong row length show up as wrong pixels.
    const int width = 37, height = 23;
    const std::vector<float> samples = planarImage(width, height, 1, demHeight);
    const GeoTiffWriter::Image image{samples.data(), width, height, 1};
    struct Zone {
        int zone;
        bool south;
        const char* epsg;
    };
    // Both hemispheres of one zone, then the first and the last zone, where the numbering or the
    // meridian could be off by one.
    for (const Zone& zone : {Zone{33, false, "32633"}, Zone{33, true, "32733"}, Zone{1, false, "32601"},
                             Zone{60, true, "32760"}}) {
        SCOPED_TRACE(zone.epsg);
        const std::string path = dir.path(std::string("dem") + zone.epsg + ".tiff");
        // Cell centres from (500000.25, 5000000.75), half a metre apart.
        const auto affine = GeoTiffWriter::Affine::fromPixelCentres(0.5, 0, 500000.25, 0, -0.5, 5000000.75);
        // The affine above is given at pixel centres, while GDAL reports the outer corner of the
        // first pixel. The two must differ by half a pixel on each axis.
        GeoTiffWriter writer(path, 96, 96);
        ASSERT_TRUE(writer.writeDem(image, affine, WktParser(utmZoneWkt(zone.zone, zone.south))))
            << writer.errorMessage();
        int status = 0;
        const std::string output = runGdalScript(dir, kDemScript, path, status);
        ASSERT_EQ(status, 0) << output;
        EXPECT_NE(output.find("size 37 23 1 Float32"), std::string::npos) << output;
        // Half a pixel is 0.25 m, so the corner is 500000.25 - 0.25 = 500000 east and 5000000.75 +
        // 0.25 = 5000001 north, as y runs downwards.
        EXPECT_NE(output.find("geotransform 500000.000000 0.500000 0.000000 5000001.000000 0.000000 -0.500000"),
                  std::string::npos)
            << output;
        EXPECT_NE(output.find("nodata nan"), std::string::npos) << output;
        EXPECT_NE(output.find(std::string("epsg ") + zone.epsg), std::string::npos) << output;
        EXPECT_NE(output.find("wrong 0"), std::string::npos) << output;
    }
}

TEST(GeoTiff, ProjectionsOtherThanUtmGetUserDefinedKeysGdalUnderstands)
{
    if (!haveGdalPython())
        GTEST_SKIP() << "python3-gdal is not installed";
    const std::string geogcs = geoTiffWgs84Geogcs();
    // Another ellipsoid than WGS 84, so the semi-major axis and flattening GDAL reports must have
    // come from the file's keys.
    const std::string intl = "GEOGCS[\"GCS_International_1924\",DATUM[\"D_International_1924\",SPHEROID["
                             "\"International_1924\",6378388.0,297.0]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\","
                             "0.0174532925199433]]";
    struct System {
        const char* name;
        std::string wkt;
        // GDAL's projection and parameters, as "name=value" with 6 decimals.
        std::vector<std::string> expected;
        // The default matches any log text, since searching for an empty string succeeds at
        // position 0. Only the system that sets it checks a message.
        const char* logged = "";
    };
    // Each system exercises one form of the keys, and the expected lines name the values that form
    // must carry. In the system in feet the false easting stays 6561666.6667, a number of feet,
    // and the unit's length in metres is written beside it. The last entry has no system at all,
    // and GDAL must then find no projection.
    const std::vector<System> systems = {
        {"one-parallel Lambert",
         "PROJCS[\"Lambert_One\"," + intl +
             ",PROJECTION[\"Lambert_Conformal_Conic\"],PARAMETER[\"False_Easting\",600000.0],PARAMETER["
             "\"False_Northing\",200000.0],PARAMETER[\"Central_Meridian\",2.337229],PARAMETER[\"Scale_Factor\","
             "0.99987742],PARAMETER[\"Latitude_Of_Origin\",46.8],UNIT[\"Meter\",1.0]]",
         {"projection Lambert_Conformal_Conic_1SP", "latitude_of_origin=46.800000", "central_meridian=2.337229",
          "scale_factor=0.999877", "false_easting=600000.000000", "false_northing=200000.000000",
          "semi_major=6378388.000000", "inverse_flattening=297.000000"}},
        {"two-parallel Lambert in US feet",
         "PROJCS[\"Lambert_Feet\"," + geogcs +
             ",PROJECTION[\"Lambert_Conformal_Conic\"],PARAMETER[\"False_Easting\",6561666.6667],PARAMETER["
             "\"False_Northing\",1640416.6667],PARAMETER[\"Central_Meridian\",-120.5],PARAMETER["
             "\"Standard_Parallel_1\",37.0667],PARAMETER[\"Standard_Parallel_2\",38.4333],PARAMETER[\"Scale_Factor\","
             "1.0],PARAMETER[\"Latitude_Of_Origin\",36.5],UNIT[\"Foot_US\",0.3048006096012192]]",
         {"projection Lambert_Conformal_Conic_2SP", "standard_parallel_1=37.066700", "standard_parallel_2=38.433300",
          "latitude_of_origin=36.500000", "central_meridian=-120.500000", "false_easting=6561666.666700",
          "linear_units=0.304801", "semi_major=6378137.000000"}},
        {"transverse Mercator off the zone list",
         "PROJCS[\"Local_TM\"," + geogcs +
             ",PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Easting\",200000.0],PARAMETER["
             "\"False_Northing\",-5000000.0],PARAMETER[\"Central_Meridian\",16.5],PARAMETER[\"Scale_Factor\",0.9999],"
             "PARAMETER[\"Latitude_Of_Origin\",0.0],UNIT[\"Meter\",1.0]]",
         {"projection Transverse_Mercator", "central_meridian=16.500000", "scale_factor=0.999900",
          "false_northing=-5000000.000000", "epsg None"}},
        {"a unit named metre: metres, said in the log",
         "PROJCS[\"Local_TM_metre\"," + geogcs +
             ",PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Easting\",0.0],PARAMETER[\"False_Northing\","
             "0.0],PARAMETER[\"Central_Meridian\",9.0],PARAMETER[\"Scale_Factor\",1.0],PARAMETER["
             "\"Latitude_Of_Origin\",0.0],UNIT[\"metre\",1.0]]",
         {"projection Transverse_Mercator", "linear_units=1.000000", "resolution None None"},
         "ProjCS GeoCS GeogLinearUnitsGeoKey falling back to meters..."},
        {"Hotine at its centre",
         "PROJCS[\"Hotine\"," + geogcs +
             ",PROJECTION[\"Hotine_Oblique_Mercator_Azimuth_Center\"],PARAMETER[\"False_Easting\",0.0],PARAMETER["
             "\"False_Northing\",0.0],PARAMETER[\"Scale_Factor\",0.99984],PARAMETER[\"Azimuth\",-36.97],PARAMETER["
             "\"Longitude_Of_Center\",18.81],PARAMETER[\"Latitude_Of_Center\",46.52],UNIT[\"Meter\",1.0]]",
         {"projection Hotine_Oblique_Mercator_Azimuth_Center", "scale_factor=0.999840"}},
        {"the empty system: no keys", "", {"projection None"}},
    };
    // A file without a projection ends the script early with status 0, so the common status check
    // still holds. With exceptions on, AutoIdentifyEPSG may raise for a system it cannot match.
    // That is expected here, so it is caught and the code prints as None.
    const std::string script = R"(
import sys
from osgeo import gdal, osr
gdal.UseExceptions()
ds = gdal.Open(sys.argv[1])
wkt = ds.GetProjection()
if not wkt:
    print("projection None")
    sys.exit(0)
srs = osr.SpatialReference(wkt=wkt)
print("projection", srs.GetAttrValue("PROJECTION"))
for name in ("latitude_of_origin", "central_meridian", "scale_factor", "false_easting", "false_northing",
             "standard_parallel_1", "standard_parallel_2"):
    print("%s=%.6f" % (name, srs.GetProjParm(name)))
print("linear_units=%.6f" % srs.GetLinearUnits())
print("resolution", ds.GetMetadataItem("TIFFTAG_XRESOLUTION"), ds.GetMetadataItem("TIFFTAG_YRESOLUTION"))
print("semi_major=%.6f" % srs.GetSemiMajor())
print("inverse_flattening=%.6f" % srs.GetInvFlattening())
try:
    srs.AutoIdentifyEPSG()
except Exception:
    pass
print("epsg", srs.GetAuthorityCode("PROJCS"))
)";
    VeskTest::TempFolder dir("geotiff");
    // The pixel values play no part in this test; only the keys are read back.
    const std::vector<float> samples = planarImage(4, 3, 1, [](int x, int y, int) { return float(x * y); });
    for (const System& system : systems) {
        SCOPED_TRACE(system.name);
        const std::string path = dir.path("system.tif");
        // The resolution is given as 0 by 0, and the system with the unit named metre checks that
        // no resolution tags are written for it.
        GeoTiffWriter writer(path, 0, 0);
        // The capture begins before the text is parsed and the file written, so a message from
        // either step is seen.
        VeskTest::LogCapture log;
        ASSERT_TRUE(writer.writeDem({samples.data(), 4, 3, 1}, GeoTiffWriter::Affine{10, 0, 1000, 0, -10, 2000},
                                    WktParser(system.wkt)));
        EXPECT_NE(log.text().find(system.logged), std::string::npos) << log.text();
        int status = 0;
        const std::string output = runGdalScript(dir, script, path, status);
        ASSERT_EQ(status, 0) << output;
        // The line end is part of the search, so a value must match in full and not just as the
        // beginning of a longer number.
        for (const std::string& line : system.expected)
            EXPECT_NE(output.find(line + "\n"), std::string::npos) << line << "\n" << output;
    }
}

// A system given as its ESRI well-known text (PROJ's, as a user pastes it)
// reads in GDAL as that EPSG system, by its code or by user-defined keys:
// a WGS 84 UTM zone, Lambert conformal conic in metres and in US survey
// feet, and transverse Mercator on other datums.
TEST(GeoTiff, SystemsGivenAsWellKnownTextReadInGdalAsTheirEpsgSystems)
{
    int status = 0;
    VeskTest::runCommand("command -v projinfo && command -v gdalsrsinfo", status);
    if (status != 0 || !haveGdalPython())
        GTEST_SKIP() << "projinfo, gdalsrsinfo or python3-gdal is not installed";
    // Asks twice: IsSame compares the file's system with the one GDAL builds from the code, and
    // gdalsrsinfo has to name the code itself. Joining the words of its output drops the blank
    // lines around it.
    const std::string script = R"(
import sys, subprocess
from osgeo import gdal, osr
gdal.UseExceptions()
srs = gdal.Open(sys.argv[1]).GetSpatialRef()
reference = osr.SpatialReference()
reference.ImportFromEPSG(int(sys.argv[2]))
print("same", srs is not None and srs.IsSame(reference) == 1)
out = subprocess.run(["gdalsrsinfo", "-o", "epsg", sys.argv[1]], capture_output=True, text=True).stdout
print("gdalsrsinfo", " ".join(out.split()))
)";
    VeskTest::TempFolder dir("geotiff");
    const std::vector<float> samples(16, 1.5f);
    for (const char* code : {"32611", "26946", "2230", "25832", "27700"}) {
        SCOPED_TRACE(code);
        // Messages on the error stream are thrown away, because the output is taken whole as the
        // system's text.
        const std::string wkt =
            VeskTest::runCommand(std::string("projinfo -q -o WKT1_ESRI EPSG:") + code + " 2>/dev/null", status);
        ASSERT_EQ(status, 0) << wkt;
        const std::string path = dir.path(std::string("s") + code + ".tif");
        GeoTiffWriter writer(path, 0, 0);
        // Cuts the line end that the command leaves after the text, so that the parser gets the
        // bare definition.
        ASSERT_TRUE(writer.writeDem({samples.data(), 4, 4, 1}, GeoTiffWriter::Affine{1, 0, 500000, 0, -1, 400000},
                                    WktParser(wkt.substr(0, wkt.find_last_not_of("\n") + 1))))
            << writer.errorMessage();
        const std::string check = dir.write("same.py", script);
        const std::string output =
            VeskTest::runCommand(std::string(kGeoTiffPython) + " '" + check + "' '" + path + "' " + code, status);
        ASSERT_EQ(status, 0) << output;
        EXPECT_NE(output.find("same True"), std::string::npos) << output;
        // The line end keeps a longer code that begins with the same digits from passing.
        EXPECT_NE(output.find(std::string("gdalsrsinfo EPSG:") + code + "\n"), std::string::npos) << output;
    }
}

// A system PROJ does not identify (an EPSG system's ESRI text under a name
// of its own) gets user-defined keys: GDAL reads the file as the EPSG
// system, a GPS point landing where it lands in that system, datum shift
// and unit included, for every method the keys describe.
TEST(GeoTiff, SystemsWithoutACodeGetKeysGdalReadsAsTheSameSystem)
{
    int status = 0;
    VeskTest::runCommand("command -v projinfo && command -v gdaltransform && command -v gdalsrsinfo", status);
    if (status != 0)
        GTEST_SKIP() << "projinfo, gdaltransform or gdalsrsinfo is not installed";
    struct System {
        const char* method;
        int code;
        double longitude, latitude; // a point in the system's area
    };
    // One system for each projection method and variant the keys can describe. The points lie
    // inside each system's area, because projections lose accuracy or fail far outside it.
    const std::vector<System> systems = {
        {"transverse Mercator", 27700, -1.5, 52.5},
        {"Gauss-Kruger", 31468, 12.2, 48.9},
        {"Lambert conformal conic, one parallel", 24200, -77.3, 18.1},
        {"Lambert conformal conic, two parallels", 26946, -116.9, 33.1},
        {"Lambert conformal conic, two parallels in US survey feet", 2230, -116.9, 33.1},
        {"Hotine oblique Mercator at the centre", 2056, 7.9, 46.6},
        {"Hotine oblique Mercator at the natural origin", 3078, -85.1, 44.2},
    };
    VeskTest::TempFolder dir("geotiff");
    const std::vector<float> samples(16, 1.5f);
    for (const System& system : systems) {
        SCOPED_TRACE(system.method);
        const std::string code = std::to_string(system.code);
        std::string wkt = VeskTest::runCommand("projinfo -q -o WKT1_ESRI EPSG:" + code + " 2>/dev/null", status);
        ASSERT_EQ(status, 0) << wkt;
        // Trailing line ends go first, so the text handed to the parser ends with the definition's
        // bracket.
        wkt.erase(wkt.find_last_not_of("\n") + 1);
        // The first quoted text is the name of the projected system. Only that is replaced, so the
        // parameters, datum and unit stay those of the EPSG system.
        const std::size_t name = wkt.find('"') + 1;
        wkt.replace(name, wkt.find('"', name) - name, "Own_System_" + code);
        const WktParser parsed(wkt);
        // A precondition of the test: if the renamed system were still identified, the file would
        // carry the code and the user-defined keys would not be tested.
        ASSERT_EQ(parsed.epsgCode(), 0) << wkt;
        const GeoKeyDirectory keys = GeoKeyDirectory::of(parsed);
        // Key 3072 holds the projected system's code, and 32767 is GeoTIFF's value for
        // "user-defined", which tells readers to take the projection from the other keys.
        const GeoKeyDirectory::Key* projected = keys.find(3072);
        ASSERT_TRUE(projected && projected->shortValue == 32767) << wkt;

        const std::string path = dir.path("s" + code + ".tif");
        GeoTiffWriter writer(path, 0, 0);
        ASSERT_TRUE(writer.writeDem({samples.data(), 4, 4, 1}, GeoTiffWriter::Affine{1, 0, 500000, 0, -1, 400000},
                                    parsed))
            << writer.errorMessage();
        std::ostringstream point;
        // Seventeen digits carry a double through text unchanged, so both transformations start
        // from the same point.
        point.precision(17);
        point << system.longitude << " " << system.latitude << " 0";
        // Takes the target as shell text, already quoted by the caller, and stores the exit status
        // in the shared variable. Error output is merged in so that it appears in a failure's
        // message.
        const auto transformed = [&](const std::string& target) {
            return VeskTest::runCommand("echo '" + point.str() + "' | gdaltransform -output_xy -s_srs EPSG:4326 -t_srs " +
                                            target + " 2>&1",
                                        status);
        };
        // The shell puts the system GDAL reads from the file into the command as one argument,
        // which is why it has to be on a single line. The second call gives the EPSG system's
        // answer for the same point.
        const std::string ours = transformed("\"$(gdalsrsinfo --single-line -o wkt2 '" + path + "')\""),
                          theirs = transformed("EPSG:" + code);
        // When a command prints an error instead of numbers, y keeps its NaN, since a stream that
        // has failed assigns nothing more. The distance is then NaN, and NaN is not below the
        // limit, so the check fails instead of comparing two zeros.
        double x = NAN, y = NAN, ex = NAN, ey = NAN;
        std::istringstream(ours) >> x >> y;
        std::istringstream(theirs) >> ex >> ey;
        // Code 2230 is the one system in the list measured in US survey feet, 1200/3937 m each.
        // The factor makes the limit one millimetre for each system.
        const double metres = system.code == 2230 ? 1200.0 / 3937.0 : 1.0;
        EXPECT_LT(std::hypot(x - ex, y - ey) * metres, 1e-3) << "ours: " << ours << "EPSG:" << code << ": " << theirs;
    }
}

// A system on a datum of its own keeps its shift in the keys: GDAL reads
// the file's system and puts a GPS point where the text given puts it.
TEST(GeoTiff, DatumShiftsGoIntoTheKeys)
{
    int status = 0;
    VeskTest::runCommand("command -v gdaltransform && command -v gdalsrsinfo", status);
    if (status != 0)
        GTEST_SKIP() << "gdaltransform or gdalsrsinfo is not installed";
    VeskTest::TempFolder dir("geotiff");
    const std::vector<float> samples(16, 1.5f);
    // Gives each system a file of its own, since several may share a description.
    int index = 0;
    for (const VeskTest::DatumShiftSystem& c : VeskTest::datumShiftSystems()) {
        SCOPED_TRACE(c.what);
        const WktParser system(c.wkt);
        const std::string path = dir.path("shift" + std::to_string(index++) + ".tif");
        GeoTiffWriter writer(path, 0, 0);
        ASSERT_TRUE(writer.writeDem({samples.data(), 4, 4, 1}, GeoTiffWriter::Affine{1, 0, 500000, 0, -1, 400000},
                                    system))
            << writer.errorMessage();
        std::ostringstream point;
        // As above, enough digits that rounding in the text does not move the point.
        point.precision(17);
        point << c.lon << " " << c.lat << " 0";
        const auto transformed = [&](const std::string& target) {
            return VeskTest::runCommand("echo '" + point.str() +
                                            "' | gdaltransform -output_xy -s_srs EPSG:4326 -t_srs " + target + " 2>&1",
                                        status);
        };
        // These systems have no code to compare with, so the reference is the given text itself,
        // with its datum shift. A shift lost from the keys would move the point by metres or more,
        // far beyond the limit.
        const std::string ours = transformed("\"$(gdalsrsinfo --single-line -o wkt2 '" + path + "')\""),
                          given = transformed("'" + c.wkt + "'");
        double x = NAN, y = NAN, ex = NAN, ey = NAN;
        std::istringstream(ours) >> x >> y;
        std::istringstream(given) >> ex >> ey;
        EXPECT_LT(std::hypot(x - ex, y - ey), 1e-3) << "ours: " << ours << "given: " << given;
    }
}

// The key tags as the LAS records hold them: the shift's key points at its
// 3 or 7 doubles, and every other double key still at its own value.
TEST(GeoTiff, KeyTagsHoldTheDatumShiftsValues)
{
    for (const VeskTest::DatumShiftSystem& c : VeskTest::datumShiftSystems()) {
        SCOPED_TRACE(c.what);
        const GeoKeyDirectory keys = GeoKeyDirectory::of(WktParser(c.wkt));
        // The directory is a list of 16-bit numbers in fours: a header whose last number is the
        // count of keys, then one group of four for each key. Ten keys would make 4 + 4 * 10 = 44
        // numbers.
        const std::vector<std::uint16_t> directory = keys.directoryTag();
        const std::vector<double> doubles = keys.doubleParamsTag();
        ASSERT_GE(directory.size(), 4u);
        ASSERT_EQ(directory.size(), 4u + 4u * directory[3]);
        bool shift = false;
        // Starts behind the header and goes from key to key. A key's four numbers are its id, the
        // tag that holds its value, the count of values and their offset in that tag.
        for (std::size_t at = 4; at < directory.size(); at += 4) {
            // 34736 is the tag of the double parameters. Keys with another location keep their
            // value in the directory or in the text tag and have no place in this list.
            if (directory[at + 1] != 34736)
                continue;
            const std::size_t count = directory[at + 2], offset = directory[at + 3];
            // Checked before the doubles are read below, so a wrong offset ends the test instead
            // of reading past the vector.
            ASSERT_LE(offset + count, doubles.size());
            const GeoKeyDirectory::Key* key = keys.find(directory[at]);
            ASSERT_TRUE(key);
            // The shift takes up several doubles, so the keys stored after it must have their
            // offsets moved by 3 or 7 and not by one. A wrong step would give them a neighbour's
            // value.
            EXPECT_EQ(doubles[offset], key->doubleValue) << directory[at];
            // 2062 is the key of the shift to WGS 84; the checks below apply to it alone.
            if (directory[at] != 2062)
                continue;
            shift = true;
            // When the three rotations and the scale are all zero, the translations say everything
            // and three values are written. One value other than zero among them requires the full
            // seven.
            const bool translations = c.towgs84[3] == 0 && c.towgs84[4] == 0 && c.towgs84[5] == 0 && c.towgs84[6] == 0;
            ASSERT_EQ(count, translations ? 3u : 7u);
            for (std::size_t i = 0; i < count; ++i)
                EXPECT_NEAR(doubles[offset + i], c.towgs84[i], 1e-9) << i;
        }
        // Without this the test would pass for a directory that leaves the shift out.
        EXPECT_TRUE(shift);
    }
}

TEST(GeoTiff, OrthophotosHaveAlphaAndTheirSamplesTruncatedAndClamped)
{
    if (!haveGdalPython())
        GTEST_SKIP() << "python3-gdal is not installed";
    VeskTest::TempFolder dir("geotiff");
    const int width = 40, height = 1030; // more than one strip of 1024 rows
    // The first pixel holds the special cases: 300 must become 255, -4 and NaN must become 0, and
    // 254.9 must become 254. The other samples have 0.75 added to a whole number, so rounding
    // instead of truncating would make each of them wrong by one.
    const std::vector<float> samples = planarImage(width, height, 4, [](int x, int y, int c) {
        if (x == 0 && y == 0)
            return c == 0 ? 300.0f : c == 1 ? -4.0f : c == 2 ? std::numeric_limits<float>::quiet_NaN() : 254.9f;
        return float((x + 7 * y + 50 * c) % 256) + 0.75f;
    });
    const std::string path = dir.path("ortho.tif");
    GeoTiffWriter writer(path, 96, 96);
    ASSERT_TRUE(writer.writeOrthophoto({samples.data(), width, height, 4}, GeoTiffWriter::Affine{0.05, 0, 1000, 0, -0.05, 2000},
                                       WktParser(utmZoneWkt(33, false))));
    // The first pixel is printed on its own and taken out of the count by copying the value read
    // into the expected array. The formula in numpy repeats the one in the lambda above.
    const std::string script = R"(
import sys, numpy
from osgeo import gdal
gdal.UseExceptions()
ds = gdal.Open(sys.argv[1])
print("bands", ds.RasterCount, [gdal.GetColorInterpretationName(ds.GetRasterBand(i + 1).GetColorInterpretation()) for i in range(ds.RasterCount)])
print("compression", ds.GetMetadata("IMAGE_STRUCTURE").get("COMPRESSION"))
print("first", [int(ds.GetRasterBand(i + 1).ReadAsArray()[0][0]) for i in range(4)])
wrong = 0
y, x = numpy.mgrid[0:ds.RasterYSize, 0:ds.RasterXSize]
for c in range(4):
    want = (x + 7 * y + 50 * c) % 256
    want[0][0] = ds.GetRasterBand(c + 1).ReadAsArray()[0][0]
    wrong += int((ds.GetRasterBand(c + 1).ReadAsArray() != want).sum())
print("wrong", wrong)
)";
    int status = 0;
    const std::string output = runGdalScript(dir, script, path, status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("bands 4 ['Red', 'Green', 'Blue', 'Alpha']"), std::string::npos) << output;
    EXPECT_NE(output.find("compression LZW"), std::string::npos) << output;
    EXPECT_NE(output.find("first [255, 0, 0, 254]"), std::string::npos) << output;
    EXPECT_NE(output.find("wrong 0"), std::string::npos) << output;

    // The same pixels from 8-bit rows with padding at their ends.
    const std::size_t stride = 4 * width + 12;
    // A row is 4 * 40 + 12 = 172 bytes long. The filler 77 stays in the last 12, and a writer that
    // ignored the row length would carry it into the pixels.
    std::vector<unsigned char> bytes(stride * height, 77);
    // Here the four channels of a pixel lie side by side, unlike the separate planes of the float
    // image.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                bytes[y * stride + 4 * x + c] = static_cast<unsigned char>((x + 7 * y + 50 * c) % 256);
    // These are the values the float samples of the first pixel end up with after truncating and
    // clamping, so both files must give the same script output.
    const unsigned char first[4] = {255, 0, 0, 254};
    std::copy(first, first + 4, bytes.begin());
    const std::string path8 = dir.path("ortho8.tif");
    ASSERT_TRUE(GeoTiffWriter(path8, 96, 96)
                    .writeOrthophoto(GeoTiffWriter::Image8{bytes.data(), width, height, 4, stride},
                                     GeoTiffWriter::Affine{0.05, 0, 1000, 0, -0.05, 2000},
                                     WktParser(utmZoneWkt(33, false))));
    const std::string output8 = runGdalScript(dir, script, path8, status);
    ASSERT_EQ(status, 0) << output8;
    EXPECT_EQ(output8, output);
    // A row of 159 bytes cannot hold 40 pixels of 4 bytes, and the call has to refuse it before it
    // reads any row.
    EXPECT_FALSE(GeoTiffWriter(dir.path("short.tif"), 0, 0)
                     .writeOrthophoto(GeoTiffWriter::Image8{bytes.data(), width, height, 4, 4 * width - 1},
                                      std::nullopt, WktParser("")))
        << "rows shorter than the width";

    // listgeo shows the keys and the transformation as written.
    const std::string keys = VeskTest::runCommand("listgeo '" + path + "'", status);
    // listgeo is optional. When the command fails, its checks are left out and the rest of the
    // test still counts.
    if (status == 0) {
        EXPECT_NE(keys.find("ProjectedCSTypeGeoKey (Short,1): PCS_WGS84_UTM_zone_33N"), std::string::npos) << keys;
        EXPECT_NE(keys.find("GTRasterTypeGeoKey (Short,1): RasterPixelIsArea"), std::string::npos) << keys;
        EXPECT_NE(keys.find("ModelTransformationTag"), std::string::npos) << keys;
    }
}

TEST(GeoTiff, ReaderGivesTheWorldFileOfOurFileAndTheSamplesOfOursAndGdals)
{
    VeskTest::TempFolder dir("geotiff");
    const std::vector<float> samples = planarImage(5, 4, 1, demHeight);
    const std::string path = dir.path("dem.tiff");
    ASSERT_TRUE(GeoTiffWriter(path, 96, 96)
                    .writeDem({samples.data(), 5, 4, 1}, GeoTiffWriter::Affine{0.05, 0, 1000, 0, -0.05, 2000},
                              WktParser()));
    GeoTiffReader reader(path);
    ASSERT_TRUE(reader.isOpen()) << reader.errorMessage();
    const WorldFileTerms terms = reader.worldFile();
    ASSERT_TRUE(terms.isSet());
    EXPECT_NEAR(terms.A, 0.05, 1e-12);
    EXPECT_EQ(terms.D, 0.0);
    EXPECT_EQ(terms.B, 0.0);
    EXPECT_NEAR(terms.E, -0.05, 1e-12);
    // A world file refers to the centre of the first pixel and the transformation to its corner:
    // 1000 + 0.05 / 2 = 1000.025 and 2000 - 0.05 / 2 = 1999.975.
    EXPECT_DOUBLE_EQ(terms.C, 1000.025);
    EXPECT_DOUBLE_EQ(terms.F, 1999.975);
    GeoTiffReader::Raster raster;
    ASSERT_TRUE(reader.readRaster(raster)) << reader.errorMessage();
    EXPECT_EQ(raster.width, 5);
    EXPECT_EQ(raster.height, 4);
    EXPECT_TRUE(raster.floatingPoint);
    ASSERT_EQ(raster.samples.size(), samples.size());
    // Pixels without data are NaN in the file and must come back as NaN, which an equality test
    // alone would reject.
    for (std::size_t i = 0; i < samples.size(); ++i)
        EXPECT_TRUE(raster.samples[i] == samples[i] || (std::isnan(raster.samples[i]) && std::isnan(samples[i])));

    // Without a transformation: no georeference.
    const std::string bare = dir.path("bare.tiff");
    ASSERT_TRUE(GeoTiffWriter(bare, 0, 0).writeDem({samples.data(), 5, 4, 1}, std::nullopt, WktParser()));
    EXPECT_FALSE(GeoTiffReader(bare).worldFile().isSet());

    // Comes after the checks of our own file, so those run on machines without GDAL too.
    if (!haveGdalPython())
        GTEST_SKIP() << "python3-gdal is not installed";
    // GDAL's own files: a pixel-interleaved and a band-interleaved 16-bit RGB,
    // one georeferenced at pixel centres (PixelIsPoint), one in tiles larger
    // than the image.
    const std::string script = R"(
import sys, numpy
from osgeo import gdal
gdal.UseExceptions()
for name, options in (("pixel", ["INTERLEAVE=PIXEL"]), ("band", ["INTERLEAVE=BAND"]), ("point", []),
                      ("tiled", ["TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16", "INTERLEAVE=BAND"])):
    ds = gdal.GetDriverByName("GTiff").Create(sys.argv[1] + "/" + name + ".tif", 6, 2, 3, gdal.GDT_UInt16,
                                              options + ["COMPRESS=DEFLATE"])
    if name == "point":
        ds.SetMetadataItem("AREA_OR_POINT", "Point")
    ds.SetGeoTransform((300.0, 2.0, 0.0, 900.0, 0.0, -2.0))
    for c in range(3):
        ds.GetRasterBand(c + 1).WriteArray(numpy.array(
            [[1000 * c + 10 * y + x for x in range(6)] for y in range(2)], dtype="uint16"))
    ds = None
)";
    int status = 0;
    // The script's argument is the folder here, since it writes four files instead of reading one.
    const std::string output = runGdalScript(dir, script, dir.dir().string(), status);
    ASSERT_EQ(status, 0) << output;
    for (const char* name : {"pixel", "band", "point", "tiled"}) {
        SCOPED_TRACE(name);
        GeoTiffReader gdalFile(dir.path(std::string(name) + ".tif"));
        // The same raster object is filled again and again, so each read must replace the sizes
        // and samples of the one before.
        ASSERT_TRUE(gdalFile.readRaster(raster)) << gdalFile.errorMessage();
        ASSERT_EQ(raster.channels, 3);
        EXPECT_EQ(raster.bitsPerSample, 16);
        // The result is in planes however the file was laid out: channel 2 of pixel (3, 1) is at 3
        // + 6 * (1 + 2 * 2) = 33 and must be 2013.
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 6; ++x)
                    EXPECT_EQ(raster.samples[x + 6 * (y + 2 * c)], 1000 * c + 10 * y + x);
        // The corner 300 and a pixel of 2 give the centre 301, and 900 - 1 = 899 in y. The file
        // georeferenced at pixel centres must give the same answer, since its transformation was
        // set with the same numbers.
        EXPECT_DOUBLE_EQ(gdalFile.worldFile().C, 301.0);
        EXPECT_DOUBLE_EQ(gdalFile.worldFile().F, 899.0);
    }
}

TEST(GeoTiff, ReaderRefusesBadFilesBeforeAllocating)
{
    if (!haveGdalPython())
        GTEST_SKIP() << "python3-gdal is not installed";
    VeskTest::TempFolder dir("geotiff");
    // SPARSE_OK lets huge.tif declare 200,000 x 200,000 floats, 160 GB, without storing them.
    // tiles.tif has just 64 x 64 pixels, but one of its tiles would take 16384 * 16384 * 4 bytes,
    // 1 GiB, to decode.
    const std::string script = R"(
import sys
from osgeo import gdal
gdal.UseExceptions()
d = gdal.GetDriverByName("GTiff")
folder = sys.argv[1]
d.Create(folder + "/huge.tif", 200000, 200000, 1, gdal.GDT_Float32, ["SPARSE_OK=TRUE", "BIGTIFF=YES"])
d.Create(folder + "/five.tif", 4, 4, 5, gdal.GDT_Byte)
d.Create(folder + "/double.tif", 4, 4, 1, gdal.GDT_Float64)
d.Create(folder + "/signed.tif", 4, 4, 1, gdal.GDT_Int16)
d.Create(folder + "/tiles.tif", 64, 64, 1, gdal.GDT_Float32, ["TILED=YES", "BLOCKXSIZE=16384", "BLOCKYSIZE=16384"])
d.Create(folder + "/cut.tif", 64, 64, 1, gdal.GDT_Byte)
)";
    int status = 0;
    const std::string output = runGdalScript(dir, script, dir.dir().string(), status);
    ASSERT_EQ(status, 0) << output;
    // Done after GDAL has closed the file. The image needs 4096 bytes of pixels, so at 1000 bytes
    // part of it must be missing.
    std::filesystem::resize_file(dir.path("cut.tif"), 1000);
    dir.write("text.tif", "not a tiff at all");
    struct Bad {
        const char* file;
        const char* reason;
    };
    // An empty reason matches any message, so for those files only the failure and the path in the
    // message are checked.
    for (const Bad& bad : {Bad{"huge.tif", "exceed the limit"}, Bad{"five.tif", "5 samples per pixel"},
                           Bad{"double.tif", "64-bit samples"}, Bad{"signed.tif", "16-bit samples of format 2"},
                           Bad{"tiles.tif", "tiles of 16384 x 16384 pixels are too large"}, Bad{"cut.tif", ""}, Bad{"text.tif", ""},
                           Bad{"missing.tif", ""}}) {
        SCOPED_TRACE(bad.file);
        // Constructing the reader on a bad or missing file must not throw; the failure is reported
        // by readRaster and errorMessage.
        GeoTiffReader reader(dir.path(bad.file));
        GeoTiffReader::Raster raster;
        EXPECT_FALSE(reader.readRaster(raster));
        // A caller that overlooks the return value must not find a half-filled image.
        EXPECT_TRUE(raster.samples.empty());
        EXPECT_NE(reader.errorMessage().find(dir.path(bad.file)), std::string::npos) << reader.errorMessage();
        EXPECT_NE(reader.errorMessage().find(bad.reason), std::string::npos) << reader.errorMessage();
    }
}

// The process's peak resident memory since the last reset, in kB; -1 when
// Linux does not give or reset it.
long geoTiffPeakRssKb(bool reset)
{
    // Writing 5 to clear_refs makes Linux set the peak back to the current resident size. The
    // stream is a temporary that closes with the condition, so the reset is done before the status
    // is read.
    if (reset && !(std::ofstream("/proc/self/clear_refs") << "5"))
        return -1;
    std::ifstream status("/proc/self/status");
    // The line looks like "VmHWM:" followed by blanks, a number and "kB". stol skips the blanks
    // after the six characters cut off and stops at the unit.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

TEST(GeoTiff, ReaderOfASmallFileDeclaringALargeRasterStaysSmall)
{
    // 243 bytes of LZW strips that declare 32,770 x 15,617 floats (2.0 GB).
    const std::string hex =
        "49492a002a00000080000004820c0a090682801807f84433070983c32d01e1d10018138bc4a35158c404100000010300"
        "01000000028000040101030001000000013d024d02010300010000002000000003010300010000000500000006010301"
        "007ffee704aca50011010400010000000800000012010300010000000100000015010300010000000100000016010300"
        "01000000000400001701040001000000220000001a01050001000000f00000001b01050001000000f80000001c010300"
        "0100000001000000530103000100000003000000d8850c00000000cd0a0000ffff5f60000c75b5000000000000000000"
        "00f03f";
    // Each pair of hex digits makes one byte.
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    VeskTest::TempFolder dir("geotiff");
    const std::string path = dir.write("claims-2GB.tif", bytes);
    // Taken before the reader exists, so the difference below is the growth caused by reading.
    const long before = geoTiffPeakRssKb(true);
    if (before < 0)
        GTEST_SKIP() << "no resettable peak memory in /proc/self";
    GeoTiffReader reader(path);
    GeoTiffReader::Raster raster;
    EXPECT_FALSE(reader.readRaster(raster));
    EXPECT_TRUE(raster.samples.empty());
    EXPECT_NE(reader.errorMessage().find(path), std::string::npos) << reader.errorMessage();
    // Both numbers are in kB, so the limit is 64 MiB, a small part of the 2.0 GB the file
    // declares. Reserving and touching the whole raster before decoding would exceed it.
    EXPECT_LT(geoTiffPeakRssKb(false) - before, 64 * 1024);
}

TEST(GeoTiff, FailedWritesReportAndLeaveNoFile)
{
    VeskTest::TempFolder dir("geotiff");
    const std::vector<float> samples = planarImage(4, 4, 3, [](int x, int, int) { return float(x); });
    const WktParser none;
    struct Bad {
        const char* name;
        std::string path;
        GeoTiffWriter::Image image;
        std::optional<GeoTiffWriter::Affine> transform;
    };
    const GeoTiffWriter::Affine nanAffine{std::nan(""), 0, 0, 0, 1, 0};
    // Each case spoils one thing and keeps the rest valid. The image of five channels is 2 x 2, so
    // its 20 samples stay within the 48 of the shared buffer.
    for (const Bad& bad : {Bad{"missing folder", dir.path("no/such.tif"), {samples.data(), 4, 4, 3}, std::nullopt},
                           Bad{"no channels", dir.path("a.tif"), {samples.data(), 4, 4, 0}, std::nullopt},
                           Bad{"five channels", dir.path("b.tif"), {samples.data(), 2, 2, 5}, std::nullopt},
                           Bad{"no samples", dir.path("c.tif"), {nullptr, 4, 4, 3}, std::nullopt},
                           Bad{"a transformation that is not finite", dir.path("d.tif"), {samples.data(), 4, 4, 3},
                               nanAffine}}) {
        SCOPED_TRACE(bad.name);
        GeoTiffWriter writer(bad.path, 96, 96);
        EXPECT_FALSE(writer.writeOrthophoto(bad.image, bad.transform, none));
        // The message has to name the file, as a user exporting several would need it to tell
        // which one failed.
        EXPECT_NE(writer.errorMessage().find(bad.path), std::string::npos) << writer.errorMessage();
        EXPECT_FALSE(std::filesystem::exists(bad.path));
    }

    // A disk that fills part-way.
    const int width = 2000, height = 2000;
    // The multiplication is unsigned, so it wraps in a defined way and scatters the values. The 4
    // million floats take 16 MB, and being this irregular they cannot be compressed below the
    // limit of 256 KiB.
    const std::vector<float> noise = planarImage(width, height, 1, [](int x, int y, int) {
        return float((x * 2654435761u + y * 40503u) % 100000) / 7.0f;
    });
    const std::string full = dir.path("full.tiff");
    // The writer lives inside the callback, so it is destroyed before the check that the file is
    // gone.
    const int result = VeskTest::runWithFileSizeLimit(256 * 1024, [&] {
        GeoTiffWriter writer(full, 96, 96);
        return writer.writeDem({noise.data(), width, height, 1}, std::nullopt, none) ? 1 : 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(std::filesystem::exists(full));
}

} // namespace

// LAS: our writer's pinned version and point format, round
// trips within the format's precision, the header's counts checked against
// the file, 8-bit colours in 16-bit fields, LAZ refused, and the file read
// by @loaders.gl/las (installed into the build folder by
// tests/VeskIO/loadersgl-las.sh; skipped when npm cannot install it).
#include "VeskIO/MeshReader.h"
#include "VeskIO/MeshWriter.h"
#include "VeskIO/ScannerPlugin.h"
#include "VeskIO/internal/Binary.h"

#include "FormatFixtures.h"
#include "support/ExternalTools.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>

namespace {

using VeskIO::MeshReader;
using VeskIO::MeshWriter;
using VeskIO::internal::getLE;
using VeskIO::internal::putLE;
using VeskTest::LogCapture;
using VeskTest::TempFolder;

// LAS stores (coordinate - offset) / scale as a signed 32-bit integer. With this offset y =
// 4000123.456 becomes 123456; with an offset of 0 it would be about 4000123456, beyond the limit
// of 2147483647.
const Eigen::Vector3d kOffset(500000, 4000000, 0);
// Rounding to a step of 0.001 moves a coordinate by at most 0.0005, the tolerance the tests below
// use.
const Eigen::Vector3d kScale(0.001, 0.001, 0.001);

// Writes the cloud with its colours and intensities but no normals, the defaults of writerOf. A
// failed write is recorded by EXPECT_TRUE without ending the test, so the caller still gets the
// path and goes on to its own checks.
std::string writeLas(const TempFolder& dir, const VeskIOTest::Cloud& c, const std::string& name = "a.las")
{
    MeshWriter w = VeskIOTest::writerOf(c);
    EXPECT_TRUE(w.writeToLas(dir.path(name), kOffset, kScale));
    return dir.path(name);
}

TEST(LasTest, WritesVersion12PointFormat2WithItsBounds)
{
    TempFolder dir("las");
    const VeskIOTest::Cloud c = VeskIOTest::cloud(100);
    const std::string bytes = TempFolder::read(writeLas(dir, c));
    const auto* h = reinterpret_cast<const unsigned char*>(bytes.data());
    // A 227-byte header and 26 bytes per point, with nothing between them because no coordinate
    // system was set: 2827 bytes. It is an ASSERT because the reads below index straight into the
    // buffer.
    ASSERT_EQ(bytes.size(), 227u + 26u * 100u);
    EXPECT_EQ(bytes.substr(0, 4), "LASF");
    EXPECT_EQ(h[24], 1);
    EXPECT_EQ(h[25], 2);
    EXPECT_EQ(h[104], 2);
    // 20 bytes of common fields and three 16-bit colour channels make 26.
    EXPECT_EQ(getLE<std::uint16_t>(h + 105), 26);
    EXPECT_EQ(getLE<std::uint32_t>(h + 107), 100u);
    // The header holds the maximum of an axis before its minimum, so x has its maximum at 179 and
    // its minimum at 187.
    EXPECT_NEAR(getLE<double>(h + 179), c.vertices.row(0).maxCoeff(), 0.0005);
    EXPECT_NEAR(getLE<double>(h + 187), c.vertices.row(0).minCoeff(), 0.0005);
}

TEST(LasTest, RoundTripWithinThePrecisionOfTheFormat)
{
    TempFolder dir("las");
    const VeskIOTest::Cloud c = VeskIOTest::cloud(70000); // two blocks of records
    MeshReader reader;
    ASSERT_TRUE(reader.read(writeLas(dir, c), 0));
    ASSERT_EQ(reader.getVertices().cols(), c.vertices.cols());
    // Half a step of kScale, plus a little for the double arithmetic at coordinates near 4000000.
    EXPECT_LE((reader.getVertices() - c.vertices).cwiseAbs().maxCoeff(), 0.0005 + 1e-9);
    // Colours must match exactly, without a tolerance: a channel is widened by 257 when written,
    // and dividing by 257 gives the same byte back.
    EXPECT_EQ(reader.getColors(), c.colors);
    // Intensity 0..1 is stored as 0..65535 and read back as value / 65535.
    EXPECT_LE((reader.getIntensities() - c.intensities).cwiseAbs().maxCoeff(), 1.0f / 65535 + 1e-6f);
    // LAS to LAS keeps the intensities (no saturation).
    MeshWriter again(true);
    again.setVertices(reader.getVertices());
    // The second file is made from what the first one gave back, so an error in the intensity
    // scale would grow with the second pass instead of cancelling out.
    again.setIntensities(reader.getIntensities());
    again.setColors(reader.getColors());
    ASSERT_TRUE(again.writeToLas(dir.path("b.las"), kOffset, kScale));
    MeshReader second;
    ASSERT_TRUE(second.read(dir.path("b.las"), 0));
    // The writer cuts intensities down to whole steps, so each of the two writes can lose up to
    // 1/65535; the bound is twice that of the first read.
    EXPECT_LE((second.getIntensities() - c.intensities).cwiseAbs().maxCoeff(), 2.0f / 65535 + 1e-6f);
}

// The coordinate system's records: the GeoTIFF key tags as given (the
// directory, its doubles and its texts) and the well-known text, which GDAL
// identifies; the points still read.
TEST(LasTest, RecordsTheCoordinateSystemAsGeoKeysAndWellKnownText)
{
    TempFolder dir("las");
    const std::string wkt =
        "PROJCS[\"WGS_1984_UTM_Zone_11N\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\","
        "6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],"
        "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Easting\",500000.0],PARAMETER[\"False_Northing\",0.0],"
        "PARAMETER[\"Central_Meridian\",-117.0],PARAMETER[\"Scale_Factor\",0.9996],"
        "PARAMETER[\"Latitude_Of_Origin\",0.0],UNIT[\"Meter\",1.0]]";
    const VeskIOTest::Cloud c = VeskIOTest::cloud(50);
    MeshWriter w = VeskIOTest::writerOf(c);
    // The bar ends the text, as GeoTIFF's text values do, and counts towards its length: 22
    // characters, the count that key 1026 gives in the directory.
    const std::string citation = "WGS 84 / UTM zone 11N|";
    // Model type, raster type, citation, projected system, unit, and a
    // double (the unit's size, not read with a unit code: any double here).
    const std::vector<std::uint16_t> directory = {1,    1, 0,     5,  1024,  0, 1, 1,     1025, 0, 1, 1,
                                                  1026, 34737, 22, 0, 3072, 0, 1, 32611, 3076,  0, 1, 9001};
    // The directory comes in rows of four. The first, 1 1 0 5, announces five keys; a later row
    // gives the key, the tag that holds its value (0 for the row itself), a count, and the value
    // or its index. So 3072 0 1 32611 carries its value directly, while 1026 points at 22
    // characters in tag 34737.
    w.setCoordinateSystem(wkt, directory, {0.25}, citation);
    ASSERT_TRUE(w.writeToLas(dir.path("s.las"), kOffset, kScale));
    const std::string bytes = TempFolder::read(dir.path("s.las"));
    const auto* h = reinterpret_cast<const unsigned char*>(bytes.data());
    ASSERT_GE(bytes.size(), 227u);
    // One record each for the directory (34735), the doubles (34736), the texts (34737) and the
    // well-known text (2112).
    ASSERT_EQ(getLE<std::uint32_t>(h + 100), 4u);
    const std::uint32_t pointOffset = getLE<std::uint32_t>(h + 96);
    // The points start right after the records and end the file, so a wrong offset at 96 shows in
    // the size.
    ASSERT_EQ(bytes.size(), pointOffset + 26u * 50u);
    std::size_t at = 227;
    std::map<int, std::string> records;
    for (int r = 0; r < 4; ++r) {
        // A record is a 54-byte header and its data. The check comes before the header is read, so
        // that a wrong length in the previous record stops the walk instead of leading it into the
        // points.
        ASSERT_LE(at + 54, pointOffset);
        // Building the string from a pointer stops at the first zero byte, which drops the padding
        // of the 16-byte name field.
        EXPECT_EQ(std::string(bytes.data() + at + 2), "LASF_Projection");
        const int id = getLE<std::uint16_t>(h + at + 18);
        const std::size_t length = getLE<std::uint16_t>(h + at + 20);
        records[id] = bytes.substr(at + 54, length);
        at += 54 + length;
    }
    // The records fill the space between header and points exactly, with no gap and no overlap.
    EXPECT_EQ(at, pointOffset);
    ASSERT_EQ(records.count(34735), 1u);
    ASSERT_EQ(records.count(2112), 1u);
    const auto* keys = reinterpret_cast<const unsigned char*>(records[34735].data());
    // Two bytes per directory value; the loop below relies on this size.
    ASSERT_EQ(records[34735].size(), 2 * directory.size());
    for (std::size_t i = 0; i < directory.size(); ++i)
        EXPECT_EQ(getLE<std::uint16_t>(keys + 2 * i), directory[i]) << i;
    ASSERT_EQ(records[34736].size(), 8u);
    EXPECT_EQ(getLE<double>(reinterpret_cast<const unsigned char*>(records[34736].data())), 0.25);
    EXPECT_EQ(records[34737], citation);
    // The well-known text is stored with a closing zero byte, while the citation above is stored
    // just as given.
    EXPECT_EQ(records[2112], wkt + std::string(1, '\0'));
    MeshReader reader;
    ASSERT_TRUE(reader.read(dir.path("s.las"), 0));
    EXPECT_LE((reader.getVertices() - c.vertices).cwiseAbs().maxCoeff(), 0.0005 + 1e-9);

    // The rest needs GDAL's Python module. The checks of the bytes and of the reader come first,
    // so they have run even where the test ends as skipped.
    int status = 0;
    VeskTest::runCommand("/usr/bin/python3 -c 'from osgeo import osr'", status);
    if (status != 0)
        GTEST_SKIP() << "python3-gdal is not installed";
    // The script strips the closing zero byte, because s.wkt receives the record's data unchanged.
    const std::string script = dir.write("srs.py", "import sys\nfrom osgeo import osr\n"
                                                   "s = osr.SpatialReference()\n"
                                                   "s.ImportFromWkt(open(sys.argv[1]).read().rstrip('\\0'))\n"
                                                   "for m, c in s.FindMatches():\n"
                                                   "    print(m.GetAuthorityName(None), m.GetAuthorityCode(None), c)\n");
    const std::string text = dir.write("s.wkt", records[2112]);
    const std::string out = VeskTest::runCommand("/usr/bin/python3 '" + script + "' '" + text + "'", status);
    EXPECT_EQ(status, 0) << out;
    // FindMatches gives candidates with a confidence in percent, so this asks for a full match
    // with the code that key 3072 names as well.
    EXPECT_NE(out.find("EPSG 32611 100"), std::string::npos) << out;
}

TEST(LasTest, IntensityAndColourConversions)
{
    TempFolder dir("las");
    MeshWriter w(true);
    w.setVertices(Eigen::MatrixXd::Zero(3, 4));
    // Values outside 0..1 are clamped: 1.7 gives 65535 and -0.2 gives 0. A value inside is cut,
    // not rounded: 0.5 * 65535 = 32767.5 becomes 32767.
    w.setIntensities((Eigen::VectorXf(4) << 1.7f, -0.2f, 0.5f, 1.0f).finished());
    // Eigen's comma initialiser fills row by row, so the first four numbers are the reds of the
    // four points and the first point is (255, 0, 0) only if read down the column: 255, 128, 0.
    w.setColors((MeshWriter::ByteMatrix(3, 4) << 255, 0, 0, 0, 128, 0, 0, 0, 0, 0, 0, 0).finished());
    ASSERT_TRUE(w.writeToLas(dir.path("c.las"), Eigen::Vector3d::Zero(), Eigen::Vector3d::Ones()));
    const std::string bytes = TempFolder::read(dir.path("c.las"));
    // Points at the first record; the records follow every 26 bytes, with the intensity at 12 and
    // the colour channels at 20, 22 and 24.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + 227;
    EXPECT_EQ(getLE<std::uint16_t>(p + 12), 65535);
    EXPECT_EQ(getLE<std::uint16_t>(p + 26 + 12), 0);
    EXPECT_EQ(getLE<std::uint16_t>(p + 52 + 12), 32767);
    EXPECT_EQ(getLE<std::uint16_t>(p + 20), 65535);
    // 128 * 257 = 32896. The factor 257 takes 255 to exactly 65535, which a factor of 256 would
    // miss.
    EXPECT_EQ(getLE<std::uint16_t>(p + 22), 32896);
    EXPECT_EQ(getLE<std::uint16_t>(p + 24), 0);
}

// A file whose 16-bit colour fields hold 8-bit values: taken as 8-bit.
TEST(LasTest, EightBitColoursInSixteenBitFields)
{
    TempFolder dir("las");
    std::string bytes = TempFolder::read(writeLas(dir, VeskIOTest::cloud(10)));
    // Overwrites the colour fields at byte 20 of each record. The largest value is 9 * 20 + 2 =
    // 182, so no channel passes 255.
    for (int i = 0; i < 10; ++i)
        for (int k = 0; k < 3; ++k)
            putLE<std::uint16_t>(reinterpret_cast<unsigned char*>(bytes.data()) + 227 + 26 * i + 20 + 2 * k,
                                 static_cast<std::uint16_t>(i * 20 + k));
    MeshReader reader;
    ASSERT_TRUE(reader.read(dir.write("eight.las", bytes), 0));
    // Green of point 3: 3 * 20 + 1 = 61, taken over without scaling.
    EXPECT_EQ(reader.getColors()(1, 3), 61);
    // A channel above 255 makes them 16-bit: (65535, 32768, 0) gives (255, 127, 0).
    putLE<std::uint16_t>(reinterpret_cast<unsigned char*>(bytes.data()) + 227 + 20, 65535);
    // 32768 / 257 is about 127.5, which is cut to 127.
    putLE<std::uint16_t>(reinterpret_cast<unsigned char*>(bytes.data()) + 227 + 22, 32768);
    putLE<std::uint16_t>(reinterpret_cast<unsigned char*>(bytes.data()) + 227 + 24, 0);
    ASSERT_TRUE(reader.read(dir.write("sixteen.las", bytes), 0));
    EXPECT_EQ(reader.getColors().col(0).cast<int>(), Eigen::Vector3i(255, 127, 0));
}

TEST(LasTest, BadFilesFailWithALogLine)
{
    TempFolder dir("las");
    const std::string good = TempFolder::read(writeLas(dir, VeskIOTest::cloud(1000)));
    // Returns a copy of the good file with size bytes at the given place replaced by value, lowest
    // byte first, as LAS stores its numbers. size is at most 4, the width of value: 4000000000 is
    // 0xEE6B2800 and goes in as 00 28 6B EE.
    auto patched = [&](std::size_t at, std::uint32_t value, int size) {
        std::string b = good;
        for (int i = 0; i < size; ++i)
            b[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        return b;
    };
    // Each row damages one thing in a good file of 1000 points. The format byte 0x82 is format 2
    // with the high bit that marks compression. Format 7 needs 36 bytes, more than the 26 the
    // header states. The scale at 131 is an 8-byte double, so patched clears its first half and
    // replace the second.
    const struct {
        const char* name;
        std::string bytes;
        const char* reason; // what the reader says
    } table[] = {
        {"truncated (990 of 1000 records)", good.substr(0, 227 + 26 * 990), "points are beyond the file's"},
        {"count beyond the file", patched(107, 4000000000u, 4), "points are beyond the file's"},
        {"LAZ", patched(104, 0x82, 1), "compressed (LAZ)"},
        {"point format 7 in 26-byte records", patched(104, 7, 1), "records of 26 bytes are too short"},
        {"point format 11", patched(104, 11, 1), "point format 11 is not read (0 to 10 are)"},
        {"short records", patched(105, 12, 2), "too short"},
        {"header cut", good.substr(0, 100), "the file ends inside its header (100 bytes"},
        {"no signature", "LASX" + good.substr(4), "no LASF signature"},
        {"zero scale", patched(131, 0, 4).replace(135, 4, std::string(4, '\0')), "scale is not positive"},
        {"text", "1 2 3\n", "no LASF signature"},
    };
    for (const auto& row : table) {
        const std::string path = dir.write("bad.las", row.bytes);
        LogCapture log;
        MeshReader reader;
        // A damaged file still counts as one scan; the damage is reported by read.
        EXPECT_EQ(reader.scanCount(path), 1) << row.name;
        EXPECT_FALSE(reader.read(path, 0)) << row.name;
        EXPECT_TRUE(log.contains("[MeshReaderLas]")) << row.name;
        // The reason must also be kept in problem(), where a caller can find it without the log.
        EXPECT_NE(reader.problem().find(row.reason), std::string::npos) << row.name << ": " << reader.problem();
        EXPECT_EQ(reader.getVertices().size(), 0) << row.name;
    }
}

// Every point format of LAS 1.4 (0 to 10), as the published record layouts
// place the fields: positions and intensity first in all, the colour after
// the GPS time (formats 2, 3, 5) or after the 30 common bytes of 6 to 10.
TEST(LasTest, ReadsPointFormatsZeroToTen)
{
    TempFolder dir("las");
    // Bytes per record of formats 0 to 10, without extra bytes.
    const unsigned lengths[11] = {20, 28, 26, 34, 57, 63, 30, 36, 38, 59, 67};
    // Where the red channel starts in a record; -1 for a format without colour.
    const int colorAt[11] = {-1, -1, 20, 28, -1, 28, -1, 30, 30, -1, 30};
    for (unsigned format = 0; format <= 10; ++format) {
        SCOPED_TRACE(format);
        // 375 is the header size of LAS 1.4. The extra bytes make the reader step by the record
        // length in the header: stepping by the format's own length would read the second point
        // two bytes early.
        const unsigned n = 3, header = 375, length = lengths[format] + 2; // 2 extra bytes per record
        std::string bytes(header + n * length, '\0');
        auto* h = reinterpret_cast<unsigned char*>(bytes.data());
        std::memcpy(h, "LASF", 4);
        h[24] = 1;
        h[25] = 4;
        putLE<std::uint16_t>(h + 94, static_cast<std::uint16_t>(header));
        putLE<std::uint32_t>(h + 96, header);
        h[104] = static_cast<unsigned char>(format);
        putLE<std::uint16_t>(h + 105, static_cast<std::uint16_t>(length));
        putLE<std::uint32_t>(h + 107, format < 6 ? n : 0); // the legacy count is 0 from format 6 on
        for (int k = 0; k < 3; ++k) {
            // The same scale on all axes but offsets of 0, 100 and 200, so that mixed-up axes give
            // wrong coordinates.
            putLE<double>(h + 131 + 8 * k, 0.01);
            putLE<double>(h + 155 + 8 * k, 100.0 * k);
        }
        // LAS 1.4 has a 64-bit count here. It is the only count given for formats 6 to 10, whose
        // older field was set to 0 above.
        putLE<std::uint64_t>(h + 247, n);
        for (unsigned i = 0; i < n; ++i) {
            unsigned char* p = h + header + i * length;
            // Point i gets the raw coordinates 100i, 100i + 1 and 100i + 2, so each value tells
            // its point and its axis.
            for (int k = 0; k < 3; ++k)
                putLE<std::int32_t>(p + 4 * k, static_cast<std::int32_t>(100 * i + k));
            putLE<std::uint16_t>(p + 12, 65535);
            // Multiples of 257 come back as whole bytes: green of point 2 is stored as 257 * 21 =
            // 5397 and read as 21.
            if (colorAt[format] >= 0)
                for (int k = 0; k < 3; ++k)
                    putLE<std::uint16_t>(p + colorAt[format] + 2 * k, static_cast<std::uint16_t>(257 * (10 * i + k)));
        }
        MeshReader reader;
        ASSERT_TRUE(reader.read(dir.write("f.las", bytes), 0)) << reader.problem();
        ASSERT_EQ(reader.getVertices().cols(), 3);
        // x of point 2: 200 * 0.01 + 0.
        EXPECT_NEAR(reader.getVertices()(0, 2), 2.0, 1e-9);
        // z of point 1: raw 102 * 0.01 = 1.02, plus the offset of 200.
        EXPECT_NEAR(reader.getVertices()(2, 1), 1.02 + 200.0, 1e-9);
        EXPECT_FLOAT_EQ(reader.getIntensities()[1], 1.0f);
        if (colorAt[format] >= 0) {
            ASSERT_EQ(reader.getColors().cols(), 3);
            EXPECT_EQ(reader.getColors().col(2).cast<int>(), Eigen::Vector3i(20, 21, 22));
        } else {
            EXPECT_EQ(reader.getColors().size(), 0);
        }
    }
}

TEST(LasTest, CoordinatesThatDoNotFitFailTheWrite)
{
    TempFolder dir("las");
    MeshWriter w(true);
    // 1e12 / 0.001 = 1e15, far beyond a signed 32-bit integer.
    w.setVertices((Eigen::MatrixXd(3, 1) << 1e12, 0, 0).finished());
    LogCapture log;
    EXPECT_FALSE(w.writeToLas(dir.path("x.las"), Eigen::Vector3d::Zero(), kScale));
    // The refused write must not leave a partial file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.path("x.las")));
    EXPECT_TRUE(log.contains("does not fit"));
}

// @loaders.gl/las reads our file with the same positions, intensities and
// colours.
TEST(LasTest, OpensInLoadersGl)
{
    const std::string script = std::string(VeskTest::testSourceDir()) + "/VeskIO/loadersgl-las.sh";
    TempFolder dir("las");
    const VeskIOTest::Cloud c = VeskIOTest::cloud(1000);
    const std::string path = writeLas(dir, c);
    int status = 0;
    const std::string out =
        VeskTest::runCommand("bash '" + script + "' '" + path + "' '" + VeskIO::programFolder() + "node-las'", status);
    // The output is searched before the status is checked, so a script that could not install the
    // package ends in a skip whatever status it returns.
    if (out.find("SKIP:") != std::string::npos)
        GTEST_SKIP() << out;
    ASSERT_EQ(status, 0) << out;
    const std::size_t at = out.find("RESULT");
    ASSERT_NE(at, std::string::npos) << out;
    long n = 0;
    double x, y, z, intensity, r, g, b;
    // The script prints the number of points and then the sums of x, y, z, intensity and the three
    // channels, eight numbers in all. With fewer conversions some variables would stay unset,
    // hence the ASSERT.
    ASSERT_EQ(std::sscanf(out.c_str() + at, "RESULT %ld %lf %lf %lf %lf %lf %lf %lf", &n, &x, &y, &z, &intensity, &r,
                          &g, &b),
              8)
        << out;
    EXPECT_EQ(n, 1000);
    const Eigen::Vector3d sum = c.vertices.rowwise().sum();
    // 1000 points, each off by at most 0.0005, can shift a sum by 0.5.
    EXPECT_NEAR(x, sum.x(), 0.5);
    EXPECT_NEAR(y, sum.y(), 0.5);
    EXPECT_NEAR(z, sum.z(), 0.5);
    // Sums the 16-bit values as stored, cut to integers per point as the writer does; adding the
    // fractions first would give a larger sum.
    double expectedIntensity = 0;
    for (Eigen::Index i = 0; i < c.intensities.size(); ++i)
        expectedIntensity += static_cast<std::uint16_t>(c.intensities[i] * 65535.0f);
    EXPECT_NEAR(intensity, expectedIntensity, 0.5);
    // loaders.gl gives 8-bit colours (the 16-bit value / 256 or the value).
    const Eigen::Vector3d colorSum = c.colors.cast<double>().rowwise().sum();
    // Allows one step of 255 per point, because the two ways of getting back to 8 bits can differ
    // by one.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR((k == 0 ? r : k == 1 ? g : b), colorSum[k], 1000.0 + 1e-9) << out;
}

} // namespace

// E57: our writer read back, files built with the
// E57 layer for what our writer does not make (spherical records, invalid
// states, poses, images, several scans), bad input, and independent checks:
// every page's CRC-32C computed apart in Python, the XML section through
// xmllint.
#include "VeskIO/MeshReader.h"
#include "VeskIO/MeshWriter.h"
#include "VeskIO/internal/E57File.h"

#include "DozuViD/PhotoFile.h"
#include "FormatFixtures.h"
#include "support/ExternalTools.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <CImg.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

// Inside the layer's namespace, so that its names need no prefix.
namespace VeskIO::internal::e57 {
namespace {

using VeskIO::MeshReader;
using VeskIO::MeshWriter;
using VeskTest::LogCapture;
using VeskTest::TempFolder;

FieldType doubleField(const char* name)
{
    FieldType f;
    f.name = name;
    f.kind = FieldType::Double;
    f.floatMinimum = -1e300;
    f.floatMaximum = 1e300;
    return f;
}

// E57 packs an integer into as many bits as the range lo to hi needs, so the bounds choose the
// layout: 0 to 2 takes 2 bits, -5 to 5 has 11 values and takes 4. Values must lie inside the
// bounds.
FieldType integerField(const char* name, std::int64_t lo, std::int64_t hi)
{
    FieldType f;
    f.name = name;
    f.kind = FieldType::Integer;
    f.minimum = lo;
    f.maximum = hi;
    return f;
}

// values[f][i] is record i of fields[f]. Both outer vectors must match in length and order, and
// the columns must be equally long, because build takes the record count from the first one alone.
// more goes in without escaping, and an empty guid leaves that element out.
struct Scan {
    std::vector<FieldType> fields;
    std::vector<std::vector<double>> values; // per field
    std::string more;                        // further children of the scan
    std::string guid;
};

// The quaternion is written as given, without normalising or checking, which lets a test store one
// of length 2 or 0. The rotation applies before the translation, as the pose test's numbers show.
std::string pose(double w, double x, double y, double z, const Eigen::Vector3d& t)
{
    return "<pose type=\"Structure\"><rotation type=\"Structure\">" + xmlFloat("w", w) + xmlFloat("x", x) +
           xmlFloat("y", y) + xmlFloat("z", z) + "</rotation><translation type=\"Structure\">" +
           xmlFloat("x", t.x()) + xmlFloat("y", t.y()) + xmlFloat("z", t.z()) + "</translation></pose>";
}

// Writes the scans (and images, as XML made with the builder) into one file.
bool build(const std::string& path, const std::vector<Scan>& scans,
           const std::function<std::string(E57Builder&)>& images = nullptr)
{
    E57Builder file(path);
    // The XML is only gathered here: compressedVector, and blob in the images callback, take the
    // data and give back the element that stands for it. finish needs the complete root, so it
    // comes last and the callback must run before it.
    std::string data3D;
    for (const Scan& s : scans) {
        std::vector<E57Builder::Source> sources;
        for (const auto& v : s.values)
            sources.push_back([&v](std::uint64_t i) { return v[i]; });
        const std::uint64_t n = s.values.empty() ? 0 : s.values[0].size();
        data3D += "<vectorChild type=\"Structure\">" + (s.guid.empty() ? "" : xmlString("guid", s.guid)) +
                  file.compressedVector("points", s.fields, sources, n) + s.more + "</vectorChild>";
    }
    std::string root = xmlString("formatName", "ASTM E57 3D Imaging Data File") + xmlString("guid", newGuid()) +
                       xmlInteger("versionMajor", 1) + xmlInteger("versionMinor", 0) +
                       "<data3D type=\"Vector\" allowHeterogeneousChildren=\"1\">" + data3D + "</data3D>";
    if (images)
        root += "<images2D type=\"Vector\" allowHeterogeneousChildren=\"1\">" + images(file) + "</images2D>";
    return file.finish(root);
}

// Turns a list of points into one column per axis: {1, 2, 3} and {4, 5, 6} become {1, 4}, {2, 5},
// {3, 6}. Each call takes a fresh guid, so several scans in a file stay apart and images can name
// one of them.
Scan cartesian(const std::vector<Eigen::Vector3d>& points)
{
    Scan s;
    s.fields = {doubleField("cartesianX"), doubleField("cartesianY"), doubleField("cartesianZ")};
    s.values.resize(3);
    for (const auto& p : points)
        for (int k = 0; k < 3; ++k)
            s.values[k].push_back(p[k]);
    s.guid = newGuid();
    return s;
}

TEST(E57Test, WriterRoundTrip)
{
    TempFolder dir("e57");
    const VeskIOTest::Cloud c = VeskIOTest::cloud(20000);
    MeshWriter w = VeskIOTest::writerOf(c);
    ASSERT_TRUE(w.writeToE57(dir.path("a.e57"), "Vesk"));
    MeshReader reader;
    EXPECT_EQ(reader.scanCount(dir.path("a.e57")), 1);
    ASSERT_TRUE(reader.read(dir.path("a.e57"), 0));
    // Equality is too much to ask of coordinates: they pass through a float, whose step just below
    // 1000 is 2^-14, about 6e-5. Colours and intensities must come back exactly.
    ASSERT_EQ(reader.getVertices().cols(), c.vertices.cols());
    // Single precision about the centroid: within a float's step at the
    // cloud's extent (about 1000).
    EXPECT_LT((reader.getVertices() - c.vertices).cwiseAbs().maxCoeff(), 1e-4);
    EXPECT_EQ(reader.getColors(), c.colors);
    EXPECT_EQ(reader.getIntensities(), c.intensities);
    ASSERT_EQ(reader.getScanPose().rows(), 4);
    EXPECT_TRUE(reader.getScanPose().block(0, 0, 3, 3).isIdentity());
}

TEST(E57Test, WriterCentresOnTheCentroidWithRealBoundsAndFreshGuids)
{
    TempFolder dir("e57");
    MeshWriter w(true);
    // Rows are x, y and z, so the points are (10, 20, 30) and (12, 20, 30) with centroid (11, 20,
    // 30).
    w.setVertices((Eigen::MatrixXd(3, 2) << 10, 12, 20, 20, 30, 30).finished());
    ASSERT_TRUE(w.writeToE57(dir.path("a.e57"), "Vesk & co"));
    // Writing changes the writer itself: its vertices stay centred, so the first x is 10 - 11 =
    // -1.
    EXPECT_EQ(w.getVertices().col(0), Eigen::Vector3d(-1, 0, 0));
    ASSERT_TRUE(w.writeToE57(dir.path("b.e57"), "Vesk"));
    // Opened with the layer rather than MeshReader, which would add the pose back and hide what is
    // stored.
    E57Reader a, b;
    std::string error;
    ASSERT_TRUE(a.open(dir.path("a.e57"), error)) << error;
    ASSERT_TRUE(b.open(dir.path("b.e57"), error)) << error;
    const auto scan = a.root().firstChild("data3D").firstChild();
    const auto t = scan.firstChild("pose").firstChild("translation");
    EXPECT_EQ(t.firstChild("x").text(), "11");
    EXPECT_EQ(scan.firstChild("name").text(), "Vesk & co");
    EXPECT_EQ(scan.firstChild("cartesianBounds").firstChild("xMinimum").text(), "-1");
    EXPECT_EQ(scan.firstChild("cartesianBounds").firstChild("xMaximum").text(), "1");
    EXPECT_FALSE(scan.firstChild("sensorVendor"));
    EXPECT_NE(a.root().firstChild("guid").text(), b.root().firstChild("guid").text());
    EXPECT_NE(scan.firstChild("guid").text(), a.root().firstChild("guid").text());
}

TEST(E57Test, WriterFailuresLogAndLeaveNoFile)
{
    TempFolder dir("e57");
    MeshWriter empty(true);
    LogCapture log;
    EXPECT_FALSE(empty.writeToE57(dir.path("e.e57"), "x"));
    EXPECT_FALSE(std::filesystem::exists(dir.path("e.e57")));
    MeshWriter w = VeskIOTest::writerOf(VeskIOTest::cloud(10));
    EXPECT_FALSE(w.writeToE57("/nonexistent/folder/a.e57", "x"));
    EXPECT_TRUE(log.contains("[MeshWriterE57]"));
    // A full disk: the partial file is removed.
    const int status = VeskTest::runWithFileSizeLimit(4096, [&] {
        // 5000 points at three floats take 60000 bytes, far over the limit of 4096, so the write
        // breaks off midway. The callback gives 1 for success, which makes 0 the wanted result.
        MeshWriter big = VeskIOTest::writerOf(VeskIOTest::cloud(5000));
        return big.writeToE57(dir.path("full.e57"), "x") ? 1 : 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path("full.e57")));
}

TEST(E57Test, ThreeScansReadOneByOne)
{
    TempFolder dir("e57");
    std::vector<Scan> scans;
    for (int s = 0; s < 3; ++s)
        scans.push_back(cartesian({{double(s), 0, 0}, {double(s), 1, 0}, {double(s), 2, 0}}));
    scans[0].more = pose(1, 0, 0, 0, {0, 0, 5});
    // A field and its column are added together, or fields and values would no longer pair up.
    scans[0].fields.push_back(integerField("colorRed", 0, 255));
    scans[0].values.push_back({10, 20, 30});
    ASSERT_TRUE(build(dir.path("three.e57"), scans));
    MeshReader reader;
    ASSERT_EQ(reader.scanCount(dir.path("three.e57")), 3);
    ASSERT_TRUE(reader.read(dir.path("three.e57"), 0));
    EXPECT_EQ(reader.getVertices().col(2), Eigen::Vector3d(0, 2, 5));
    EXPECT_EQ(reader.getColors().cols(), 3);
    EXPECT_EQ(reader.getScanPose().rows(), 4);
    // Scan 2 has no pose and no colours: none of scan 0's survive.
    ASSERT_TRUE(reader.read(dir.path("three.e57"), 2));
    EXPECT_EQ(reader.getVertices().col(2), Eigen::Vector3d(2, 2, 0));
    EXPECT_EQ(reader.getColors().size(), 0);
    EXPECT_EQ(reader.getScanPose().size(), 0);
    EXPECT_EQ(reader.getIntensities().size(), 0);
    LogCapture log;
    EXPECT_FALSE(reader.read(dir.path("three.e57"), 3));
    EXPECT_TRUE(log.contains("[MeshReaderE57] scan index 3 is beyond"));
}

TEST(E57Test, SphericalRecordsAndInvalidStates)
{
    TempFolder dir("e57");
    Scan s;
    s.guid = newGuid();
    s.fields = {doubleField("sphericalRange"), doubleField("sphericalAzimuth"), doubleField("sphericalElevation"),
                integerField("sphericalInvalidState", 0, 2), doubleField("intensity"),
                integerField("isIntensityInvalid", 0, 1), integerField("colorGreen", 0, 65535)};
    const double pi = std::acos(-1.0);
    // Read down the columns: record 0 is range 2 straight along x, record 1 is range 2 at a
    // quarter turn and so lies at (0, 2, 0). Records 2 and 3 have states 1 and 2; both are
    // dropped, and their intensity and green must go with them.
    s.values = {{2, 2, 3, 2}, {0, pi / 2, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 2},
                {0.5, 0.75, 1, 1}, {0, 1, 0, 0}, {65535, 32768, 7, 7}};
    ASSERT_TRUE(build(dir.path("s.e57"), {s}));
    MeshReader reader;
    ASSERT_TRUE(reader.read(dir.path("s.e57"), 0));
    ASSERT_EQ(reader.getVertices().cols(), 2);
    EXPECT_TRUE(reader.getVertices().col(0).isApprox(Eigen::Vector3d(2, 0, 0)));
    // cos(pi / 2) is about 6e-17 in doubles, not 0, hence the tolerance.
    EXPECT_NEAR(reader.getVertices()(0, 1), 0, 1e-15);
    EXPECT_NEAR(reader.getVertices()(1, 1), 2, 1e-15);
    // Record 1 keeps its point although its intensity is flagged invalid; the 0.75 is replaced by
    // 0.
    EXPECT_EQ(reader.getIntensities(), Eigen::Vector2f(0.5f, 0.0f));
    EXPECT_EQ(reader.getColors()(1, 0), 255);
    // 32768 * 255 / 65535 is just over 127.5, cut down to 127 and not rounded to 128.
    EXPECT_EQ(reader.getColors()(1, 1), 127);
    EXPECT_EQ(reader.getColors()(0, 0), 0); // absent channel
}

TEST(E57Test, OnlyCartesianXAndEveryRecordInvalid)
{
    TempFolder dir("e57");
    Scan x;
    x.fields = {doubleField("cartesianX")};
    x.values = {{4, 5}};
    Scan invalid = cartesian({{1, 1, 1}});
    invalid.fields.push_back(integerField("cartesianInvalidState", 0, 2));
    // The one point is marked invalid, so no record is left and the read fails, though scan 0 of
    // the same file can be read.
    invalid.values.push_back({1});
    ASSERT_TRUE(build(dir.path("x.e57"), {x, invalid}));
    MeshReader reader;
    LogCapture log;
    ASSERT_TRUE(reader.read(dir.path("x.e57"), 0));
    EXPECT_EQ(reader.getVertices().col(1), Eigen::Vector3d(5, 0, 0));
    EXPECT_TRUE(log.contains("Scan guid is missing"));
    EXPECT_FALSE(reader.read(dir.path("x.e57"), 1));
}

TEST(E57Test, PoseQuaternionIsNormalisedAndZeroFails)
{
    TempFolder dir("e57");
    Scan turn = cartesian({{1, 0, 0}});
    // w = 0, z = 1 is a half turn about z: (1, 0, 0) becomes (-1, 0, 0), and the translation (1,
    // 2, 3) makes it (0, 2, 3).
    turn.more = pose(0, 0, 0, 1, {1, 2, 3});
    Scan big = cartesian({{0, 1, 0}});
    // A half turn about x of length 2. Used without normalising, the usual matrix formula would
    // give 1 - 2 * 4 = -7 on the diagonal where -1 is expected.
    big.more = pose(0, 2, 0, 0, {0, 0, 0});
    Scan zero = cartesian({{0, 1, 0}});
    zero.more = pose(0, 0, 0, 0, {0, 0, 0});
    ASSERT_TRUE(build(dir.path("p.e57"), {turn, big, zero}));
    MeshReader reader;
    ASSERT_TRUE(reader.read(dir.path("p.e57"), 0));
    EXPECT_TRUE(reader.getVertices().col(0).isApprox(Eigen::Vector3d(0, 2, 3)));
    ASSERT_TRUE(reader.read(dir.path("p.e57"), 1));
    EXPECT_TRUE(reader.getScanPose().diagonal().isApprox(Eigen::Vector4d(1, -1, -1, 1)));
    EXPECT_TRUE(reader.getVertices().col(0).isApprox(Eigen::Vector3d(0, -1, 0)));
    LogCapture log;
    EXPECT_FALSE(reader.read(dir.path("p.e57"), 2));
    EXPECT_TRUE(log.contains("zero rotation quaternion"));
}

TEST(E57Test, MoreRecordsThanOneBlock)
{
    TempFolder dir("e57");
    Scan s;
    s.guid = newGuid();
    // The integer ranges need 21 and 4 bits, so values straddle byte boundaries, and y has a
    // negative minimum that must be added back.
    s.fields = {integerField("cartesianX", 0, 2000000), integerField("cartesianY", -5, 5),
                doubleField("cartesianZ")};
    // 1048577 records, one more than 2^20, so the last index stands alone past that count.
    const std::size_t n = (1u << 20) + 1;
    s.values.assign(3, std::vector<double>(n));
    for (std::size_t i = 0; i < n; ++i) {
        s.values[0][i] = double(i);
        s.values[1][i] = double(int(i % 11) - 5);
        s.values[2][i] = i * 0.5;
    }
    ASSERT_TRUE(build(dir.path("big.e57"), {s}));
    MeshReader reader;
    ASSERT_TRUE(reader.read(dir.path("big.e57"), 0));
    ASSERT_EQ(reader.getVertices().cols(), Eigen::Index(n));
    // n - 2 and n - 1 lie on either side of the 2^20 edge. Index 12345 gives (12345, -2, 6172.5),
    // since 12345 % 11 is 3.
    for (std::size_t i : {std::size_t(0), std::size_t(12345), n - 2, n - 1})
        EXPECT_EQ(reader.getVertices().col(Eigen::Index(i)), Eigen::Vector3d(i, int(i % 11) - 5, i * 0.5)) << i;
}

TEST(E57Test, ImagesTiedByGuid)
{
    TempFolder dir("e57");
    MobImage<unsigned char> planes(6, 4, 3, 1, 0);
    // Planar order: 6 * 4 = 24 values per channel, so indices 0 to 23 are red 200, 24 to 47 green
    // 100 and the rest blue 30. Different values make swapped channels show.
    for (unsigned i = 0; i < 6 * 4 * 3; ++i)
        planes.mData[i] = static_cast<unsigned char>(i < 24 ? 200 : i < 48 ? 100 : 30);
    ASSERT_TRUE(DozuViD::PhotoFile::savePlanar(planes, dir.path("photo.png")));
    const std::string png = TempFolder::read(dir.path("photo.png"));
    Scan s = cartesian({{1, 0, 0}});
    const std::string other = newGuid();
    // tx goes into the image's pose and serves as a mark: the scan pose read back tells which
    // image was used.
    auto image = [&](E57Builder& file, const std::string& guid, const std::string& rep, double tx) {
        return "<vectorChild type=\"Structure\">" + xmlString("associatedData3DGuid", guid) + pose(1, 0, 0, 0, {tx, 0, 0}) +
               "<" + rep + " type=\"Structure\">" + file.blob("pngImage", png) + xmlInteger("imageWidth", 6) +
               xmlInteger("imageHeight", 4) + xmlFloat("pixelWidth", 0.01) + xmlFloat("pixelHeight", 0.01) +
               xmlFloat("focalLength", 0.05) + xmlFloat("principalPointX", 3) + xmlFloat("principalPointY", 2) +
               "</" + rep + "></vectorChild>";
    };
    ASSERT_TRUE(build(dir.path("i.e57"), {s}, [&](E57Builder& file) {
        // Two images name this scan and the middle one names another. The reader must skip tx 2
        // and end with the later match, 3.
        return image(file, s.guid, "pinholeRepresentation", 1) + image(file, other, "sphericalRepresentation", 2) +
               image(file, s.guid, "sphericalRepresentation", 3);
    }));
    MeshReader reader(dir.path("") + "/", nullptr);
    ASSERT_TRUE(reader.read(dir.path("i.e57"), 0));
    EXPECT_EQ(reader.getTextureImage().width(), 6);
    EXPECT_EQ(reader.getTextureImage().height(), 4);
    EXPECT_EQ(reader.getTextureImage().spectrum(), 3);
    EXPECT_EQ(reader.getTextureImage()(0, 0, 0, 1), 100);
    EXPECT_EQ(reader.getScanPose()(0, 3), 3.0); // the second image of the scan
    EXPECT_TRUE(std::filesystem::exists(dir.path("tmp.png")));
    // An image of the scan in no known format fails the read.
    ASSERT_TRUE(build(dir.path("j.e57"), {s}, [&](E57Builder& file) {
        // The bytes are still a valid PNG; the element name tiffImage is what makes the format
        // unknown.
        return "<vectorChild type=\"Structure\">" + xmlString("associatedData3DGuid", s.guid) +
               "<pinholeRepresentation type=\"Structure\">" + file.blob("tiffImage", png) +
               "</pinholeRepresentation></vectorChild>";
    }));
    LogCapture log;
    EXPECT_FALSE(reader.read(dir.path("j.e57"), 0));
    EXPECT_TRUE(log.contains("[MeshReaderE57] Image format not handled!"));
    EXPECT_TRUE(log.contains("[MeshReaderE57] Unable to read image #0"));
}

TEST(E57Test, BadFilesFailWithALogLine)
{
    TempFolder dir("e57");
    MeshWriter w = VeskIOTest::writerOf(VeskIOTest::cloud(3000));
    ASSERT_TRUE(w.writeToE57(dir.path("good.e57"), "x"));
    const std::string good = TempFolder::read(dir.path("good.e57"));
    std::string badChecksum = good;
    // Byte 2000 is offset 976 of the second page, inside the 1020 bytes its checksum covers, so
    // one flipped bit breaks it.
    badChecksum[2000] ^= 1;
    std::string badCount = good;
    const std::size_t at = badCount.find("recordCount=\"3000\"");
    ASSERT_NE(at, std::string::npos);
    // Dropping the last 1024 bytes removes one whole page, so the pages left still carry matching
    // checksums. 500 bytes are less than one page.
    const std::pair<const char*, std::string> table[] = {
        {"bad checksum", badChecksum},
        {"truncated", good.substr(0, good.size() - 1024)},
        {"half a page", good.substr(0, 500)},
        {"not e57", "ASTM-E58" + good.substr(8)},
        {"empty", ""},
    };
    for (const auto& row : table) {
        LogCapture log;
        MeshReader reader;
        EXPECT_FALSE(reader.read(dir.write("bad.e57", row.second), 0)) << row.first;
        EXPECT_TRUE(log.contains("[MeshReaderE57]")) << row.first;
        // An unreadable file counts as 1 scan, so a loop over the count still calls read, which
        // logs the failure.
        EXPECT_EQ(reader.scanCount(dir.path("bad.e57")), 1) << row.first;
    }
    // A count beyond the section, written with the layer.
    Scan s = cartesian({{1, 2, 3}});
    ASSERT_TRUE(build(dir.path("count.e57"), {s}));
    std::string text = TempFolder::read(dir.path("count.e57"));
    // Patch recordCount="1" to "9" inside its page, then fix the page's CRC.
    const std::size_t c = text.find("recordCount=\"1\"");
    ASSERT_NE(c, std::string::npos);
    // The name, the equals sign and the quote are 13 characters, so this is the digit. One digit
    // replaces another, which leaves every offset in the file valid.
    text[c + 13] = '9';
    const std::size_t page = c / 1024 * 1024;
    // A page is 1020 bytes of data and 4 of checksum, high byte first: 0x12345678 is stored as 12
    // 34 56 78. Without a matching one the read would stop at the checksum and never reach the
    // count.
    const std::uint32_t crc = crc32c(reinterpret_cast<const unsigned char*>(text.data()) + page, 1020);
    for (int i = 0; i < 4; ++i)
        text[page + 1020 + i] = static_cast<char>(crc >> (24 - 8 * i));
    LogCapture log;
    MeshReader reader;
    EXPECT_FALSE(reader.read(dir.write("count.e57", text), 0));
    EXPECT_TRUE(log.contains("do not fit")) << log.text();
    // No data3D: count 1, read false without a message of the reader's.
    E57Builder none(dir.path("none.e57"));
    ASSERT_TRUE(none.finish(xmlString("formatName", "ASTM E57 3D Imaging Data File")));
    EXPECT_EQ(reader.scanCount(dir.path("none.e57")), 1);
    EXPECT_FALSE(reader.read(dir.path("none.e57"), 0));
}

// Independent checks of our files: every page's CRC-32C computed bit by bit
// in Python (not our code), the header's fields, and the XML section
// through xmllint.
TEST(E57Test, PagesAndXmlPassIndependentChecks)
{
    int status = 0;
    VeskTest::runCommand("command -v python3 && command -v xmllint", status);
    if (status != 0)
        GTEST_SKIP() << "python3 or xmllint is not installed";
    TempFolder dir("e57");
    MeshWriter w = VeskIOTest::writerOf(VeskIOTest::cloud(5000));
    // Quotes and closing brackets test the CDATA section: the text's last two brackets stand right
    // before the section's own end mark.
    const std::string system = "PROJCS[\"WGS_1984_UTM_Zone_11N\",GEOGCS[\"GCS_WGS_1984\"]]";
    w.setCoordinateSystem(system, {});
    ASSERT_TRUE(w.writeToE57(dir.path("a.e57"), "Vesk <&> \"scan\""));
    // The script writes the XML only after its asserts pass. The header's offset counts whole
    // pages, checksums included, so it is mapped to the joined data: 3000 becomes 2 * 1020 + 952 =
    // 2992.
    const std::string script = dir.write("check.py", R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
def crc32c(b):
    c = 0xFFFFFFFF
    for x in b:
        c ^= x
        for _ in range(8):
            c = (c >> 1) ^ 0x82F63B78 if c & 1 else c >> 1
    return c ^ 0xFFFFFFFF
assert len(data) % 1024 == 0, 'length'
for p in range(len(data) // 1024):
    page = data[p * 1024:(p + 1) * 1024]
    assert crc32c(page[:1020]) == struct.unpack('>I', page[1020:])[0], 'page %d' % p
sig, major, minor, length, xml_off, xml_len, page_size = struct.unpack('<8sIIQQQQ', data[:48])
assert sig == b'ASTM-E57' and major == 1 and page_size == 1024 and length == len(data)
logical = b''.join(data[p * 1024:p * 1024 + 1020] for p in range(len(data) // 1024))
start = xml_off // 1024 * 1020 + xml_off % 1024
open(sys.argv[2], 'wb').write(logical[start:start + xml_len])
print('pages', len(data) // 1024)
)");
    const std::string out =
        VeskTest::runCommand("python3 '" + script + "' '" + dir.path("a.e57") + "' '" + dir.path("a.xml") + "'", status);
    ASSERT_EQ(status, 0) << out;
    const std::string lint = VeskTest::runCommand("xmllint --noout '" + dir.path("a.xml") + "'", status);
    EXPECT_EQ(status, 0) << lint;
    // Finding the ampersand and angle brackets unescaped in XML that xmllint accepts means the
    // name sits in a CDATA section.
    EXPECT_NE(TempFolder::read(dir.path("a.xml")).find("Vesk <&> \"scan\""), std::string::npos);
    // The coordinate system is the file's coordinateMetadata.
    EXPECT_NE(TempFolder::read(dir.path("a.xml"))
                  .find("<coordinateMetadata type=\"String\"><![CDATA[" + system + "]]></coordinateMetadata>"),
              std::string::npos);
}

} // namespace
} // namespace VeskIO::internal::e57

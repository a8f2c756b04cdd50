// DXF drawings: the records as written, read back by ezdxf, printed by
// LibreCAD, and the failures (unsupported format, unopenable path, full
// disk, bad numbers).
#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <omp.h>

#include "Output/DxfWriter.h"
#include "support/ExternalTools.h"
#include "support/TempFolder.h"

namespace {

std::string dxfFileText(const std::string& path)
{
    // Binary mode keeps the CR LF pairs as they are in the file, which dxfLines needs to check
    // them.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file's lines without their CR LF ends; every line must have one.
std::vector<std::string> dxfLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        // Searches for the pair, not for a lone LF: the text "0", CR LF, "EOF", CR LF gives the
        // two lines "0" and "EOF".
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            // The failure is recorded without stopping, and the lines found so far are still
            // returned, so the caller's comparison also shows where the text went wrong.
            ADD_FAILURE() << "a line without CR LF: " << text.substr(start);
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// True only when opening, writing and closing all succeed. After a failed write the chain stops
// before close, so a caller that then expects no file also checks that the writer tidies up
// without that call.
bool writeDxf(const std::string& path, const std::vector<DxfWriter::Group>& groups)
{
    DxfWriter writer(path, 2, "DXF created from test");
    return writer.good() && writer.write(groups) && writer.close();
}

TEST(DxfWriter, WritesTheRecordsWithALayerTable)
{
    VeskTest::TempFolder dir("dxf");
    const std::string path = dir.path("one.dxf");
    // A 3-D line and a level line, on layers named "0" and "Top".
    DxfWriter::Layout layout;
    // The empty name stands for layer "0", as the expected records show; "Top" is used as given.
    // Names belong to groups by position.
    layout.layerNames = {"", "Top"};
    layout.units = 6;
    DxfWriter writer(path, 2, "DXF created from test");
    // The outer list holds two groups of one line each. The first line ends at z = 0.5 and so has
    // no single level; the second stays at z = 3 and is written as a 2-D polyline with that
    // elevation.
    ASSERT_TRUE(writer.write({{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0.5}}}, {{{2, 0, 3}, {2, 1, 3}}}}, layout));
    ASSERT_TRUE(writer.close());
    // The file is a run of pairs, a group code on one line and its value on the next. In the
    // polyline header, code 70 is 8 for the 3-D line and 0 for the level one, and its vertices
    // carry 32 and 0 in the same way.
    const std::vector<std::string> expected = {
        "999", "DXF created from test", "0", "SECTION", "2", "HEADER", "9", "$ACADVER", "1", "AC1009", "9",
        "$INSUNITS", "70", "6", "0", "ENDSEC", "0", "SECTION", "2", "TABLES", "0", "TABLE", "2", "LTYPE", "70", "1",
        "0", "LTYPE", "2", "CONTINUOUS", "70", "0", "3", "Solid line", "72", "65", "73", "0", "40", "0.0", "0",
        "ENDTAB", "0", "TABLE", "2", "LAYER", "70", "2", "0", "LAYER", "2", "0", "70", "0", "62", "7", "6",
        "CONTINUOUS", "0", "LAYER", "2", "Top", "70", "0", "62", "7", "6", "CONTINUOUS", "0", "ENDTAB", "0", "ENDSEC",
        "0", "SECTION", "2", "BLOCKS", "0", "ENDSEC", "0", "SECTION", "2", "ENTITIES",
        // The 3-D polyline.
        "0", "POLYLINE", "8", "0", "66", "1", "10", "0.000000", "20", "0.000000", "30", "0.000000", "70", "8", "0",
        "VERTEX", "8", "0", "10", "0.000000", "20", "0.000000", "30", "0.000000", "70", "32", "0", "VERTEX", "8", "0",
        "10", "1.000000", "20", "0.000000", "30", "0.000000", "70", "32", "0", "VERTEX", "8", "0", "10", "1.000000",
        "20", "1.000000", "30", "0.500000", "70", "32", "0", "SEQEND", "8", "0",
        // The 2-D polyline at its elevation.
        "0", "POLYLINE", "8", "Top", "66", "1", "10", "0.000000", "20", "0.000000", "30", "3.000000", "70", "0", "0",
        "VERTEX", "8", "Top", "10", "2.000000", "20", "0.000000", "30", "3.000000", "70", "0", "0", "VERTEX", "8",
        "Top", "10", "2.000000", "20", "1.000000", "30", "3.000000", "70", "0", "0", "SEQEND", "8", "Top", "0",
        "ENDSEC", "0", "EOF"};
    EXPECT_EQ(dxfLines(dxfFileText(path)), expected);
}

TEST(DxfWriter, NumbersHaveSixDecimalsInFullWhateverTheLocale)
{
    // A decimal-comma locale, when the machine has one, must not leak in.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // The previous name was copied into a string first, because the text setlocale returns may be
    // overwritten by this call. Where the locale does not exist, the call fails and changes
    // nothing, and the test goes on in the current one.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    VeskTest::TempFolder dir("dxf");
    const std::string path = dir.path("numbers.dxf");
    // The values cover rounding up (0.1234567 to 0.123457), a negative value that rounds to zero
    // and keeps its sign, and magnitudes that other formats would print with an exponent.
    const bool written = writeDxf(path, {{{{0.1234567, -0.0000004, 512345.678901}, {12345678.25, -4e9, 1e15}}}});
    // Restored before the assertion, since a failing ASSERT_TRUE returns at once and would leave
    // the locale set for the tests that follow.
    std::setlocale(LC_ALL, previous.c_str());
    ASSERT_TRUE(written);
    const std::vector<std::string> lines = dxfLines(dxfFileText(path));
    // The coordinates of the two VERTEX entities.
    std::vector<std::string> coordinates;
    // Steps by two to stay on group codes, so a value "0" cannot be taken for the start of an
    // entity. After "0", "VERTEX", "8" and the layer, offsets 4 to 9 hold the codes 10, 20 and 30,
    // each with its coordinate.
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2)
        if (lines[i] == "0" && lines[i + 1] == "VERTEX")
            coordinates.insert(coordinates.end(), lines.begin() + long(i) + 4, lines.begin() + long(i) + 10);
    EXPECT_EQ(coordinates, (std::vector<std::string>{"10", "0.123457", "20", "-0.000000", "30", "512345.678901", "10",
                                                     "12345678.250000", "20", "-4000000000.000000", "30",
                                                     "1000000000000000.000000"}));
}

TEST(DxfWriter, CoordinatesAreThoseOfToCharsToTheLastDigit)
{
    // Carries, exact halves (to even), values just beside a half, negative
    // values rounding to zero, magnitudes beyond 2^53, then random ones.
    Polyline3 line = {{0.9999996, 0.1640625, 1e17},
                      {-2.5e-7, 3720854.2578125, 5e-7},
                      {4.5e-6, 1.5e-6, -9007199254740993.0},
                      {std::nextafter(0.1640625, 1.0), std::nextafter(0.1640625, 0.0), 999999.9999995}};
    // A fixed seed keeps the points the same from run to run.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 3000; ++i) {
        // The exponent i % 17 - 6 runs from -6 to 10, so x goes from millionths up to 1e10 and y a
        // thousand times further.
        const double scale = std::pow(10.0, i % 17 - 6);
        // Multiples of 1/128 = 0.0078125 have at most seven decimals, and the odd ones end in a 5
        // at the seventh. They are exact halves at six decimals, which random values would hardly
        // ever hit.
        line.emplace_back(unit(random) * scale, unit(random) * scale * 1e3, std::round(unit(random) * 1e9) / 128.0);
    }
    VeskTest::TempFolder dir("dxf");
    const std::string path = dir.path("digits.dxf");
    ASSERT_TRUE(writeDxf(path, {{line}}));
    const std::vector<std::string> lines = dxfLines(dxfFileText(path));
    std::vector<std::string> written;
    // As above, but offsets 5, 7 and 9 take the coordinates without their group codes.
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2)
        if (lines[i] == "0" && lines[i + 1] == "VERTEX")
            for (long k : {5, 7, 9})
                written.push_back(lines[i + std::size_t(k)]);
    std::vector<std::string> expected;
    for (const Eigen::Vector3d& p : line)
        for (double value : {p.x(), p.y(), p.z()}) {
            // Large enough for any double in fixed notation: at most 309 digits before the point,
            // six after it, a sign and the point. to_chars writes no terminator, so one place is
            // kept back and the zero goes where the returned pointer ends.
            char text[400];
            *std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, 6).ptr = '\0';
            expected.emplace_back(text);
        }
    EXPECT_EQ(written, expected);
    // 0.9999996 carries through all its digits to 1.000000, the exact half 0.1640625 goes to the
    // even digit 2, and -2.5e-7 rounds to zero but keeps its minus sign. These literals check the
    // rules apart from to_chars.
    EXPECT_EQ(written[0], "1.000000");
    EXPECT_EQ(written[1], "0.164062");
    EXPECT_EQ(written[3], "-0.000000");
}

TEST(DxfWriter, TheTextDoesNotDependOnTheThreadsNorOnWritingGroupByGroup)
{
    // Three groups of many lines (several blocks of text each, more than
    // the file's write-back step in all): level lines, closed ones, 3-D
    // ones, lines too short to write.
    std::vector<DxfWriter::Group> groups(3);
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (std::size_t j = 0; j < groups.size(); ++j)
        for (int k = 0; k < 1500; ++k) {
            Polyline3 line;
            // Each 97th line, starting with the first, has a single point and is too short to
            // draw; the others have 2 to 61 points.
            const int points = k % 97 == 0 ? 1 : 2 + k % 60;
            for (int i = 0; i < points; ++i)
                line.emplace_back(5e5 + 1e3 * unit(random), 3.7e6 + 1e3 * unit(random),
                                  k % 3 == 0 ? unit(random) : 10.0 * double(j));
            // Repeating the first point closes the line. It needs three different points before
            // that.
            if (k % 5 == 0 && points >= 3)
                line.push_back(line.front());
            groups[j].push_back(line);
        }
    DxfWriter::Layout layout;
    layout.layerNames = {"10", "", "30.5"};
    layout.units = 6;
    VeskTest::TempFolder dir("dxf");
    // Kept so that the helper below can put the thread count back after each drawing.
    const int threads = omp_get_max_threads();
    // Writes the same groups under a given thread count, either in one call or through begin and
    // one writeGroup for each group, and returns the bytes of the file.
    const auto written = [&](const std::string& name, int threadCount, bool byGroup) {
        omp_set_num_threads(threadCount);
        DxfWriter writer(dir.path(name), 2, "c");
        // The group count and the layout go in at the start, because the layer table stands before
        // the entities in the file.
        bool ok = byGroup ? writer.begin(groups.size(), layout) : writer.write(groups, layout);
        // The call stands before the && so that it still runs after an earlier failure; close
        // below follows the same pattern.
        for (std::size_t j = 0; byGroup && j < groups.size(); ++j)
            ok = writer.writeGroup(groups[j]) && ok;
        ok = writer.close() && ok;
        // Reset before the check, so that the next drawing and later tests start from the
        // machine's own setting.
        omp_set_num_threads(threads);
        EXPECT_TRUE(ok) << name;
        return dxfFileText(dir.path(name));
    };
    const std::string serial = written("serial.dxf", 1, false);
    // Guards the test itself: with less than 8 MiB of text the case of many blocks would not be
    // exercised.
    EXPECT_GT(serial.size(), std::size_t(8) << 20);
    // At least four threads are asked for, so the parallel path runs even on a machine with one
    // core.
    EXPECT_EQ(written("parallel.dxf", std::max(4, threads), false), serial);
    EXPECT_EQ(written("groups.dxf", std::max(4, threads), true), serial);

    // Group by group, a group past the count or a coordinate that is not a
    // number fails the drawing and leaves no file.
    for (const bool extra : {true, false}) {
        const std::string path = dir.path(extra ? "extra.dxf" : "nan.dxf");
        DxfWriter writer(path, 2, "c");
        // With extra set, one group is announced and the second one is too many. Otherwise two are
        // announced and the second holds the NaN.
        ASSERT_TRUE(writer.begin(extra ? 1 : 2, layout));
        // The first group is good in both cases, so the failure comes after entities have been
        // accepted and the file has to be withdrawn.
        EXPECT_TRUE(writer.writeGroup(groups[0]));
        EXPECT_FALSE(writer.writeGroup(extra ? groups[1]
                                             : DxfWriter::Group{{{0, 0, 0}, {std::nan(""), 1, 1}}}));
        EXPECT_FALSE(writer.close());
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST(DxfWriter, UnitsAndLevelNames)
{
    const std::pair<const char*, int> units[] = {{"m", 6},  {"Metres", 6}, {"meter", 6}, {"mm", 4},
                                                 {"cm", 5}, {"km", 7},     {"ft", 2},    {"US survey foot", 21},
                                                 {"in", 1}, {"", 0},       {"px", 0}};
    // Several spellings lead to one code, with capitals allowed, while an empty or unknown unit
    // such as "px" gives 0.
    for (const auto& [unit, code] : units)
        EXPECT_EQ(DxfWriter::unitsCode(unit), code) << unit;
    const std::pair<double, const char*> levels[] = {
        {12.5, "12.5"}, {-4, "-4"}, {0, "0"}, {-0.0, "0"}, {1000.25, "1000.25"}, {0.1 + 0.2, "0.3"}, {-2.5e-7, "0"}};
    // Names are short decimals without trailing zeros or noise: 0.1 + 0.2 is slightly above 0.3 in
    // binary and still gives "0.3", and both -0.0 and -2.5e-7 give "0" without a sign.
    for (const auto& [z, name] : levels)
        EXPECT_EQ(DxfWriter::levelLayerName(z), name) << z;
    double z = 0;
    // A difference of 1e-12 still counts as the same level, and z receives the level exactly as 2.
    EXPECT_TRUE(DxfWriter::isLevel({{{0, 0, 2}, {1, 0, 2}}, {{5, 5, 2 + 1e-12}}}, z));
    EXPECT_EQ(z, 2);
    // The level must hold across the lines of a group as well as along each one. A group without
    // lines has no level.
    EXPECT_FALSE(DxfWriter::isLevel({{{0, 0, 2}, {1, 0, 2}}, {{5, 5, 3}}}, z));
    EXPECT_FALSE(DxfWriter::isLevel({{{0, 0, 2}, {1, 0, 2.1}}}, z));
    EXPECT_FALSE(DxfWriter::isLevel({}, z));
}

// Contours and sections in projected coordinates as a GIS and a CAD
// program read them: one polyline per line, closed where it closes, on the
// layer of its level, with the drawing's units.
TEST(DxfWriter, EzdxfAndOgrReadOnePolylinePerLineOnItsLayer)
{
    int status = 0;
    VeskTest::runCommand("/usr/bin/python3 -c 'import ezdxf'", status);
    if (status != 0)
        GTEST_SKIP() << "python3-ezdxf is not installed";
    VeskTest::TempFolder dir("dxf");
    const std::string path = dir.path("slices.dxf");
    // Level 10: a closed square, an open line and a one-point line (left
    // out); an empty slice; a vertical section of two lines.
    const double e = 512345.5, n = 5123456.25;
    const std::vector<DxfWriter::Group> groups = {
        {{{e, n, 10}, {e + 1, n, 10}, {e + 1, n + 1, 10}, {e, n + 1, 10}, {e, n, 10}},
         {{e, n + 2, 10}, {e + 2, n + 2, 10}},
         {{e, n, 10}}},
        {},
        {{{e, n, 13}, {e + 1, n, 14}, {e + 2, n, 13}}, {{e, n + 3, 14}, {e + 1, n + 3, 15}, {e + 1, n + 3, 16},
                                                         {e, n + 3, 14}}}};
    DxfWriter::Layout layout;
    // The second group is empty, yet its layer must appear in the table, as the expected list of
    // layers shows.
    layout.layerNames = {DxfWriter::levelLayerName(10), "Empty", "Section 2"};
    layout.units = DxfWriter::unitsCode("m");
    {
        // The inner scope ends the writer's life before another program opens the file.
        DxfWriter writer(path, 2, "DXF created from test");
        ASSERT_TRUE(writer.write(groups, layout));
        ASSERT_TRUE(writer.close());
    }
    // Prints one line for each polyline, with its layer, kind, vertex count, closed flag and first
    // point, so that a single text comparison covers the whole drawing.
    const std::string script = dir.write("check.py", R"(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
print("errors", len(auditor.errors), "fixes", len(auditor.fixes))
print("units", doc.header.get("$INSUNITS"))
print("layers", "|".join(sorted(l.dxf.name for l in doc.layers if l.dxf.name != "Defpoints")))
print("types", "|".join(sorted(set(e.dxftype() for e in doc.modelspace()))))
for p in doc.modelspace().query("POLYLINE"):
    points = [v.dxf.location for v in p.vertices]
    print("line %s %s %d %s %.6f %.6f %.6f" % (p.dxf.layer, p.get_mode(), len(points), p.is_closed,
                                              points[0][0], points[0][1], points[0][2]))
)");
    const std::string output = VeskTest::runCommand("/usr/bin/python3 '" + script + "' '" + path + "'", status);
    ASSERT_EQ(status, 0) << output;
    // The square goes in as five points with the last equal to the first and comes back as four
    // vertices and a closed flag, and the closed section line as three. The one-point line and the
    // empty group leave no entity.
    EXPECT_EQ(output, "errors 0 fixes 0\n"
                      "units 6\n"
                      "layers 0|10|Empty|Section 2\n"
                      "types POLYLINE\n"
                      "line 10 AcDb2dPolyline 4 True 512345.500000 5123456.250000 10.000000\n"
                      "line 10 AcDb2dPolyline 2 False 512345.500000 5123458.250000 10.000000\n"
                      "line Section 2 AcDb3dPolyline 3 False 512345.500000 5123456.250000 13.000000\n"
                      "line Section 2 AcDb3dPolyline 3 True 512345.500000 5123459.250000 14.000000\n")
        << output;

    // Probed only here, so the ezdxf checks above have already run when this tool is absent.
    VeskTest::runCommand("command -v ogrinfo", status);
    if (status != 0)
        GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
    const std::string ogr = VeskTest::runCommand("ogrinfo -ro -al -q '" + path + "' 2>&1", status);
    ASSERT_EQ(status, 0) << ogr;
    // Four features, each one line string on its layer.
    std::size_t features = 0, strings = 0;
    // Each search starts one character past the last hit, which counts the occurrences.
    for (std::size_t at = ogr.find("OGRFeature"); at != std::string::npos; at = ogr.find("OGRFeature", at + 1))
        ++features;
    for (std::size_t at = ogr.find("LINESTRING Z ("); at != std::string::npos; at = ogr.find("LINESTRING Z (", at + 1))
        ++strings;
    EXPECT_EQ(features, 4u) << ogr;
    EXPECT_EQ(strings, 4u) << ogr;
    EXPECT_NE(ogr.find("Layer (String) = Section 2"), std::string::npos) << ogr;
    EXPECT_NE(ogr.find("Layer (String) = 10"), std::string::npos) << ogr;
    // OGR spells the closing out by repeating the first point, so the square has five points here
    // against ezdxf's four vertices.
    EXPECT_NE(ogr.find("LINESTRING Z (512345.5 5123456.25 10,512346.5 5123456.25 10,512346.5 5123457.25 10,512345.5 "
                       "5123457.25 10,512345.5 5123456.25 10)"),
              std::string::npos)
        << ogr;
}

// LibreCAD prints the drawing: a valid PDF whose page shows the lines.
TEST(DxfWriter, LibreCadPrintsTheDrawingToPdf)
{
    int status = 0;
    VeskTest::runCommand("command -v librecad && command -v pdftoppm && command -v qpdf", status);
    if (status != 0)
        GTEST_SKIP() << "librecad, pdftoppm (poppler-utils) or qpdf is not installed";
    VeskTest::TempFolder dir("dxf");
    const std::string path = dir.path("plan.dxf");
    // A closed square and its diagonals, 40 m across, in projected coordinates.
    const double e = 512345.5, n = 5123456.25;
    ASSERT_TRUE(writeDxf(path, {{{{e, n, 10}, {e + 40, n, 10}, {e + 40, n + 40, 10}, {e, n + 40, 10}, {e, n, 10}}},
                                {{{e, n, 10}, {e + 40, n + 40, 10}}, {{e + 40, n, 10}, {e, n + 40, 10}}}}));
    const std::string pdf = dir.path("plan.pdf");
    // Runs inside the folder so that the relative name is found and the PDF lands beside the
    // drawing. The offscreen platform lets the Qt program run without a display.
    const std::string printed = VeskTest::runCommand(
        "cd '" + dir.path("") + "' && QT_QPA_PLATFORM=offscreen librecad dxf2pdf -a plan.dxf 2>&1", status);
    ASSERT_EQ(status, 0) << printed;
    ASSERT_TRUE(std::filesystem::exists(pdf)) << printed;
    const std::string check = VeskTest::runCommand("qpdf --check '" + pdf + "' 2>&1", status);
    EXPECT_EQ(status, 0) << check;
    // With -singlefile the image gets no page number in its name, so it can be opened as page.pgm.
    VeskTest::runCommand("pdftoppm -gray -r 30 -singlefile '" + pdf + "' '" + dir.path("page") + "' 2>&1", status);
    ASSERT_EQ(status, 0);
    // The page as an 8-bit PGM: dark pixels where the lines are.
    std::istringstream page(dxfFileText(dir.path("page.pgm")));
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    page >> magic >> width >> height >> maxValue;
    // Exactly one whitespace character separates the header from the pixels. Skipping more could
    // swallow pixel bytes that happen to look like blanks.
    page.get();
    ASSERT_EQ(magic, "P5");
    ASSERT_GT(width * height, 0);
    long dark = 0;
    // In a PGM 0 is black, so samples below 128 are the dark half.
    for (int i = 0; i < width * height; ++i)
        dark += page.get() < 128;
    // Fitted to the page, the square's sides and diagonals are many times
    // longer than a page side of pixels; a blank page has none.
    EXPECT_GT(dark, 2 * std::max(width, height)) << width << " x " << height;
    // The upper bound catches a page filled or printed in reverse, which would pass the check
    // above.
    EXPECT_LT(dark, width * height / 4) << "not a dark page";
}

TEST(DxfWriter, FailuresLeaveNoFile)
{
    VeskTest::TempFolder dir("dxf");
    // The other tests write format 2. Its neighbours are refused in the constructor, before a file
    // is created.
    for (int format : {1, 3}) {
        const std::string path = dir.path("format" + std::to_string(format) + ".dxf");
        EXPECT_THROW(DxfWriter(path, format, "c"), std::runtime_error);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    {
        // An unopenable path does not throw, unlike a bad format. The writer is left in a failed
        // state in which write and close return false and the message names the path.
        DxfWriter writer(dir.path("missing/folder.dxf"), 2, "c");
        EXPECT_FALSE(writer.good());
        EXPECT_FALSE(writer.write({{{{0, 0, 0}, {1, 1, 1}}}}));
        EXPECT_FALSE(writer.close());
        EXPECT_NE(writer.errorMessage().find("missing/folder.dxf"), std::string::npos);
    }
    // The writer must not create the missing folder on the way.
    EXPECT_FALSE(std::filesystem::exists(dir.path("missing")));

    const std::string nanPath = dir.path("nan.dxf");
    {
        DxfWriter writer(nanPath, 2, "c");
        // The NaN is in the second point, so a check of only the first coordinates of a line would
        // miss it.
        EXPECT_FALSE(writer.write({{{{0, 0, 0}, {std::numeric_limits<double>::quiet_NaN(), 0, 0}}}}));
        EXPECT_FALSE(writer.close());
    }
    EXPECT_FALSE(std::filesystem::exists(nanPath));

    // A disk that fills part-way: the export fails and leaves no half file.
    const std::string fullPath = dir.path("full.dxf");
    Polyline3 longLine;
    // A vertex record takes more than 60 bytes, so 20,000 of them need over 1 MB and run into the
    // 64 KiB limit well before the end.
    for (int i = 0; i < 20000; ++i)
        longLine.emplace_back(i, 2.0 * i, 3.0 * i);
    // The callback gives 1 for a complete drawing, so 0 means that the writer noticed the failure
    // and returned normally.
    const int result = VeskTest::runWithFileSizeLimit(64 * 1024, [&] { return writeDxf(fullPath, {{longLine}}) ? 1 : 0; });
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(std::filesystem::exists(fullPath));
}

} // namespace

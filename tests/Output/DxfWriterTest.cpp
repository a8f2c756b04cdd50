// DXF drawings: the records as written, read back by ezdxf, printed by
// LibreCAD, and the failures (unsupported format, unopenable path, full
// disk, bad numbers).
#include <algorithm>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Output/DxfWriter.h"
#include "support/ExternalTools.h"
#include "support/TempFolder.h"

namespace {

std::string dxfFileText(const std::string& path)
{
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
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "a line without CR LF: " << text.substr(start);
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

bool writeDxf(const std::string& path, const std::vector<DxfWriter::Group>& groups)
{
    DxfWriter writer(path, 2, "DXF created from test");
    return writer.good() && writer.write(groups) && writer.close();
}

TEST(DxfWriter, WritesTheRecordsWithALayerTable)
{
    VeskTest::TempFolder dir("dxf");
    const std::string path = dir.path("one.dxf");
    ASSERT_TRUE(writeDxf(path, {{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0.5}}}, {}}));
    const std::vector<std::string> expected = {
        "999", "DXF created from test", "0", "SECTION", "2", "HEADER", "0", "ENDSEC", "0", "SECTION", "2", "TABLES",
        "0", "TABLE", "2", "LTYPE", "70", "1", "0", "LTYPE", "2", "CONTINUOUS", "70", "0", "3", "Solid line", "72",
        "65", "73", "0", "40", "0.0", "0", "ENDTAB", "0", "TABLE", "2", "LAYER", "70", "2", "0", "LAYER", "2", "0",
        "70", "0", "62", "7", "6", "CONTINUOUS", "0", "LAYER", "2", "1", "70", "0", "62", "7", "6", "CONTINUOUS", "0",
        "ENDTAB", "0", "ENDSEC", "0", "SECTION", "2", "BLOCKS", "0", "ENDSEC", "0", "SECTION", "2", "ENTITIES", "0",
        "LINE", "8", "0", "10", "0.000000", "20", "0.000000", "30", "0.000000", "11", "1.000000", "21", "0.000000",
        "31", "0.000000", "0", "LINE", "8", "0", "10", "1.000000", "20", "0.000000", "30", "0.000000", "11",
        "1.000000", "21", "1.000000", "31", "0.500000", "0", "ENDSEC", "0", "EOF"};
    EXPECT_EQ(dxfLines(dxfFileText(path)), expected);
}

TEST(DxfWriter, NumbersHaveSixDecimalsInFullWhateverTheLocale)
{
    // A decimal-comma locale, when the machine has one, must not leak in.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    VeskTest::TempFolder dir("dxf");
    const std::string path = dir.path("numbers.dxf");
    const bool written = writeDxf(path, {{{{0.1234567, -0.0000004, 512345.678901}, {12345678.25, -4e9, 1e15}}}});
    std::setlocale(LC_ALL, previous.c_str());
    ASSERT_TRUE(written);
    const std::vector<std::string> lines = dxfLines(dxfFileText(path));
    const std::vector<std::string> coordinates(lines.end() - 16, lines.end() - 4);
    EXPECT_EQ(coordinates, (std::vector<std::string>{"10", "0.123457", "20", "-0.000000", "30", "512345.678901", "11",
                                                     "12345678.250000", "21", "-4000000000.000000", "31",
                                                     "1000000000000000.000000"}));
}

TEST(DxfWriter, EzdxfReadsALayerPerGroupAndNMinusOneLinesPerPolyline)
{
    int status = 0;
    VeskTest::runCommand("/usr/bin/python3 -c 'import ezdxf'", status);
    if (status != 0)
        GTEST_SKIP() << "python3-ezdxf is not installed";
    VeskTest::TempFolder dir("dxf");
    const std::string path = dir.path("slices.dxf");
    // Slices in projected coordinates: a closed square, an open line, a
    // one-point line; an empty slice; a slice of two lines.
    const double e = 512345.5, n = 5123456.25;
    const std::vector<DxfWriter::Group> groups = {
        {{{e, n, 10}, {e + 1, n, 10}, {e + 1, n + 1, 10}, {e, n + 1, 10}, {e, n, 10}},
         {{e, n, 11}, {e + 2, n, 11.5}},
         {{e, n, 12}}},
        {},
        {{{e, n, 13}, {e + 1, n + 1, 13}, {e + 2, n, 13}}, {{e, n, 14}, {e, n + 3, 14}}}};
    ASSERT_TRUE(writeDxf(path, groups));
    const std::string script = dir.write("check.py", R"(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
print("errors", len(auditor.errors), "fixes", len(auditor.fixes))
print("layers", " ".join(sorted(l.dxf.name for l in doc.layers)))
for layer in ("0", "1", "2"):
    lines = doc.modelspace().query('LINE[layer=="%s"]' % layer)
    print("layer", layer, len(lines))
first = doc.modelspace().query("LINE")[0]
print("first %.6f %.6f %.6f" % tuple(first.dxf.start))
)");
    const std::string output = VeskTest::runCommand("/usr/bin/python3 '" + script + "' '" + path + "'", status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("errors 0 fixes 0"), std::string::npos) << output;
    EXPECT_NE(output.find("layers 0 1 2"), std::string::npos) << output;
    EXPECT_NE(output.find("layer 0 5\n"), std::string::npos) << output; // 4 + 1 + 0
    EXPECT_NE(output.find("layer 1 0\n"), std::string::npos) << output;
    EXPECT_NE(output.find("layer 2 3\n"), std::string::npos) << output; // 2 + 1
    EXPECT_NE(output.find("first 512345.500000 5123456.250000 10.000000"), std::string::npos) << output;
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
    const std::string printed = VeskTest::runCommand(
        "cd '" + dir.path("") + "' && QT_QPA_PLATFORM=offscreen librecad dxf2pdf -a plan.dxf 2>&1", status);
    ASSERT_EQ(status, 0) << printed;
    ASSERT_TRUE(std::filesystem::exists(pdf)) << printed;
    const std::string check = VeskTest::runCommand("qpdf --check '" + pdf + "' 2>&1", status);
    EXPECT_EQ(status, 0) << check;
    VeskTest::runCommand("pdftoppm -gray -r 30 -singlefile '" + pdf + "' '" + dir.path("page") + "' 2>&1", status);
    ASSERT_EQ(status, 0);
    // The page as an 8-bit PGM: dark pixels where the lines are.
    std::istringstream page(dxfFileText(dir.path("page.pgm")));
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    page >> magic >> width >> height >> maxValue;
    page.get();
    ASSERT_EQ(magic, "P5");
    ASSERT_GT(width * height, 0);
    long dark = 0;
    for (int i = 0; i < width * height; ++i)
        dark += page.get() < 128;
    // Fitted to the page, the square's sides and diagonals are many times
    // longer than a page side of pixels; a blank page has none.
    EXPECT_GT(dark, 2 * std::max(width, height)) << width << " x " << height;
    EXPECT_LT(dark, width * height / 4) << "not a dark page";
}

TEST(DxfWriter, FailuresLeaveNoFile)
{
    VeskTest::TempFolder dir("dxf");
    for (int format : {1, 3}) {
        const std::string path = dir.path("format" + std::to_string(format) + ".dxf");
        EXPECT_THROW(DxfWriter(path, format, "c"), std::runtime_error);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    {
        DxfWriter writer(dir.path("missing/folder.dxf"), 2, "c");
        EXPECT_FALSE(writer.good());
        EXPECT_FALSE(writer.write({{{{0, 0, 0}, {1, 1, 1}}}}));
        EXPECT_FALSE(writer.close());
        EXPECT_NE(writer.errorMessage().find("missing/folder.dxf"), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path("missing")));

    const std::string nanPath = dir.path("nan.dxf");
    {
        DxfWriter writer(nanPath, 2, "c");
        EXPECT_FALSE(writer.write({{{{0, 0, 0}, {std::numeric_limits<double>::quiet_NaN(), 0, 0}}}}));
        EXPECT_FALSE(writer.close());
    }
    EXPECT_FALSE(std::filesystem::exists(nanPath));

    // A disk that fills part-way: the export fails and leaves no half file.
    const std::string fullPath = dir.path("full.dxf");
    Polyline3 longLine;
    for (int i = 0; i < 20000; ++i)
        longLine.emplace_back(i, 2.0 * i, 3.0 * i);
    const int result = VeskTest::runWithFileSizeLimit(64 * 1024, [&] { return writeDxf(fullPath, {{longLine}}) ? 1 : 0; });
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(std::filesystem::exists(fullPath));
}

} // namespace

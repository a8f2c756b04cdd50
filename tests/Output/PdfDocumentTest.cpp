// Running PDF documents, read back with poppler (pdftotext -bbox) and
// checked by qpdf: page numbers, wrapping and page breaks of text and
// tables, images and the cursor, and libharu's errors reported by save.
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Output/PdfDocument.h"
#include "Output/PdfTable.h"
#include "support/ExternalTools.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

constexpr float kWidth = 595.276f, kHeight = 841.89f;
constexpr float kMarginX = kWidth * 0.08f, kMarginY = kHeight * 0.1f;

struct Word {
    int page;
    double xMin, yMin, xMax, yMax; // from the page's top
    std::string text;
};

std::vector<Word> words(const std::string& pdf)
{
    int status = 0;
    const std::string html = VeskTest::runCommand("pdftotext -bbox '" + pdf + "' -", status);
    EXPECT_EQ(status, 0) << html;
    std::vector<Word> found;
    int page = 0;
    const std::regex token(R"re(<page |<word xMin="([^"]+)" yMin="([^"]+)" xMax="([^"]+)" yMax="([^"]+)">([^<]*)</word>)re");
    for (std::sregex_iterator it(html.begin(), html.end(), token), end; it != end; ++it) {
        if ((*it)[1].matched)
            found.push_back({page, std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]),
                             (*it)[5]});
        else
            ++page;
    }
    return found;
}

std::vector<Word> named(const std::vector<Word>& all, const std::string& text)
{
    std::vector<Word> out;
    for (const Word& w : all)
        if (w.text == text)
            out.push_back(w);
    return out;
}

int pages(const std::string& pdf)
{
    int status = 0;
    const std::string info = VeskTest::runCommand("pdfinfo '" + pdf + "'", status);
    std::smatch m;
    return std::regex_search(info, m, std::regex(R"(Pages:\s+(\d+))")) ? std::stoi(m[1]) : -1;
}

void expectValid(const std::string& pdf)
{
    int status = 0;
    const std::string check = VeskTest::runCommand("qpdf --check '" + pdf + "'", status);
    EXPECT_EQ(status, 0) << check;
}

// Lines "w1" ... "wN" of one word each.
std::string numberedLines(int n, const char* prefix)
{
    std::string text;
    for (int i = 1; i <= n; ++i)
        text += prefix + std::to_string(i) + "\n";
    return text;
}

// A 40 x 20 grey PNG in dir, written by Python's zlib alone; its path, empty
// when it could not be written.
std::string writeGreyPng(const VeskTest::TempFolder& dir)
{
    const std::string png = dir.path("grey.png");
    int status = 0;
    const std::string made = VeskTest::runCommand(
        "python3 -c \"import struct,zlib,sys\n"
        "w,h=40,20\n"
        "raw=b''.join(b'\\x00'+bytes([128]*w) for _ in range(h))\n"
        "def chunk(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d))\n"
        "open(sys.argv[1],'wb').write(b'\\x89PNG\\r\\n\\x1a\\n'+chunk(b'IHDR',struct.pack('>IIBBBBB',w,h,8,0,0,0,0))"
        "+chunk(b'IDAT',zlib.compress(raw))+chunk(b'IEND',b''))\" '" + png + "'",
        status);
    EXPECT_EQ(status, 0) << made;
    return status == 0 ? png : std::string();
}

} // namespace

TEST(PdfDocument, PagesAlternateTheirNumbersAndParagraphsBreakLineByLine)
{
    VeskTest::TempFolder dir("pdf");
    PdfDocument document;
    EXPECT_NEAR(document.pageWidth(false), kWidth, 1e-3);
    EXPECT_NEAR(document.pageWidth(true), kWidth - 2 * kMarginX, 1e-3);
    EXPECT_NEAR(document.cursorHeight(false), kHeight - kMarginY, 1e-3);
    // Two newlines give an empty line; a final newline none.
    document.addParagraph("alpha\n\nbeta\n");
    EXPECT_NEAR(document.cursorHeight(false), kHeight - kMarginY - 3 * 15, 1e-3);
    // 60 lines of 15 points: 41 fit on the first page, the rest go on.
    document.addParagraph(numberedLines(60, "line"));
    EXPECT_EQ(document.pageCount(), 2);
    const std::string path = dir.path("text.pdf");
    ASSERT_TRUE(document.save(path)) << document.errorMessage();
    expectValid(path);
    EXPECT_EQ(pages(path), 2);

    const std::vector<Word> all = words(path);
    const Word alpha = named(all, "alpha").at(0), beta = named(all, "beta").at(0);
    EXPECT_NEAR(beta.yMax - alpha.yMax, 30, 0.1);
    EXPECT_NEAR(alpha.xMin, kMarginX, 0.1);
    const Word one = named(all, "1").at(0), two = named(all, "2").at(0);
    EXPECT_EQ(one.page, 1);
    EXPECT_EQ(two.page, 2);
    EXPECT_NEAR(one.xMin, kWidth - kMarginX, 0.1) << "right-hand page";
    EXPECT_NEAR(two.xMin, kMarginX, 0.1) << "left-hand page";
    EXPECT_NEAR(one.yMax, kHeight - kMarginY / 2, 2.0) << "baseline at half the bottom margin";
    // Every line above the bottom margin; the first one that did not fit
    // opens page 2 one line below its top margin.
    int lastOnFirst = 0;
    for (int i = 1; i <= 60; ++i) {
        const Word w = named(all, "line" + std::to_string(i)).at(0);
        EXPECT_LT(w.yMax, kHeight - kMarginY + 3) << w.text;
        if (w.page == 1)
            lastOnFirst = i;
    }
    EXPECT_EQ(lastOnFirst, 41);
    EXPECT_NEAR(named(all, "line42").at(0).yMax, named(all, "alpha").at(0).yMax, 0.1);
}

TEST(PdfDocument, WrapsGreedilyAtSpacesAndKeepsLongWordsWhole)
{
    VeskTest::TempFolder dir("pdf");
    PdfDocument document;
    std::string text;
    for (int i = 0; i < 120; ++i)
        text += (i % 3 ? "lorem" : "ipsumdolor") + std::to_string(i) + " ";
    const std::string giant(62, 'm'); // 516 points
    document.addParagraph(text);
    document.addParagraph(giant + " tail");
    const std::string path = dir.path("wrap.pdf");
    ASSERT_TRUE(document.save(path));
    const std::vector<Word> all = words(path);

    const double right = kWidth - kMarginX, space = 2.78;
    std::vector<std::vector<Word>> lines;
    for (const Word& w : all) {
        if (w.text == "1")
            continue;
        if (lines.empty() || std::abs(lines.back().back().yMax - w.yMax) > 1)
            lines.emplace_back();
        lines.back().push_back(w);
    }
    ASSERT_GE(lines.size(), 4u);
    for (std::size_t l = 0; l + 2 < lines.size(); ++l) {
        EXPECT_NEAR(lines[l].front().xMin, kMarginX, 0.1);
        EXPECT_LE(lines[l].back().xMax, right + 0.1) << "line " << l;
        // Greedy: the next line's first word would not have fitted.
        const Word& next = lines[l + 1].front();
        EXPECT_GT(lines[l].back().xMax + space + (next.xMax - next.xMin), right - 0.1) << "line " << l;
    }
    // The giant word stands whole on its own line, past the margin.
    const Word big = named(all, giant).at(0);
    EXPECT_GT(big.xMax, right);
    EXPECT_GT(named(all, "tail").at(0).yMax, big.yMax + 10);
}

TEST(PdfDocument, TitlesThatDoNotFitMoveWholeWithTheirEmptyLine)
{
    PdfDocument document;
    document.addParagraph(numberedLines(43, "l"));
    ASSERT_EQ(document.pageCount(), 1);
    // 757.7 - 43 x 15 = 112.7: a 42-point line and a title line do not fit.
    document.addTitle("Report");
    EXPECT_EQ(document.pageCount(), 2);
    EXPECT_NEAR(document.cursorHeight(false), kHeight - kMarginY - 2 * 42, 1e-3);
    document.addHeading("Cameras");
    EXPECT_NEAR(document.cursorHeight(false), kHeight - kMarginY - 2 * 42 - 2 * 30, 1e-3);
}

TEST(PdfDocument, TablesMeasureWrapAndRepeatTheirHeader)
{
    VeskTest::TempFolder dir("pdf");
    PdfTable table(2);
    table.setHeader({"Name", "Error"});
    // Helvetica 10: "aaa bbb" is 36.14 points, "aaa bbb ccc" 55.6.
    table.setColumnWidths({1000.0f, 40.0f});
    for (const std::vector<std::string>& wrong :
         std::vector<std::vector<std::string>>{{"one"}, {"a", "b", "c"}}) {
        table.addRow(wrong);
        table.setHeader(wrong);
    }
    EXPECT_TRUE(table.rows.empty());
    EXPECT_EQ(table.header, (std::vector<std::string>{"Name", "Error"}));
    table.addRow({"first", "aaa bbb ccc"});
    for (int i = 0; i < 60; ++i)
        table.addRow({"row" + std::to_string(i), "x"});

    PdfTable wide(3), empty(1);
    empty.setHeader({"Alone"});
    const std::string longText(60, 'm'); // 60 x 8.33 = 500 points
    wide.setHeader({longText, longText, longText});

    PdfDocument document;
    document.addTable(table);
    document.addTable(empty);
    const float before = document.cursorHeight(false);
    document.addTable(wide);
    EXPECT_LT(document.cursorHeight(false), before);
    const std::string path = dir.path("table.pdf");
    ASSERT_TRUE(document.save(path));
    expectValid(path);
    const std::vector<Word> all = words(path);

    const Word aaa = named(all, "aaa").at(0), ccc = named(all, "ccc").at(0);
    EXPECT_NEAR(ccc.xMin, aaa.xMin, 0.1);
    EXPECT_NEAR(ccc.yMax - aaa.yMax, 15, 0.1) << "the third word wraps";
    EXPECT_NEAR(named(all, "bbb").at(0).yMax, aaa.yMax, 0.1);
    // The header at the top of every page the table runs over.
    const std::vector<Word> headers = named(all, "Name");
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0].page, 1);
    EXPECT_EQ(headers[1].page, 2);
    const Word firstOnSecond = [&] {
        for (int i = 0; i < 60; ++i) {
            const Word w = named(all, "row" + std::to_string(i)).at(0);
            if (w.page == 2)
                return w;
        }
        return Word{};
    }();
    EXPECT_GT(firstOnSecond.yMin, headers[1].yMax);
    EXPECT_NEAR(named(all, "Alone").size(), 1u, 0);
    // Wider than the page: starts at the left edge.
    EXPECT_NEAR(named(all, longText).at(0).xMin, 0.0, 0.1);
}

TEST(PdfDocument, ImagesMoveTheCursorOnlyAtTheCursor)
{
    VeskTest::TempFolder dir("pdf");
    const std::string png = writeGreyPng(dir);
    ASSERT_FALSE(png.empty());

    PdfDocument document;
    const float top = document.cursorHeight(false);
    document.drawImage(png, 10, 10, 100, 100);
    EXPECT_FLOAT_EQ(document.cursorHeight(false), top);
    document.addImage(png, 2.0f);
    EXPECT_NEAR(document.cursorHeight(false), top - 40, 1e-3);
    // Taller than the room left: on a new page, ending 90 points up.
    const float scale = (kHeight - kMarginY - 90.0f) / 20.0f;
    document.addImage(png, scale);
    EXPECT_EQ(document.pageCount(), 2);
    EXPECT_NEAR(document.cursorHeight(false), 90.0f, 1e-2);
    // A rule that would fall into the bottom margin goes to the next page,
    // undrawn.
    document.addSeparator();
    EXPECT_EQ(document.pageCount(), 3);
    EXPECT_NEAR(document.cursorHeight(false), kHeight - kMarginY, 1e-3);
    document.addSeparator();
    EXPECT_EQ(document.pageCount(), 3);
    const std::string path = dir.path("images.pdf");
    ASSERT_TRUE(document.save(path)) << document.errorMessage();
    expectValid(path);
    EXPECT_EQ(pages(path), 3);
}

// An image under a heading starts below the heading's lowest glyph, as
// poppler measures it.
TEST(PdfDocument, AnImageUnderAHeadingLeavesItsDescendersClear)
{
    VeskTest::TempFolder dir("pdf-heading");
    const std::string png = writeGreyPng(dir);
    ASSERT_FALSE(png.empty());
    PdfDocument document;
    document.addSubheading("Reconstruction gyp");
    document.addImage(png, 5.0f);
    // The image's top, from the page's top.
    const double imageTop = kHeight - (document.cursorHeight(false) + 100.0f);
    const std::string path = dir.path("heading.pdf");
    ASSERT_TRUE(document.save(path)) << document.errorMessage();
    const std::vector<Word> found = named(words(path), "gyp");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_LE(found[0].yMax, imageTop) << "the heading runs into the image";

    // An image that fills the rest of the page under a heading stays on it
    // (the half line gives way).
    PdfDocument full;
    full.addSubheading("Title");
    full.addImage(png, (full.cursorHeight(false) - kMarginY) / 20.0f);
    EXPECT_EQ(full.pageCount(), 1);
}

TEST(PdfDocument, LibharuErrorsMakeSaveFailWithTheirNumbers)
{
    VeskTest::TempFolder dir("pdf");
    VeskTest::LogCapture log;
    PdfDocument missingImage;
    missingImage.addParagraph("before");
    missingImage.addImage(dir.path("missing.png"), 1.0f);
    EXPECT_TRUE(missingImage.failed());
    missingImage.addParagraph("after");
    EXPECT_FALSE(missingImage.save(dir.path("missing.pdf")));
    EXPECT_EQ(missingImage.errorMessage().rfind("ERROR: error_no= ", 0), 0u) << missingImage.errorMessage();
    EXPECT_NE(missingImage.errorMessage().find(", detail_no = "), std::string::npos);
    EXPECT_TRUE(log.contains(missingImage.errorMessage()));

    PdfDocument unwritable;
    unwritable.addParagraph("text");
    EXPECT_FALSE(unwritable.save(dir.path("no-such-folder/report.pdf")));
    EXPECT_TRUE(unwritable.failed());
}

/*
 * Lays out text, tables, images and rules on A4 pages and draws them through libharu. The shared
 * state is mCursorY, the height down to which the last page is filled. The add functions measure
 * their content, call newPage() when it does not fit, draw it and lower the cursor. Text goes
 * through wrapText(), which also leaves its font set on the page, and textWidth() measures with
 * whatever font the page has at that moment. Errors come in through onPdfError() and set mFailed,
 * after which usable() makes the drawing functions return early.
 */
#include "Output/PdfDocument.h"

#include <algorithm>
#include <string>

#include <hpdf.h>

#include "Output/PdfTable.h"
#include "VeskCore/Logger.h"

namespace {

// libharu calls this from inside its own functions, so mFailed can already be set when a libharu
// call returns; that is why addImage() and drawImage() test usable() again after loading. data is
// the this pointer that the constructor gave to HPDF_New.
void onPdfError(HPDF_STATUS error, HPDF_STATUS detail, void* data)
{
    static_cast<PdfDocument*>(data)->recordError(error, detail);
}

// The class keeps its handles as void*, so its header needs no libharu types; these casts restore
// the type at the point of use and check nothing.
HPDF_Doc doc(void* handle) { return static_cast<HPDF_Doc>(handle); }
HPDF_Page asPage(void* handle) { return static_cast<HPDF_Page>(handle); }
HPDF_Font asFont(void* handle) { return static_cast<HPDF_Font>(handle); }

} // namespace

PdfDocument::PdfDocument()
{
    // The document keeps this as its callback's data, so the object has to stay at one address for
    // as long as mDoc exists.
    mDoc = HPDF_New(&onPdfError, this);
    if (!mDoc) {
        mFailed = true;
        mError = "Cannot create pdf document.";
        VeskCore::logLine("Warning: ", mError);
        return;
    }
    // libharu applies the mode to a page when the page is added, so it is set before the first
    // newPage().
    HPDF_SetCompressionMode(doc(mDoc), HPDF_COMP_ALL);
    // Both fonts are among PDF's standard ones, so no font file is loaded. They must exist before
    // newPage(), which already writes the page number in the regular one.
    mRegularFont = HPDF_GetFont(doc(mDoc), "Helvetica", nullptr);
    mBoldFont = HPDF_GetFont(doc(mDoc), "Helvetica-Bold", nullptr);
    newPage();
}

PdfDocument::~PdfDocument()
{
    // Freeing the document frees its pages, fonts and images too; mPages holds plain handles that
    // nothing else has to release.
    if (mDoc)
        HPDF_Free(doc(mDoc));
    mPages.clear();
}

void PdfDocument::recordError(unsigned long error, unsigned long detail)
{
    // One failure tends to set off more in the calls after it, so the first error is kept as the
    // cause and the rest are dropped.
    if (mFailed)
        return;
    mFailed = true;
    mError = "ERROR: error_no= " + std::to_string(error) + ", detail_no = " + std::to_string(detail);
    VeskCore::logLine("Warning: PDF document: ", mError);
}

void PdfDocument::newPage()
{
    if (!usable())
        return;
    // If adding or sizing fails, mPages, the margins and the cursor stay as they were; callers
    // that go on to use the page itself test usable() first.
    HPDF_Page added = HPDF_AddPage(doc(mDoc));
    if (!added || HPDF_Page_SetSize(added, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT) != HPDF_OK)
        return;
    mPages.push_back(added);
    const float width = HPDF_Page_GetWidth(added), height = HPDF_Page_GetHeight(added);
    // A4 is about 595 by 842 points, which gives margins of about 47.6 and 84.2 and a cursor
    // starting near 757.7. The page must be in mPages before drawText() below, which draws on the
    // last entry.
    mMarginX = width * 0.08f;
    mMarginY = height * 0.1f;
    mCursorY = height - mMarginY;
    // Right-hand pages carry their number at the right margin, left-hand
    // pages at the left one.
    const std::size_t number = mPages.size();
    drawText(std::to_string(number), mRegularFont, mPageNumberSize, number % 2 ? width - mMarginX : mMarginX,
             mMarginY * 0.5f);
}

float PdfDocument::pageWidth(bool insideMargins) const
{
    if (!page())
        return 0.0f;
    return HPDF_Page_GetWidth(asPage(page())) - (insideMargins ? 2 * mMarginX : 0.0f);
}

float PdfDocument::pageHeight(bool insideMargins) const
{
    if (!page())
        return 0.0f;
    return HPDF_Page_GetHeight(asPage(page())) - (insideMargins ? 2 * mMarginY : 0.0f);
}

float PdfDocument::textWidth(const std::string& text) const
{
    // The width is that of the page's current font and size, so the caller sets them first,
    // directly or by calling wrapText(). A new page starts without the font of the one before it.
    return HPDF_Page_TextWidth(asPage(page()), text.c_str());
}

void PdfDocument::drawText(const std::string& text, Font font, float size, float x, float y)
{
    if (!usable())
        return;
    HPDF_Page current = asPage(page());
    HPDF_Page_BeginText(current);
    // TextOut is accepted only between BeginText and EndText. Setting the font here makes the
    // result independent of what was measured before.
    HPDF_Page_SetFontAndSize(current, asFont(font), size);
    HPDF_Page_TextOut(current, x, y, text.c_str());
    HPDF_Page_EndText(current);
}

void PdfDocument::strokeRectangle(float x, float y, float width, float height)
{
    if (!usable())
        return;
    HPDF_Page current = asPage(page());
    // Colour and line width come before the path, because libharu refuses state changes while a
    // path is open. Width 0 is PDF's thinnest line the device can draw.
    HPDF_Page_SetRGBStroke(current, 0, 0, 0);
    HPDF_Page_SetLineWidth(current, 0);
    HPDF_Page_Rectangle(current, x, y, width, height);
    HPDF_Page_Stroke(current);
}

// Splits at newlines first, then breaks paragraphs that are too wide. Blank lines inside the text
// survive as empty strings, a final newline adds none, and empty text gives no lines. The font set
// here stays on the page, and addTable() relies on that when it measures the returned lines.
std::vector<std::string> PdfDocument::wrapText(const std::string& text, float maxWidth, Font font, float size)
{
    std::vector<std::string> paragraphs;
    std::size_t from = 0;
    for (std::size_t newline; (newline = text.find('\n', from)) != std::string::npos; from = newline + 1)
        paragraphs.push_back(text.substr(from, newline - from));
    if (from < text.size())
        paragraphs.push_back(text.substr(from));

    std::vector<std::string> lines;
    if (!usable())
        return paragraphs;
    HPDF_Page_SetFontAndSize(asPage(page()), asFont(font), size);
    for (const std::string& p : paragraphs) {
        if (textWidth(p) <= maxWidth) {
            lines.push_back(p);
            continue;
        }
        // Greedy breaks at spaces; a word wider than the line stays whole.
        std::size_t start = 0, lastSpace = 0;
        // start is the first character of the current line and lastSpace the last space up to
        // which it still fits. With room for five equal characters, "aaa bbb ccc" fits up to space
        // 3, is too wide up to space 7, and so breaks at 3; start and lastSpace become 4, and the
        // rest ends as "bbb" and "ccc".
        while (start < p.size()) {
            const std::size_t space = p.find(' ', lastSpace + 1);
            if (space != std::string::npos) {
                if (textWidth(p.substr(start, space - start)) > maxWidth) {
                    // Without an earlier space in the line, its first word alone is too wide, and
                    // the break falls after that word.
                    const std::size_t end = start < lastSpace ? lastSpace : space;
                    lines.push_back(p.substr(start, end - start));
                    start = end + 1;
                    lastSpace = start;
                } else {
                    lastSpace = space;
                }
                continue;
            }
            const std::string rest = p.substr(start);
            // No space is left, so the rest is the last word and whatever stands before it on the
            // line. If both do not fit together, they part at lastSpace; start >= lastSpace means
            // a single word, which cannot be parted.
            if (textWidth(rest) <= maxWidth || start >= lastSpace) {
                lines.push_back(rest);
            } else {
                lines.push_back(p.substr(start, lastSpace - start));
                lines.push_back(p.substr(lastSpace + 1));
            }
            break;
        }
    }
    return lines;
}

void PdfDocument::addCentredText(const std::string& text, float size)
{
    if (!usable())
        return;
    const float step = line(size);
    // One empty line separates the text from what stands above. The test below then takes all
    // lines together, so a two-line heading of size 20 (step 30) moves to the next page as a whole
    // when fewer than 60 points remain.
    mCursorY -= step;
    const std::vector<std::string> lines = wrapText(text, pageWidth(true), mBoldFont, size);
    if (mMarginY > mCursorY - static_cast<float>(lines.size()) * step) {
        newPage();
        mCursorY -= step;
    }
    for (const std::string& text : lines) {
        mCursorY -= step;
        // textWidth() is called before drawText() sets the font, and newPage() has left the page
        // with the page number's font, so the bold font is set here for the centring.
        HPDF_Page_SetFontAndSize(asPage(page()), asFont(mBoldFont), size);
        drawText(text, mBoldFont, size, (pageWidth(false) - textWidth(text)) / 2, mCursorY);
    }
}

void PdfDocument::addTitle(const std::string& text) { addCentredText(text, mTitleSize); }
void PdfDocument::addHeading(const std::string& text) { addCentredText(text, mHeadingSize); }
void PdfDocument::addSubheading(const std::string& text) { addCentredText(text, mSubheadingSize); }

void PdfDocument::addParagraph(const std::string& text)
{
    const float step = line(mTextSize);
    // The range is evaluated before the loop's own text comes into scope, so wrapText() receives
    // the parameter. The page test runs per line, which lets a paragraph continue on the next
    // page.
    for (const std::string& text : wrapText(text, pageWidth(true), mRegularFont, mTextSize)) {
        mCursorY -= step;
        if (mCursorY < mMarginY) {
            newPage();
            mCursorY -= step;
        }
        drawText(text, mRegularFont, mTextSize, mMarginX, mCursorY);
    }
}

void PdfDocument::addSeparator()
{
    if (!usable())
        return;
    mCursorY -= line(mTextSize);
    // Below the bottom margin the rule goes to the next page, undrawn.
    if (mCursorY < mMarginY) {
        newPage();
        return;
    }
    HPDF_Page current = asPage(page());
    const float length = 0.75f * pageWidth(true), width = pageWidth(false);
    // Width and colour are set before MoveTo opens the path. The stroke colour lasts beyond this
    // rule, hence the return to black at the end.
    HPDF_Page_SetLineWidth(current, 1);
    HPDF_Page_SetRGBStroke(current, 1, 0, 0);
    HPDF_Page_MoveTo(current, (width - length) / 2, mCursorY);
    HPDF_Page_LineTo(current, (width + length) / 2, mCursorY);
    HPDF_Page_Stroke(current);
    HPDF_Page_SetRGBStroke(current, 0, 0, 0);
}

void PdfDocument::addImage(const std::string& path, float scale)
{
    if (!usable())
        return;
    HPDF_Image image = HPDF_LoadPngImageFromFile(doc(mDoc), path.c_str());
    if (!image || !usable())
        return;
    const float width = static_cast<float>(HPDF_Image_GetWidth(image)) * scale;
    const float height = static_cast<float>(HPDF_Image_GetHeight(image)) * scale;
    // Below text the image leaves the text's descenders half a line, or
    // what the page has left of it: an image that fits the page goes on it.
    const float top = pageHeight(false) - mMarginY;
    const float gap = mCursorY < top ? 0.5f * line(mTextSize) : 0.0f;
    // With the bottom margin at 84.2, the cursor at 300 and an image 212 high, 3.8 points are
    // spare: the cursor drops by that instead of the 7.5 of the full gap, and the image ends on
    // the margin. On a new page the image starts at the top margin without a gap.
    if (mMarginY > mCursorY - height)
        newPage();
    else
        mCursorY -= std::min(gap, mCursorY - height - mMarginY);
    if (!usable())
        return;
    HPDF_Page_DrawImage(asPage(page()), image, (pageWidth(false) - width) / 2, mCursorY - height, width, height);
    mCursorY -= height;
}

void PdfDocument::drawImage(const std::string& path, float x, float y, float maxWidth, float maxHeight)
{
    if (!usable())
        return;
    HPDF_Image image = HPDF_LoadPngImageFromFile(doc(mDoc), path.c_str());
    if (!image || !usable())
        return;
    const float w = static_cast<float>(HPDF_Image_GetWidth(image));
    const float h = static_cast<float>(HPDF_Image_GetHeight(image));
    // The smaller ratio keeps the proportions and stays inside the box: 400 by 200 pixels in a box
    // of 100 by 100 give 0.25, so 100 by 50 points. The unused space is above or to the right.
    const float s = std::min(maxHeight / h, maxWidth / w);
    HPDF_Page_DrawImage(asPage(page()), image, x, y, w * s, h * s);
}

// Draws the header with its top at mCursorY and moves the cursor below it. widths and height must
// be those addTable() measured, since the texts are wrapped again here with the same limits and
// font.
void PdfDocument::drawHeaderRow(const PdfTable& table, const std::vector<float>& widths, float height, float x0)
{
    const float step = line(mTextSize);
    float x = x0;
    for (int i = 0; i < table.columnCount; ++i) {
        const std::vector<std::string> lines = wrapText(table.header[i], table.maxColumnWidths[i], mBoldFont, mTextSize);
        for (std::size_t k = 0; k < lines.size(); ++k)
            drawText(lines[k], mBoldFont, mTextSize, x, mCursorY - static_cast<float>(k + 1) * step - mCellInsetY);
        // The box hangs 0.3 * 15 + 2.5 = 7 points below the row's last baseline to leave room for
        // descenders. The cursor drops by exactly the box's height and x advances by its width, so
        // neighbouring boxes share their borders.
        strokeRectangle(x - mCellInsetX / 2, mCursorY - (height + mCellInsetY) - (0.3f * step + mCellInsetY / 2),
                        widths[i] + mCellInsetX, height + mCellInsetY);
        x += widths[i] + mCellInsetX;
    }
    mCursorY -= height + mCellInsetY;
}

void PdfDocument::addTable(const PdfTable& table)
{
    if (!usable() || table.columnCount <= 0)
        return;
    const std::size_t n = static_cast<std::size_t>(table.columnCount);
    const float step = line(mTextSize);
    HPDF_Page_SetLineWidth(asPage(page()), 0);

    // A column is as wide as its widest wrapped line; a row as high as its
    // cell of most lines.
    std::vector<float> widths(n, 0.0f), heights(table.rows.size() + 1, 0.0f);
    // textWidth() depends on wrapText() having just set this cell's font. A cell of three lines
    // asks for 45 points, an empty one for none; the inset is added where the row is drawn.
    const auto measure = [&](const std::string& text, std::size_t column, Font font, float& height) {
        const std::vector<std::string> lines = wrapText(text, table.maxColumnWidths[column], font, mTextSize);
        for (const std::string& text : lines)
            widths[column] = std::max(widths[column], textWidth(text));
        height = std::max(height, static_cast<float>(lines.size()) * step);
    };
    for (std::size_t i = 0; i < n; ++i)
        measure(table.header[i], i, mBoldFont, heights[0]);
    // Indexing n cells per row relies on addRow() having refused rows of another length.
    for (std::size_t r = 0; r < table.rows.size(); ++r)
        for (std::size_t i = 0; i < n; ++i)
            measure(table.rows[r][i], i, mRegularFont, heights[r + 1]);

    // The header stays with the first row.
    const float first = table.rows.empty() ? 0.0f : heights[1];
    if (mMarginY > mCursorY - (heights[0] + first + 2 * mCellInsetY)) {
        newPage();
        mCursorY -= step;
    }
    float total = 0.0f;
    for (float w : widths)
        total += w;
    // x0 is where the first column's text starts. Two columns 90 wide take 180 + 20 = 200 points,
    // so on a page 595 wide x0 is 197.5; a table wider than the page starts at 0.
    const float x0 = std::max(0.0f, (pageWidth(false) - (total + static_cast<float>(n) * mCellInsetX)) / 2);

    drawHeaderRow(table, widths, heights[0], x0);
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const float height = heights[r + 1] + mCellInsetY;
        // Rows are not split: one that does not fit moves whole to a new page, under a repeated
        // header.
        if (mMarginY > mCursorY - height) {
            newPage();
            mCursorY -= step;
            drawHeaderRow(table, widths, heights[0], x0);
        }
        float x = x0;
        for (std::size_t i = 0; i < n; ++i) {
            const std::vector<std::string> lines =
                wrapText(table.rows[r][i], table.maxColumnWidths[i], mRegularFont, mTextSize);
            for (std::size_t k = 0; k < lines.size(); ++k)
                drawText(lines[k], mRegularFont, mTextSize, x, mCursorY - static_cast<float>(k + 1) * step - mCellInsetY);
            strokeRectangle(x - mCellInsetX / 2, mCursorY - height - (0.3f * step + mCellInsetY / 2),
                            widths[i] + mCellInsetX, height);
            x += widths[i] + mCellInsetX;
        }
        mCursorY -= height;
    }
    // The last boxes reach 7 points below the cursor, so a step of 15 clears them before the next
    // content.
    mCursorY -= step;
}

bool PdfDocument::save(const std::string& path)
{
    if (!usable())
        return false;
    // The callback can record an error while the file is being written, so mFailed is looked at
    // after the call as well.
    return HPDF_SaveToFile(doc(mDoc), path.c_str()) == HPDF_OK && !mFailed;
}

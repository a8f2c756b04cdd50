#pragma once
// A running document of A4 pages written top to bottom: margins and
// alternating page numbers, centred bold titles and headings, wrapped
// paragraphs, bordered tables whose header repeats on every page, PNG
// images and red rules. Every operation places its content below the
// writing cursor and starts a new page when it does not fit above the bottom
// margin. Lengths are PDF points from the page's lower-left corner.
//
// libharu's errors are recorded, never thrown through its frames: after the
// first one the document draws nothing more, save() returns false and
// errorMessage() says what failed.
#include <string>
#include <vector>

class PdfTable;

class PdfDocument {
public:
    PdfDocument();
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    void newPage();
    void addTitle(const std::string& text);
    void addHeading(const std::string& text);
    void addSubheading(const std::string& text);
    void addParagraph(const std::string& text);
    void addTable(const PdfTable& table);
    // A PNG at `scale` points per pixel, centred, at the cursor.
    void addImage(const std::string& path, float scale);
    // A PNG fitted into the box with lower-left corner (x, y); the cursor
    // stays.
    void drawImage(const std::string& path, float x, float y, float maxWidth, float maxHeight);
    void addSeparator();

    float pageWidth(bool insideMargins) const;
    float pageHeight(bool insideMargins) const;
    float verticalMargin() const { return mMarginY; }
    float cursorHeight(bool aboveMargin) const { return aboveMargin ? mCursorY - mMarginY : mCursorY; }
    int pageCount() const { return static_cast<int>(mPages.size()); }

    // Writes the whole document; false when libharu failed here or before.
    bool save(const std::string& path);
    bool failed() const { return mFailed; }
    // "ERROR: error_no= N, detail_no = M" of the first failure ("Cannot
    // create pdf document." when libharu could not start); empty before.
    const std::string& errorMessage() const { return mError; }

    // Records libharu's first error (its error callback).
    void recordError(unsigned long error, unsigned long detail);

private:
    // libharu's handles.
    using Font = void*;
    using Page = void*;

    bool usable() const { return mDoc && !mFailed; }
    Page page() const { return mPages.empty() ? nullptr : mPages.back(); }
    float line(float size) const { return size * mLineSpacing; }
    void addCentredText(const std::string& text, float size);
    void drawText(const std::string& text, Font font, float size, float x, float y);
    void strokeRectangle(float x, float y, float width, float height);
    void drawHeaderRow(const PdfTable& table, const std::vector<float>& widths, float height, float x0);
    std::vector<std::string> wrapText(const std::string& text, float maxWidth, Font font, float size);
    float textWidth(const std::string& text) const;

    void* mDoc = nullptr;
    std::vector<Page> mPages;
    Font mRegularFont = nullptr;
    Font mBoldFont = nullptr;
    float mPageNumberSize = 6, mTextSize = 10, mTitleSize = 28, mHeadingSize = 20, mSubheadingSize = 14;
    float mLineSpacing = 1.5f;
    float mCellInsetX = 10, mCellInsetY = 5;
    float mMarginX = 0, mMarginY = 0;
    float mCursorY = 0;
    bool mFailed = false;
    std::string mError;
};

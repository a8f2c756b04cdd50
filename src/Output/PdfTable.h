#pragma once
// One table of a PdfDocument: a header row, body rows and the width at which
// each column's texts wrap (infinite: only at newlines). Rows and lists of
// another column count are ignored.
#include <limits>
#include <string>
#include <vector>

class PdfTable {
public:
    explicit PdfTable(int columnCount)
        : header(static_cast<std::size_t>(columnCount > 0 ? columnCount : 0)),
          maxColumnWidths(header.size(), std::numeric_limits<float>::infinity()), columnCount(columnCount)
    {
    }

    void setHeader(const std::vector<std::string>& texts)
    {
        if (fits(texts.size()))
            header = texts;
    }
    void setColumnWidths(const std::vector<float>& widths)
    {
        if (fits(widths.size()))
            maxColumnWidths = widths;
    }
    void addRow(const std::vector<std::string>& texts)
    {
        if (fits(texts.size()))
            rows.push_back(texts);
    }

    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    std::vector<float> maxColumnWidths;
    int columnCount;

private:
    bool fits(std::size_t n) const { return columnCount >= 0 && n == static_cast<std::size_t>(columnCount); }
};

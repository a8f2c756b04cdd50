// PTX scans: a header per scan (grid size, scanner position and axes, the
// 4 x 4 transformation) and one line per grid cell. Cells without a return
// (0, 0, 0) are dropped with their intensity and colour; colours are clamped
// to 0..255; a field that is not a number fails the read with a log line.
#include "VeskIO/MeshReader.h"
#include "VeskIO/internal/TextIO.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"

#include <filesystem>

namespace VeskIO {

namespace {

using internal::LineReader;

// White-space separated words across lines, as a stream's >> reads them.
class PtxWords {
public:
    explicit PtxWords(LineReader& in) : mIn(in) {}

    // The word is a view into the current line, not a copy, so a caller that needs it longer
    // copies it, as readPtxHeader does for bad. Blank lines are passed over by the loop; false
    // means the reader gave no further line.
    bool next(std::string_view& word)
    {
        for (;;) {
            while (mAt < mLine.size() && isSpaceChar(mLine[mAt]))
                ++mAt;
            if (mAt < mLine.size()) {
                std::size_t end = mAt;
                while (end < mLine.size() && !isSpaceChar(mLine[end]))
                    ++end;
                word = mLine.substr(mAt, end - mAt);
                mAt = end;
                return true;
            }
            if (!mIn.next(mLine))
                return false;
            mAt = 0;
        }
    }
    // Drops the rest of the current line.
    void endLine()
    {
        // Cell lines are read from the LineReader directly, past this object. Forgetting the line
        // here makes next() fetch a fresh one; otherwise extra text after a header's last number
        // would be taken as the start of the next header.
        mLine = {};
        mAt = 0;
    }

private:
    static bool isSpaceChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
    LineReader& mIn;
    std::string_view mLine;
    std::size_t mAt = 0;
};

// End covers input that runs out anywhere in the header, amid the matrix too. Ok alone does not
// promise a grid: both callers also test cells < 1.
enum class Header { Ok, End, Malformed };

// Columns and rows, then (with matrix) 12 discarded numbers and 16 numbers
// of the transformation, group k into column k; the rest of the line goes.
Header readPtxHeader(PtxWords& words, long long& cells, Eigen::Matrix4d* matrix, std::string& bad)
{
    std::string_view word;
    long long size[2];
    for (long long& s : size) {
        if (!words.next(word))
            return Header::End;
        if (!internal::parseLong(word, s)) {
            bad = std::string(word);
            return Header::Malformed;
        }
    }
    // Sizes are checked before they are multiplied.
    if (size[0] > (1LL << 31) || size[1] > (1LL << 31))
        cells = -1;
    else
        cells = size[0] < 1 || size[1] < 1 ? 0 : size[0] * size[1];
    // Two sizes of at most 2^31 multiply to at most 2^62, which a long long holds. An oversized
    // grid (-1) or an empty one (0) leaves the matrix unread, and so does scanCountPtx, which
    // passes none.
    if (cells < 1 || !matrix)
        return Header::Ok;
    for (int i = 0; i < 28; ++i) {
        double v = 0;
        if (!words.next(word))
            return Header::End;
        if (!internal::parseDouble(word, v)) {
            bad = std::string(word);
            return Header::Malformed;
        }
        // For example i = 24 goes to row 0, column 3 and i = 27 to row 3, column 3: the last group
        // of four becomes the translation column, so the matrix multiplies column vectors.
        if (i >= 12)
            (*matrix)((i - 12) % 4, (i - 12) / 4) = v;
    }
    words.endLine();
    return Header::Ok;
}

// The field before the next single blank (the rest of the line when none).
std::string_view takeField(std::string_view& line, bool& any)
{
    any = !line.empty();
    // Every blank ends a field, so two blanks in a row give an empty field between them, which
    // readPtx treats as a missing value. PtxWords, in contrast, merges runs of white space.
    const std::size_t blank = line.find(' ');
    std::string_view field = line.substr(0, blank);
    line = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    return field;
}

} // namespace

bool MeshReader::readPtx(const std::string& path, int scanIndex)
{
    LineReader in(path);
    if (!in.isOpen())
        return fail("the file cannot be opened");
    std::error_code ec;
    // The error code keeps a failed size query from throwing. The size bounds the grid before
    // anything is allocated: "0 0 0" and its line end take 6 bytes, so a file of 600 bytes admits
    // at most 101 cells.
    const auto fileSize = static_cast<long long>(std::filesystem::file_size(path, ec));
    PtxWords words(in);
    auto malformed = [&](const std::string& what) {
        VeskCore::logLine("MeshReaderPtx - '", what, "' is not a number in ", path, ".");
        return fail("'" + what + "' is not a number");
    };
    // A scan's place in the file is known only by reading past the scans before it, so their
    // headers are parsed and checked as well.
    for (int s = 0; s <= scanIndex; ++s) {
        long long cells = 0;
        Eigen::Matrix4d M = Eigen::Matrix4d::Identity();
        std::string bad;
        const Header header = readPtxHeader(words, cells, &M, bad);
        if (header == Header::Malformed)
            return malformed(bad);
        // Running out of scans is not a failure: the loop ends with the matrices untouched and the
        // result is true.
        if (header == Header::End || cells < 1)
            break;
        // Every cell takes a line of at least "0 0 0".
        if (cells > fileSize / 6 + 1) {
            VeskCore::logLine("MeshReaderPtx - a grid of ", cells, " cells is beyond the size of ", path, ".");
            return fail("a grid of " + std::to_string(cells) + " cells is beyond the file's size");
        }
        std::string_view line;
        if (s != scanIndex) {
            for (long long k = 0; k < cells; ++k)
                if (!in.next(line))
                    break;
            continue;
        }
        // Room for the full grid; points are packed to the front as they are kept and the unused
        // columns are cut off after the loop.
        vertices.resize(3, cells);
        colors.setZero(3, cells);
        intensities.setZero(cells);
        bool withIntensity = true, withColor = true;
        Eigen::Index kept = 0;
        for (long long k = 0; k < cells; ++k) {
            // Past the end of the file the line is empty, so the first position field is blank and
            // the read fails below.
            if (!in.next(line))
                line = {};
            double p[3];
            bool any = false;
            for (double& c : p) {
                const std::string_view field = takeField(line, any);
                if (internal::isBlank(field)) {
                    VESK_FAIL("MeshReaderPtx - Unable to read position.");
                    return fail("the scan ends before its " + std::to_string(cells) + " points");
                }
                if (!internal::parseDouble(field, c))
                    return malformed(std::string(field));
            }
            // Tested on the scanner's own coordinates: after the transformation a missing return
            // would sit at the scanner's position and look like a point.
            const bool noReturn = p[0] == 0 && p[1] == 0 && p[2] == 0;
            if (!noReturn)
                vertices.col(kept) = (M * Eigen::Vector4d(p[0], p[1], p[2], 1)).head<3>();
            // One cell without an intensity switches the column off for the whole scan, and colour
            // with it, because colour is only looked for after an intensity.
            if (withIntensity) {
                const std::string_view field = takeField(line, any);
                float value = 0;
                if (internal::isBlank(field)) {
                    VESK_FAIL("MeshReaderPtx - Unable to read intensity.");
                    withIntensity = false;
                } else if (!internal::parseFloat(field, value)) {
                    return malformed(std::string(field));
                } else {
                    intensities[kept] = value;
                }
            }
            for (int c = 0; c < 3 && withIntensity && withColor; ++c) {
                const std::string_view field = takeField(line, any);
                long long value = 0;
                if (internal::isBlank(field)) {
                    withColor = false;
                } else if (!internal::parseLong(field, value)) {
                    return malformed(std::string(field));
                } else {
                    colors(c, kept) = static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
                }
            }
            // A dropped cell has already stored its intensity and colour at index kept. Not
            // advancing lets the next cell overwrite them, or the final resize cut them off.
            if (!noReturn)
                ++kept;
        }
        vertices.conservativeResize(3, kept);
        if (withIntensity && withColor)
            colors.conservativeResize(3, kept);
        else
            colors.resize(0, 0);
        if (withIntensity)
            intensities.conservativeResize(kept);
        else
            intensities.resize(0);
        break;
    }
    return true;
}

int MeshReader::scanCountPtx(const std::string& path)
{
    LineReader in(path);
    if (!in.isOpen())
        return 1;
    PtxWords words(in);
    int count = 0;
    std::string_view line;
    for (;;) {
        long long cells = 0;
        std::string bad;
        if (readPtxHeader(words, cells, nullptr, bad) != Header::Ok || cells < 1)
            break;
        words.endLine();
        bool complete = true;
        // After the two size lines come 8 more header lines (4 of position and axes, 4 of matrix),
        // then one per cell: a 2 x 3 grid skips 14 lines.
        for (long long k = 0; k < 8 + cells && complete; ++k)
            complete = in.next(line);
        // Counted before the completeness test, so a last scan that is cut short still counts.
        ++count;
        if (!complete)
            break;
    }
    return count;
}

} // namespace VeskIO

/*
 * Reads a triangle mesh from a PLY, OBJ or OFF file into local matrices and builds the Mesh from
 * them as the last step. PLY and OBJ go to their own readers; OFF is parsed here, where readText
 * loads the whole file, Lines hands out its lines and Numbers takes each line apart from the left.
 * Both work on views into that one text, so it must outlive them and stay unchanged. Failures pass
 * through fail, which stores the reason for the caller.
 */
#include "VeskCore/Utils/MeshFileReader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "VeskCore/Utils/ObjFileReader.h"
#include "VeskCore/Utils/PlyFileReader.h"

namespace VeskCore {

namespace {

// The constant false lets a caller store the reason and leave in one statement; with a null error
// the reason is dropped.
bool fail(std::string* error, const std::string& reason)
{
    if (error)
        *error = reason;
    return false;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n'; }

// The lines of a text held in memory, with comments ('#' to the end of the
// line) removed and blank lines skipped.
class Lines {
public:
    explicit Lines(const std::string& text) : mText(text) {}

    bool next(std::string_view& line)
    {
        while (mAt < mText.size()) {
            const std::size_t end = std::min(mText.find('\n', mAt), mText.size());
            std::string_view l(mText.data() + mAt, end - mAt);
            // After a last line without a newline this is one past the text's size, which is why
            // remaining() compares before it subtracts.
            mAt = end + 1;
            // The comment is cut before the blanks are trimmed, so "1 2 # x" becomes "1 2" and a
            // line holding only a comment counts as blank.
            const std::size_t hash = l.find('#');
            if (hash != std::string_view::npos)
                l = l.substr(0, hash);
            while (!l.empty() && isBlank(l.front()))
                l.remove_prefix(1);
            while (!l.empty() && isBlank(l.back()))
                l.remove_suffix(1);
            if (!l.empty()) {
                line = l;
                return true;
            }
        }
        return false;
    }
    // Bytes not read yet.
    std::uint64_t remaining() const { return mAt < mText.size() ? mText.size() - mAt : 0; }

private:
    const std::string& mText;
    std::size_t mAt = 0;
};

// Blank-separated numbers of one line.
class Numbers {
public:
    explicit Numbers(std::string_view line) : mLine(line) {}

    // Takes one token off the line and demands that all of it is a number: "12x" fails, and so
    // does "1.5" read into an integer. The token is gone from the line even when it fails.
    template <class T>
    bool next(T& value)
    {
        while (!mLine.empty() && isBlank(mLine.front()))
            mLine.remove_prefix(1);
        std::size_t n = 0;
        while (n < mLine.size() && !isBlank(mLine[n]))
            ++n;
        if (n == 0)
            return false;
        std::string_view token = mLine.substr(0, n);
        mLine.remove_prefix(n);
        // std::from_chars accepts no leading plus sign. A lone "+" is left in place and fails
        // there.
        if (token.size() > 1 && token.front() == '+')
            token.remove_prefix(1);
        const auto r = std::from_chars(token.data(), token.data() + token.size(), value);
        return r.ec == std::errc() && r.ptr == token.data() + token.size();
    }
    bool atEnd()
    {
        while (!mLine.empty() && isBlank(mLine.front()))
            mLine.remove_prefix(1);
        return mLine.empty();
    }

private:
    std::string_view mLine;
};

bool readText(const std::string& path, std::string& text, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail(error, "Cannot open " + path + ".");
    // Growing the string can throw, for example std::bad_alloc on a huge file; this turns it into
    // an ordinary failure.
    try {
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception& e) {
        return fail(error, "Cannot read " + path + ": " + e.what());
    }
    if (in.bad())
        return fail(error, "Cannot read " + path + ".");
    return true;
}

std::string lowerExtension(const std::string& path)
{
    std::string e = std::filesystem::path(path).extension().string();
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return e;
}

} // namespace

// Goes through the text once: keyword, counts, v vertex lines, then f face lines. The results are
// built in locals and handed over after the last face, so a refused file leaves vertices and
// triangles as they were.
bool readOffFile(const std::string& path, Eigen::MatrixXf& vertices, Mesh::IndexMatrix& triangles, std::string* error)
{
    std::string text;
    if (!readText(path, text, error))
        return false;
    Lines lines(text);
    std::string_view line;
    if (!lines.next(line))
        return fail(error, "Not an OFF file: " + path + " is empty.");
    // The keyword: [ST][C][N]OFF, alone on its line or followed by the
    // counts. Dimension variants (4OFF, nOFF) and binary files are refused.
    std::string_view word = line.substr(0, std::min(line.find_first_of(" \t\r\v\f"), line.size()));
    std::string_view rest = line.substr(word.size());
    // The prefixes are stripped in one fixed order, so STCNOFF passes while NCOFF does not: the C
    // left after the N step spoils the comparison.
    std::string_view keyword = word;
    if (keyword.substr(0, 2) == "ST")
        keyword.remove_prefix(2);
    if (keyword.substr(0, 1) == "C")
        keyword.remove_prefix(1);
    if (keyword.substr(0, 1) == "N")
        keyword.remove_prefix(1);
    if (keyword != "OFF")
        return fail(error, "Not an OFF file: the first word is not OFF.");
    Numbers restNumbers(rest);
    // "OFF 8 6 12" on one line and "OFF" with "8 6 12" on the next both end with the counts in
    // line.
    if (restNumbers.atEnd()) {
        if (!lines.next(line))
            return fail(error, "The OFF file ends before its counts.");
    } else {
        line = rest;
    }
    Numbers counts(line);
    long long v = 0, f = 0, e = 0;
    if (!counts.next(v) || !counts.next(f))
        return fail(error, "The OFF counts are not numbers (binary OFF files are not read).");
    // The third count may be missing. When present it must be a number, but nothing below uses it.
    if (!counts.atEnd() && (!counts.next(e) || !counts.atEnd()))
        return fail(error, "The OFF count line has more than three counts.");
    // Every vertex line takes at least 6 bytes ("0 0 0\n"), every face at
    // least 8 ("3 0 0 0\n"): counts the rest of the file cannot hold are
    // refused before anything is allocated.
    const std::uint64_t left = lines.remaining();
    // The order matters: once v is known to be at most left / 6, the subtraction cannot wrap. With
    // 100 bytes left and v = 10, 40 bytes remain, so at most 5 faces are accepted. The last test
    // keeps vertex numbers within 32 bits.
    if (v < 0 || f < 0 || static_cast<std::uint64_t>(v) > left / 6 ||
        static_cast<std::uint64_t>(f) > (left - 6 * static_cast<std::uint64_t>(v)) / 8 || v >= 0xFFFFFFFFll)
        return fail(error, "The OFF counts (" + std::to_string(v) + " vertices, " + std::to_string(f) +
                               " faces) do not fit the file.");
    Eigen::MatrixXf positions(3, v);
    for (long long i = 0; i < v; ++i) {
        if (!lines.next(line))
            return fail(error, "The OFF file ends after " + std::to_string(i) + " of " + std::to_string(v) +
                                   " vertices.");
        Numbers n(line);
        for (int c = 0; c < 3; ++c) {
            float x = 0;
            // std::from_chars also reads "nan" and "inf", hence the second test. Further values on
            // the line, such as a normal or a colour, are not read.
            if (!n.next(x) || !std::isfinite(x))
                return fail(error, "OFF vertex " + std::to_string(i) + ": unreadable position.");
            positions(c, i) = x;
        }
    }
    std::vector<std::uint32_t> corners;
    // Exact when all faces are triangles; larger polygons make the list grow, since k corners give
    // k - 2 triangles.
    corners.reserve(static_cast<std::size_t>(f) * 3);
    for (long long j = 0; j < f; ++j) {
        if (!lines.next(line))
            return fail(error, "The OFF file ends after " + std::to_string(j) + " of " + std::to_string(f) +
                                   " faces.");
        Numbers n(line);
        long long k = 0;
        // A face line holds k indices of at least two bytes each.
        if (!n.next(k) || k < 3 || static_cast<std::uint64_t>(k) > line.size() / 2)
            return fail(error, "OFF face " + std::to_string(j) + ": unreadable corner count.");
        std::uint32_t first = 0, previous = 0;
        // Each corner from the third on forms a triangle with the first corner and the one before
        // it: "4 0 1 2 3" gives (0, 1, 2) and (0, 2, 3). Anything after the k indices, such as a
        // face colour, is ignored.
        for (long long c = 0; c < k; ++c) {
            long long index = 0;
            if (!n.next(index) || index < 0 || index >= v)
                return fail(error, "OFF face " + std::to_string(j) + ": corner missing or out of range.");
            const std::uint32_t u = static_cast<std::uint32_t>(index);
            if (c == 0)
                first = u;
            else if (c >= 2)
                corners.insert(corners.end(), {first, previous, u});
            previous = u;
        }
    }
    vertices = std::move(positions);
    // The flat list is copied in one piece, three corners to a column, which relies on IndexMatrix
    // being stored by columns.
    triangles.resize(3, static_cast<Eigen::Index>(corners.size() / 3));
    if (!corners.empty())
        std::copy(corners.begin(), corners.end(), triangles.data());
    return true;
}

bool readMeshFile(const std::string& path, Mesh& mesh, std::string* error)
{
    const std::string extension = lowerExtension(path);
    Eigen::MatrixXf vertices;
    Mesh::IndexMatrix triangles;
    if (extension == ".off") {
        if (!readOffFile(path, vertices, triangles, error))
            return false;
    } else if (extension == ".ply") {
        PlyFileReader reader;
        if (!reader.read(path))
            return fail(error, reader.getError());
        // The shape is checked only when there are faces, so a PLY file of vertices alone passes
        // with no triangles.
        if (reader.getFaceCount() > 0 && reader.getFaces().rows() != 3)
            return fail(error, "The PLY file " + path + " holds faces that are not triangles.");
        vertices = reader.getVertices().cast<float>();
        triangles.resize(3, reader.getFaceCount());
        for (Eigen::Index j = 0; j < reader.getFaces().cols(); ++j)
            for (Eigen::Index c = 0; c < 3; ++c)
                triangles(c, j) = static_cast<std::uint32_t>(reader.getFaces()(c, j));
    } else if (extension == ".obj") {
        const ObjFileReader reader(path);
        const Eigen::MatrixXi indexes = reader.getIndexes();
        // ObjFileReader catches its own exceptions and clears its matrices, so a failed read shows
        // up here as zero vertices. A file without faces passes, because 0 % 3 is 0.
        if (reader.getVertices().cols() == 0 || indexes.size() % 3 != 0)
            return fail(error, "The OBJ file " + path + " holds no triangle mesh.");
        vertices = reader.getVertices().cast<float>();
        triangles.resize(3, indexes.size() / 3);
        // The OBJ indices are one flat column: entry 7 is corner 7 % 3 = 1 of triangle 7 / 3 = 2.
        for (Eigen::Index i = 0; i < indexes.size(); ++i)
            triangles(i % 3, i / 3) = static_cast<std::uint32_t>(indexes(i));
    } else {
        return fail(error, "Unsupported mesh format \"" + extension + "\" (PLY, OBJ and OFF are read).");
    }
    if (vertices.cols() == 0)
        return fail(error, "The mesh file " + path + " holds no vertex.");
    mesh = Mesh(vertices, triangles);
    return true;
}

} // namespace VeskCore

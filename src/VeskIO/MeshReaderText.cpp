// Text point clouds (".txt", ".pts", ".xyz"): the columns of a line are
// recognised by how many numbers it holds. Numbers are read in the C locale;
// a field that is not a number fails the read with a log line; colours are
// clamped to 0..255.
#include "VeskIO/MeshReader.h"
#include "VeskIO/internal/TextIO.h"

#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace VeskIO {

namespace {

// Both passes of readText use this test, so the first pass's count is an upper bound for the
// second. Lines starting with a letter, '#', '/', '+' or a tab are skipped without an error.
bool isPointLine(std::string_view line)
{
    if (line.empty())
        return false;
    const char c = line[0];
    return (c >= '0' && c <= '9') || c == ' ' || c == '-';
}

std::uint8_t textColor(double v)
{
    // The range is settled before the cast, since converting an out-of-range double to a byte is
    // undefined. Fractions are cut off: 127.9 gives 127.
    if (!(v > 0)) // negative and NaN
        return 0;
    return v >= 255 ? 255 : static_cast<std::uint8_t>(v);
}

} // namespace

bool MeshReader::readText(const std::string& path)
{
    internal::LineReader in(path);
    if (!in.isOpen())
        return fail("the file cannot be opened");
    std::string_view line;
    Eigen::Index estimate = 0;
    while (in.next(line))
        if (isPointLine(line))
            ++estimate;
    VeskCore::logLine("Estimated points: ", static_cast<long long>(estimate));
    in.rewind();
    const Eigen::Index Q = std::max<Eigen::Index>(estimate, 10000);
    // These defaults stay for points whose line lacks the column: white, intensity 1, and FLT_MAX
    // as the mark of no normal. Lines of different layouts may share a file.
    vertices.setZero(3, Q);
    colors.setConstant(3, Q, 255);
    intensities.setConstant(Q, 1.0f);
    normals.setConstant(3, Q, FLT_MAX);
    if (progressBar)
        progressBar->resetTicks(100, "Loading text file");
    const Eigen::Index step = Q / 100;
    Eigen::Index P = 0;
    long long lineNumber = 0;
    double v[10];
    while (P < Q && in.next(line)) {
        ++lineNumber;
        if (!isPointLine(line))
            continue;
        int k = 0;
        std::size_t at = 0;
        // Runs of blanks count as one separator. Reading stops at ten numbers, so anything after
        // the tenth is not parsed and cannot fail the read.
        while (k < 10 && at < line.size()) {
            std::size_t end = line.find(' ', at);
            if (end == std::string_view::npos)
                end = line.size();
            const std::string_view field = line.substr(at, end - at);
            at = end + 1;
            if (internal::isBlank(field))
                continue;
            if (!internal::parseDouble(field, v[k])) {
                VeskCore::logLine("[MeshReaderText] ", path, ": line ", lineNumber, ": '", std::string(field),
                                  "' is not a number.");
                // Emptied so that a failed read leaves no partly filled cloud behind.
                vertices.resize(3, 0);
                colors.resize(3, 0);
                intensities.resize(0);
                normals.resize(3, 0);
                return fail("line " + std::to_string(lineNumber) + ": '" + std::string(field) + "' is not a number");
            }
            ++k;
        }
        // This also drops a leading line that holds just a point count.
        if (k < 3)
            continue;
        vertices.col(P) << v[0], v[1], v[2];
        // The layouts after x y z are: 4 numbers, intensity; 6, colour; 7, intensity and colour;
        // 9, colour and normal; 10, all three. With 5 or 8 only the position is used. For 10, next
        // goes from 3 to 4 after the intensity and to 7 after the colour, so the normal is v[7] to
        // v[9].
        int next = 3;
        if (k == 4 || k == 7 || k >= 10)
            intensities[P] = static_cast<float>(v[next++]);
        if (k == 6 || k == 7 || k == 9 || k >= 10) {
            colors.col(P) << textColor(v[next]), textColor(v[next + 1]), textColor(v[next + 2]);
            next += 3;
        }
        if (k == 9 || k >= 10) {
            const float nx = static_cast<float>(v[next]), ny = static_cast<float>(v[next + 1]),
                        nz = static_cast<float>(v[next + 2]);
            const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
            const float d = length > 0 ? length : 1.0f; // a zero normal stays zero
            normals.col(P) << nx / d, ny / d, nz / d;
        }
        ++P;
        if (progressBar && step > 0 && P % step == 0)
            progressBar->update("Loading text file");
    }
    // A read error is only logged; the points read so far are kept, and the result is still true
    // if there are any.
    if (in.failed())
        VeskCore::logLine("[MeshReaderText] ", path, ": read error after ", static_cast<long long>(P), " points.");
    // Cuts off the columns not filled, from the 10000 minimum or from lines with too few numbers.
    vertices.conservativeResize(3, P);
    colors.conservativeResize(3, P);
    normals.conservativeResize(3, P);
    intensities.conservativeResize(P);
    return P > 0 || fail("no line of at least three numbers (x y z) in the file");
}

} // namespace VeskIO

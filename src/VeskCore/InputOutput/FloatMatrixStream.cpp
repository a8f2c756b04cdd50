/*
 * Stores a matrix as two 64-bit sizes followed by its floats, copied straight from Eigen's
 * column-major storage. Reading checks the sizes, gathers the floats in a temporary vector and
 * touches the caller's matrix only once all of them have arrived.
 */
#include "VeskCore/InputOutput/FloatMatrixStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <vector>

#include "VeskCore/Logger.h"

namespace VeskCore {

namespace {

// Floats read per step: memory grows with the data, not with the header.
constexpr std::int64_t kChunk = 1 << 20;
// Entries whose byte count fits a signed 64-bit size.
constexpr std::int64_t kMaxEntries = INT64_MAX / 8;

// Returns false so that callers can set the failbit, log and leave in one statement.
bool fail(std::istream& input, const char* reason)
{
    input.setstate(std::ios::failbit);
    logLine("[readFloatMatrix] ", reason);
    return false;
}

} // namespace

bool writeFloatMatrix(std::ostream& output, const Eigen::MatrixXf& matrix)
{
    const std::int64_t sizes[2] = {static_cast<std::int64_t>(matrix.rows()), static_cast<std::int64_t>(matrix.cols())};
    output.write(reinterpret_cast<const char*>(sizes), sizeof sizes);
    if (matrix.size() > 0)
        output.write(reinterpret_cast<const char*>(matrix.data()),
                     static_cast<std::streamsize>(matrix.size() * static_cast<Eigen::Index>(sizeof(float))));
    if (!output) {
        logLine("[writeFloatMatrix] Failed to write the matrix");
        return false;
    }
    return true;
}

bool readFloatMatrix(std::istream& input, Eigen::MatrixXf& matrix)
{
    std::int64_t sizes[2] = {0, 0};
    if (!input.read(reinterpret_cast<char*>(sizes), sizeof sizes))
        return fail(input, "Stream ends inside the matrix size");
    const std::int64_t rows = sizes[0], cols = sizes[1];
    // Dividing keeps the test itself from overflowing. With rows and cols both 2147483648,
    // kMaxEntries / rows is 536870911, so the size is rejected before rows * cols is computed.
    if (rows < 0 || cols < 0 || (rows > 0 && cols > kMaxEntries / rows))
        return fail(input, "Invalid matrix size");
    const std::int64_t count = rows * cols;
    std::vector<float> values;
    for (std::int64_t done = 0; done < count;) {
        const std::int64_t n = std::min(kChunk, count - done);
        // Grows one step at a time, so a false size in the header fails at the end of the stream
        // without a huge allocation. 2500000 entries arrive as 1048576, 1048576 and 402848.
        values.resize(static_cast<std::size_t>(done + n));
        if (!input.read(reinterpret_cast<char*>(values.data() + done), static_cast<std::streamsize>(n * 4)))
            return fail(input, "Stream ends inside the matrix data");
        done += n;
    }
    matrix.resize(static_cast<Eigen::Index>(rows), static_cast<Eigen::Index>(cols));
    // A matrix such as 0 x 5 is valid: it takes its shape but has no data to copy.
    if (count > 0)
        std::memcpy(matrix.data(), values.data(), static_cast<std::size_t>(count) * sizeof(float));
    return true;
}

} // namespace VeskCore

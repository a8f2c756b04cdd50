#pragma once
// Raw stream form of a dense float matrix, as the depth-data caches use it:
// rows and cols as signed 64-bit little-endian integers, then rows x cols
// IEEE 32-bit floats in column-major order, no padding.
#include <iosfwd>

#include <Eigen/Core>

namespace VeskCore {

// False (with a log line) when the stream failed while writing; the caller
// owns the file and removes a partial one.
bool writeFloatMatrix(std::ostream& output, const Eigen::MatrixXf& matrix);

// Reads one matrix into `matrix`. Sizes that are negative, overflow, or ask
// for more data than the stream holds fail with a log line and the stream's
// failbit set, leaving `matrix` unchanged; nothing is allocated beyond what
// the stream actually delivers.
bool readFloatMatrix(std::istream& input, Eigen::MatrixXf& matrix);

// The names the multi-view-stereo caches use.
inline bool writeMatrixBinary(std::ostream& output, const Eigen::MatrixXf& matrix)
{
    return writeFloatMatrix(output, matrix);
}
inline bool readMatrixBinary(std::istream& input, Eigen::MatrixXf& matrix)
{
    return readFloatMatrix(input, matrix);
}

} // namespace VeskCore

#pragma once
// Record pieces shared by the scene model's stream readers and writers.
#include <cstdint>
#include <string>

#include <Eigen/Core>

namespace VeskCore {
class InStream;
class OutStream;
} // namespace VeskCore

namespace DozuViD {
namespace StreamHelpers {

// True when the stream's version tag is at or after the tag.
inline bool since(const std::string& version, const char* tag) { return version.compare(tag) >= 0; }

// A count read from a stream, valid when it is not negative and that many
// items of the given size fit the bytes left; otherwise the load is marked
// failed.
bool checkCount(VeskCore::InStream& stream, std::int32_t count, std::uint64_t itemBytes);

// rows, columns, then the values row by row.
void writeMatrix(VeskCore::OutStream& stream, const Eigen::MatrixXd& m);
// Reads a matrix that must have the given shape; any other shape, or too
// few bytes, fails the load.
bool readMatrix(VeskCore::InStream& stream, Eigen::MatrixXd& m, Eigen::Index rows, Eigen::Index cols);
inline std::int64_t matrixSize(const Eigen::MatrixXd& m) { return 8 + 8 * static_cast<std::int64_t>(m.size()); }

} // namespace StreamHelpers
} // namespace DozuViD

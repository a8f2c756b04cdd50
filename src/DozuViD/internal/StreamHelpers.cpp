/*
 * Writes matrices to object streams and reads them back, checking counts and shapes before any
 * values are taken. A bad count or shape marks the stream failed, and false tells the caller to
 * stop.
 */
#include "DozuViD/internal/StreamHelpers.h"

#include "VeskCore/Assert.h"
#include "VeskCore/ObjectSystems/Stream.h"

namespace DozuViD {
namespace StreamHelpers {

bool checkCount(VeskCore::InStream& stream, std::int32_t count, std::uint64_t itemBytes)
{
    if (stream.hasError())
        return false;
    // The product is 64-bit, so a large count cannot wrap: 3 items of 8 bytes need 24, and with 20
    // left the load fails.
    if (count < 0 || static_cast<std::uint64_t>(count) * itemBytes > stream.remaining()) {
        VESK_ASSERT(false, "Invalid count in stream: %d.", count);
        stream.setError();
        return false;
    }
    return true;
}

void writeMatrix(VeskCore::OutStream& stream, const Eigen::MatrixXd& m)
{
    stream.write(static_cast<std::int32_t>(m.rows()));
    stream.write(static_cast<std::int32_t>(m.cols()));
    // Explicit loops fix the row order, since Eigen stores columns first by default.
    for (Eigen::Index r = 0; r < m.rows(); ++r)
        for (Eigen::Index c = 0; c < m.cols(); ++c)
            stream.write(m(r, c));
}

bool readMatrix(VeskCore::InStream& stream, Eigen::MatrixXd& m, Eigen::Index rows, Eigen::Index cols)
{
    std::int32_t r = 0, c = 0;
    if (!stream.read(r) || !stream.read(c))
        return false;
    if (r != rows || c != cols) {
        VESK_ASSERT(false, "Invalid matrix size in stream: %d x %d.", r, c);
        stream.setError();
        return false;
    }
    if (!checkCount(stream, r * c, 8))
        return false;
    Eigen::MatrixXd values(rows, cols);
    for (Eigen::Index i = 0; i < rows; ++i)
        for (Eigen::Index j = 0; j < cols; ++j)
            if (!stream.read(values(i, j)))
                return false;
    // Assigned only after the last value is read, so a failed load leaves m unchanged.
    m = values;
    return true;
}

} // namespace StreamHelpers
} // namespace DozuViD

/*
 * Stores 3D positions as float offsets from a shared double-precision frame, a position being
 * origin + scale * offset. Points are encoded against the current frame when set or appended and
 * decoded by toMatrix and extremes. Changing the frame therefore either re-encodes the offsets, as
 * setFrame does, or moves the points, as the uniform case of transform does on purpose. Loops over
 * many columns run in parallel, which works because each iteration touches its own column.
 */
#include "VeskBramor/QuantisedPositions.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "VeskCore/Assert.h"

namespace VeskBramor {

QuantisedPositions::Frame QuantisedPositions::frameOf(const Matrix3Xd& points)
{
    Frame frame;
    const Eigen::Index n = points.cols();
    Eigen::Vector3d c = Eigen::Vector3d::Zero();
    // A running mean that avoids a large sum: for 2, 4, 9 it goes 2, 3, 5. No points leave it at
    // zero.
    for (Eigen::Index k = 0; k < n; ++k)
        c = (points.col(k) + c * static_cast<double>(k)) / static_cast<double>(k + 1);
    // Starting above zero keeps the scale usable as a divisor when all points coincide or there
    // are none. For 2, 4, 9 around 5 the scale is 4 and the offsets are -0.75, -0.25 and 1.
    double s = 1.1920928955078125e-7;
    for (Eigen::Index k = 0; k < n; ++k)
        s = std::max(s, (points.col(k) - c).cwiseAbs().maxCoeff());
    frame.origin = c;
    frame.scale = s;
    return frame;
}

QuantisedPositions::QuantisedPositions(const Matrix3Xd& points) : QuantisedPositions(points, frameOf(points)) {}

// With a frame made for other points the offsets may lie outside -1 to 1.
QuantisedPositions::QuantisedPositions(const Matrix3Xd& points, const Frame& frame) : mFrame(frame)
{
    mOffsets.resize(3, points.cols());
    setCols(0, points);
}

// Does not keep the stored offsets when the size changes, and leaves the frame as it was; the
// columns need to be set again.
void QuantisedPositions::resize(Eigen::Index rows, Eigen::Index cols)
{
    VESK_THROW_CHECK(rows == 3, "Positions have 3 rows, not %ld.", static_cast<long>(rows));
    mOffsets.resize(3, cols);
}

// Keeps the columns that remain, but added ones are uninitialised until they are set.
void QuantisedPositions::conservativeResize(Eigen::Index rows, Eigen::Index cols)
{
    VESK_THROW_CHECK(rows == 3, "Positions have 3 rows, not %ld.", static_cast<long>(rows));
    mOffsets.conservativeResize(3, cols);
}

void QuantisedPositions::setCols(Eigen::Index first, const Matrix3Xd& points)
{
    VESK_THROW_CHECK(first >= 0 && first + points.cols() <= mOffsets.cols(), "Columns %ld + %ld of %ld.",
                     static_cast<long>(first), static_cast<long>(points.cols()), static_cast<long>(mOffsets.cols()));
    const Eigen::Index n = points.cols();
#pragma omp parallel for schedule(static) if (n > 65536)
    for (Eigen::Index j = 0; j < n; ++j)
        setCol(first + j, points.col(j));
}

void QuantisedPositions::append(const Matrix3Xd& points)
{
    const Eigen::Index m = mOffsets.cols();
    // Only an empty set takes its frame from the new points, and it must do so before setCols
    // encodes them. Otherwise the old frame stays, since the stored offsets depend on it.
    if (m == 0 && points.cols() > 0)
        mFrame = frameOf(points);
    mOffsets.conservativeResize(3, m + points.cols());
    setCols(m, points);
}

void QuantisedPositions::append(const QuantisedPositions& points)
{
    // With equal frames, or nothing stored yet, the floats are copied unchanged, without a further
    // rounding. Differing frames go through decoded positions instead.
    if (points.mFrame == mFrame || mOffsets.cols() == 0) {
        if (mOffsets.cols() == 0)
            mFrame = points.mFrame;
        const Eigen::Index m = mOffsets.cols();
        mOffsets.conservativeResize(3, m + points.cols());
        mOffsets.rightCols(points.cols()) = points.mOffsets;
        return;
    }
    append(points.toMatrix());
}

void QuantisedPositions::swap(QuantisedPositions& other)
{
    std::swap(mFrame, other.mFrame);
    mOffsets.swap(other.mOffsets);
}

QuantisedPositions::Matrix3Xd QuantisedPositions::toMatrix() const
{
    const Eigen::Index n = mOffsets.cols();
    Matrix3Xd out(3, n);
#pragma omp parallel for schedule(static) if (n > 65536)
    for (Eigen::Index j = 0; j < n; ++j)
        out.col(j) = col(j);
    return out;
}

// Column 0 holds the smallest and column 1 the largest coordinate per axis, so they are corners of
// the bounding box and need not be stored points. An empty set gives no columns.
QuantisedPositions::Matrix3Xd QuantisedPositions::extremes() const
{
    Matrix3Xd out(3, mOffsets.cols() > 0 ? 2 : 0);
    if (mOffsets.cols() == 0)
        return out;
    // Decoding is monotonic in the offset for a positive scale. One pass
    // over the columns in blocks on several threads (row by row the
    // reduction strided through the whole array three times).
    constexpr Eigen::Index kBlock = 1 << 16;
    // Rounds up: 150000 columns make 3 blocks, the last with 18928.
    const Eigen::Index n = mOffsets.cols(), blocks = (n + kBlock - 1) / kBlock;
    std::vector<Eigen::Vector3f> lows(static_cast<std::size_t>(blocks)), highs(static_cast<std::size_t>(blocks));
    const float* data = mOffsets.data();
#pragma omp parallel for schedule(static) if (blocks > 1)
    for (Eigen::Index b = 0; b < blocks; ++b) {
        const Eigen::Index end = std::min(n, (b + 1) * kBlock);
        const float* p = data + 3 * b * kBlock;
        // Starting from the block's first column needs no sentinel values, as every block has at
        // least one column.
        float l0 = p[0], l1 = p[1], l2 = p[2], h0 = p[0], h1 = p[1], h2 = p[2];
        for (Eigen::Index j = b * kBlock + 1; j < end; ++j) {
            p += 3;
            l0 = std::min(l0, p[0]);
            l1 = std::min(l1, p[1]);
            l2 = std::min(l2, p[2]);
            h0 = std::max(h0, p[0]);
            h1 = std::max(h1, p[1]);
            h2 = std::max(h2, p[2]);
        }
        lows[static_cast<std::size_t>(b)] = Eigen::Vector3f(l0, l1, l2);
        highs[static_cast<std::size_t>(b)] = Eigen::Vector3f(h0, h1, h2);
    }
    Eigen::Vector3f lo = lows.front(), hi = highs.front();
    for (std::size_t b = 1; b < lows.size(); ++b) {
        lo = lo.cwiseMin(lows[b]);
        hi = hi.cwiseMax(highs[b]);
    }
    // A negative scale reverses the order, so the largest offset then decodes to the smallest
    // position.
    const bool flip = mFrame.scale < 0;
    out.col(0) = mFrame.origin + mFrame.scale * (flip ? hi : lo).cast<double>();
    out.col(1) = mFrame.origin + mFrame.scale * (flip ? lo : hi).cast<double>();
    return out;
}

// Keeps the positions, up to float rounding, and rewrites the offsets. Offset 0.5 with origin 0
// and scale 4 is position 2; with origin 1 and scale 2 it becomes offset 0.5 again. The new scale
// must not be zero.
void QuantisedPositions::setFrame(const Frame& frame)
{
    if (frame == mFrame)
        return;
    const Frame old = mFrame;
    const Eigen::Index n = mOffsets.cols();
#pragma omp parallel for schedule(static) if (n > 65536)
    for (Eigen::Index j = 0; j < n; ++j) {
        const Eigen::Vector3d p = old.origin + old.scale * mOffsets.col(j).cast<double>();
        mOffsets.col(j) = ((p - frame.origin) / frame.scale).cast<float>();
    }
    mFrame = frame;
}

// Unlike setFrame this converts nothing: the offsets have to be relative to the given frame
// already.
void QuantisedPositions::assign(const Frame& frame, Matrix3Xf offsets)
{
    mFrame = frame;
    mOffsets = std::move(offsets);
}

void QuantisedPositions::transform(const Eigen::Matrix3d& A, const Eigen::Vector3d& t)
{
    const double a = A(0, 0);
    // The comparison is exact, so a matrix that is off by rounding takes the general path.
    // Requiring a > 0 keeps the scale from becoming zero or changing sign.
    if (a > 0 && A == a * Eigen::Matrix3d::Identity()) {
        // A translation or a uniform scaling moves the frame alone.
        mFrame.origin = A * mFrame.origin + t;
        mFrame.scale *= a;
        return;
    }
    const Eigen::Index n = mOffsets.cols();
#pragma omp parallel for schedule(static) if (n > 65536)
    for (Eigen::Index j = 0; j < n; ++j)
        mOffsets.col(j) = (A * mOffsets.col(j).cast<double>()).cast<float>();
    mFrame.origin = A * mFrame.origin + t;
}

} // namespace VeskBramor

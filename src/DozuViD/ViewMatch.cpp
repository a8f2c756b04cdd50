/*
 * Describes a pair of cameras by their common points, a fundamental matrix and a homography with a
 * score each, and a distance that shrinks as points are added. Cameras and points are streamed as
 * links: registerObjects passes the stream on to them, save writes the links, load reads them,
 * link resolves them and postLink resets what isn't stored. Save and load check their byte counts
 * against getStreamingSize, so all three must change together.
 */
#include "DozuViD/ViewMatch.h"

#include <limits>

#include "DozuViD/Camera.h"
#include "DozuViD/MiravelDefaults.h"
#include "DozuViD/Point.h"
#include "VeskCore/Assert.h"
#include "VeskCore/ObjectSystems/Stream.h"

namespace DozuViD {

VESK_DEFINE_CLASS_ID(ViewMatch, "DozuViD.ViewMatch");

ViewMatch::ViewMatch() : mDistance(std::numeric_limits<double>::max()) {}

// The camera with the higher index becomes the first, so both orders of a pair give the same
// match: indices 2 and 7 store 7 first. With equal indices or a null camera the given order stays.
ViewMatch::ViewMatch(Camera* a, Camera* b, const VeskCore::Settings* settings)
    : mFundamentalMatrix(Eigen::MatrixXd::Identity(3, 3)),
      mHomography(Eigen::MatrixXd::Identity(3, 3)),
      mDistance(std::numeric_limits<double>::max()),
      mSettings(settings)
{
    const bool keep = !a || !b || a->getIndex() >= b->getIndex();
    mFirstCamera = keep ? a : b;
    mSecondCamera = keep ? b : a;
}

ViewMatch::~ViewMatch() = default;

// Three points give 1/6 and ten give 0.05. Below three the previous distance stays, which is the
// largest double at the start.
void ViewMatch::updateDistance()
{
    const std::size_t n = mPoints.size();
    if (n >= 3)
        mDistance = 1.0 / (2.0 * static_cast<double>(n));
}

// With scores of 90 for the homography and 100 for the fundamental matrix the quotient is 0.9: a
// GricRatio of 0.8 prefers the fundamental matrix, one of 1.0 does not. Because the comparison is
// negated, a quotient that is not a number also gives true.
bool ViewMatch::isFundamentalPreferred() const
{
    const double ratio = MiravelDefaults::getDouble(mSettings, "GricRatio");
    return !(ratio > mHomographyGric / mFundamentalGric);
}

// The 48 bytes cover the fixed fields: the dimensions of both matrices, the two scores, the match
// count, the two camera links and the point count. Two 3 x 3 matrices and five points add 72 + 72
// + 20, so 212 bytes beyond the base class.
std::int64_t ViewMatch::getStreamingSize(const std::string& version) const
{
    return Object::getStreamingSize(version) + 48 + 8 * static_cast<std::int64_t>(mHomography.size()) +
           8 * static_cast<std::int64_t>(mFundamentalMatrix.size()) +
           4 * static_cast<std::int64_t>(mPoints.size());
}

namespace {

// Values go out row by row whatever the matrix's storage order, and readMatrix relies on the same
// order.
void writeMatrix(VeskCore::OutStream& stream, const Eigen::MatrixXd& m)
{
    stream.write(static_cast<std::int32_t>(m.rows()));
    stream.write(static_cast<std::int32_t>(m.cols()));
    for (Eigen::Index r = 0; r < m.rows(); ++r)
        for (Eigen::Index c = 0; c < m.cols(); ++c)
            stream.write(m(r, c));
}

// Any shape whose values fit the bytes that remain.
bool readMatrix(VeskCore::InStream& stream, Eigen::MatrixXd& m)
{
    std::int32_t rows = 0, cols = 0;
    if (!stream.read(rows) || !stream.read(cols))
        return false;
    // A negative size counts as 0 here, so the product can't wrap to a huge number; the next test
    // still refuses it. Dividing the remaining bytes by 8 avoids an overflow on the other side: a
    // 3 x 3 matrix needs 72 bytes left.
    const std::uint64_t count = static_cast<std::uint64_t>(rows < 0 ? 0 : rows) * static_cast<std::uint64_t>(cols < 0 ? 0 : cols);
    if (rows < 0 || cols < 0 || count > stream.remaining() / 8) {
        VESK_ASSERT(false, "Invalid matrix size in stream: %d x %d.", rows, cols);
        stream.setError();
        return false;
    }
    m.resize(rows, cols);
    for (Eigen::Index r = 0; r < rows; ++r)
        for (Eigen::Index c = 0; c < cols; ++c)
            if (!stream.read(m(r, c)))
                return false;
    return true;
}

} // namespace

void ViewMatch::save(VeskCore::OutStream& stream)
{
    const std::uint64_t start = stream.getBytesWritten();
    Object::save(stream);
    writeMatrix(stream, mHomography);
    writeMatrix(stream, mFundamentalMatrix);
    stream.write(mFundamentalGric);
    stream.write(mHomographyGric);
    stream.write(mMatchCount);
    stream.writeLink(mFirstCamera);
    stream.writeLink(mSecondCamera);
    stream.write(static_cast<std::int32_t>(mPoints.size()));
    for (Point* p : mPoints)
        stream.writeLink(p);
    // The qualified call measures this class's part alone, even when the object is of a derived
    // class that overrides the size.
    stream.checkSavedSize(start, ViewMatch::getStreamingSize(stream.getVersion()));
}

void ViewMatch::load(VeskCore::InStream& stream)
{
    const std::uint64_t start = stream.getBytesRead();
    Object::load(stream);
    // Emptied first, so loading into a used object doesn't append to its old points.
    mPoints.clear();
    if (!readMatrix(stream, mHomography) || !readMatrix(stream, mFundamentalMatrix))
        return;
    stream.read(mFundamentalGric);
    stream.read(mHomographyGric);
    stream.read(mMatchCount);
    // A view match refers to its cameras and points; their owners are
    // elsewhere (the run, a cloud, the caller).
    stream.readWeakLink(mFirstCamera);
    stream.readWeakLink(mSecondCamera);
    std::int32_t n = 0;
    if (!stream.read(n))
        return;
    // Each link takes four bytes, which bounds the count before the list grows.
    if (n < 0 || static_cast<std::uint64_t>(n) > stream.remaining() / 4) {
        VESK_ASSERT(false, "Invalid count in stream: %d.", n);
        stream.setError();
        return;
    }
    for (std::int32_t i = 0; i < n; ++i) {
        // The entry is added first so that the link is read straight into its place in the list.
        mPoints.push_back(nullptr);
        if (!stream.readWeakLink(mPoints.back()))
            return;
    }
    // After a stream error the byte count means nothing, so the size is compared only on a clean
    // read.
    if (!stream.hasError())
        stream.checkLoadedSize(start, getClassId(), ViewMatch::getStreamingSize(stream.getVersion()));
}

// The point list can come out shorter than the count that was loaded, so the two must not be
// compared afterwards.
void ViewMatch::link(VeskCore::InStream& stream)
{
    Object::link(stream);
    stream.resolveLink(mFirstCamera);
    stream.resolveLink(mSecondCamera);
    for (Point*& p : mPoints)
        stream.resolveLink(p);
    // Points that nothing in the stream owned were dropped.
    mPoints.remove(nullptr);
}

void ViewMatch::postLink()
{
    Object::postLink();
    // The flag isn't streamed, so a loaded match starts out as not rejected.
    mRejected = false;
}

// When the base class returns false, neither the cameras nor the points are visited. Their own
// results are ignored.
bool ViewMatch::registerObjects(VeskCore::OutStream& stream)
{
    if (!Object::registerObjects(stream))
        return false;
    if (mFirstCamera)
        static_cast<VeskCore::Object*>(mFirstCamera)->registerObjects(stream);
    if (mSecondCamera)
        static_cast<VeskCore::Object*>(mSecondCamera)->registerObjects(stream);
    for (Point* p : mPoints)
        if (p)
            static_cast<VeskCore::Object*>(p)->registerObjects(stream);
    return true;
}

} // namespace DozuViD

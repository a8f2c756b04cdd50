/*
 * Keeps a photograph's pose, projection matrix, calibration link, masks and point observations
 * consistent with each other. Pose setters store R and t and then recompute the centre, P and the
 * inverse of K R, while setters that receive P derive R and t from it. Cameras sharing a
 * calibration are reached through its list of attached cameras, so attaching and detaching must
 * stay balanced. Loading runs in three steps: load reads raw values, link resolves pointers, and
 * postLink fills gaps and registers the camera with its points.
 */
#include "DozuViD/Camera.h"

#include "DozuViD/MiravelDefaults.h"
#include "DozuViD/MultiMatch/UndistortImage.h"

#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/PhotoFile.h"
#include "DozuViD/Point.h"
#include "DozuViD/internal/StreamHelpers.h"
#include "VeskCore/Assert.h"
#include "VeskCore/ExifReader.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/ObjectSystems/Stream.h"
#include "VeskCore/Threads/Mutex.h"
#include "VeskCore/Threads/Threads.h"

#include "VeskCore/Math/DenseDecompositions.h"

#include <cmath>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <unistd.h>
#include <unordered_set>

namespace VeskCore {
// Uses the tag constructor so that loading draws no number from the id counter. Read errors stay
// on the stream and the camera is returned regardless; its pointers become usable only after link.
template <>
Object* makeAndLoad<DozuViD::Camera>(InStream& stream)
{
    auto* camera = new DozuViD::Camera(DozuViD::Camera::LoadingTag{});
    static_cast<Object*>(camera)->load(stream);
    return camera;
}
} // namespace VeskCore

namespace DozuViD {

using namespace StreamHelpers;

VESK_DEFINE_CLASS_ID(Camera, "DozuViD.Camera");

namespace {

// A function-local static is constructed on first use, so cameras may be created during static
// initialization elsewhere.
VeskCore::Mutex& cameraIdMutex()
{
    static VeskCore::Mutex mutex;
    return mutex;
}
// Read and advanced only while cameraIdMutex is held.
std::int32_t gNextCameraId = 0;

// Position given to observations from streams that carry none. It lies outside any image, so
// postLink replaces it with a projection.
const double kLargest = std::numeric_limits<double>::max();

// Rodrigues rotation of the angle about the axis as given.
Eigen::Matrix3d rotationMatrix(double ax, double ay, double az, double angle)
{
    const Eigen::Vector3d a(ax, ay, az);
    Eigen::Matrix3d cross;
    cross << 0, -az, ay, az, 0, -ax, -ay, ax, 0;
    // The axis is not normalized, so it must have unit length for the result to be a rotation. The
    // callers rely on that when they use the transpose as the inverse. Axis (0, 0, 1) with angle
    // pi/2 takes (1, 0, 0) to (0, 1, 0).
    return std::cos(angle) * Eigen::Matrix3d::Identity() + (1 - std::cos(angle)) * a * a.transpose() +
           std::sin(angle) * cross;
}

// The slash stays in the result: "/a/b/photo.jpg" gives "/photo.jpg". A path without a slash is
// returned whole.
std::string pathTail(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash);
}

} // namespace

// R, t and P start at full size filled with zeros, so code that indexes them directly, such as
// scale, finds its elements. The centre stays an empty vector until a pose is set or loaded.
Camera::Camera()
    : mImageValid(false), mUndistortionPending(false), mWidth(0), mHeight(0), mImageFile(-1), mImageRotation(0),
      mR(Eigen::MatrixXd::Zero(3, 3)), mT(Eigen::VectorXd::Zero(3)), mP(Eigen::MatrixXd::Zero(3, 4)),
      mInverseKR(Eigen::MatrixXd::Zero(3, 3)), mIndex(0), mId(-1)
{
    assignNewId();
}

// The id stays -1 if the stream holds none, and postLink takes that as the sign to draw a new one.
Camera::Camera(LoadingTag)
    : mImageValid(false), mUndistortionPending(false), mWidth(0), mHeight(0), mImageFile(-1), mImageRotation(0),
      mR(Eigen::MatrixXd::Zero(3, 3)), mT(Eigen::VectorXd::Zero(3)), mP(Eigen::MatrixXd::Zero(3, 4)),
      mInverseKR(Eigen::MatrixXd::Zero(3, 3)), mIndex(0), mId(-1)
{
}

// The points in the list are dereferenced here, so they must still be alive when the camera is
// destroyed.
Camera::~Camera()
{
    for (FeaturePointFrame* f : mFeaturePoints)
        delete f;
    mFeaturePoints.clear();
    // The points forget this camera entirely, so no point keeps a key that
    // refers to a destroyed camera.
    for (Observation& o : mPoints)
        if (o.first) {
            o.first->removeCamera(this);
            o.first->removeObservation(this);
        }
    closeImageFile();
    mPoints.clear();
    // The calibration holds plain pointers to its cameras, and setProjectionMatrix walks them, so
    // this one has to leave the list before it goes away.
    if (mCalibration)
        mCalibration->detachCamera(this);
    mCalibration = nullptr;
}

// May be called again on a camera that already has an id; the old number is not reused.
void Camera::assignNewId()
{
    VeskCore::MutexLocker lock(cameraIdMutex());
    mId = gNextCameraId++;
}

// ------------------------------------------------------------ calibration

void Camera::setCalibration(const VeskCore::Pointer0<CameraCalibration>& calibration)
{
    // Attach and detach run only on a real change, so setting the same calibration twice does not
    // register the camera twice.
    if (mCalibration.get() != calibration.get()) {
        if (mCalibration)
            mCalibration->detachCamera(this);
        if (calibration)
            calibration->attachCamera(this);
    }
    mCalibration = calibration;
    // Also done when the same object is set again, as is the refresh below, so a repeated call
    // brings P up to date with a changed K.
    mUndistortionPending = true;
    // Without a calibration P and the inverse of K R keep their last values.
    if (mCalibration)
        refreshProjection();
}

Eigen::MatrixXd Camera::getK() const
{
    VESK_CHECK(mCalibration, Eigen::MatrixXd::Zero(3, 3), "Invalid pointer.");
    return mCalibration->getK();
}

// ------------------------------------------------------------ image

void Camera::openImageFile()
{
    // Closing first keeps a repeated open from leaking the previous descriptor.
    closeImageFile();
    // A failed open leaves -1, which closeImageFile skips and hasOpenImageFile reports as no
    // handle. O_CLOEXEC keeps programs started through exec from inheriting the descriptor.
    mImageFile = ::open(mImagePath.c_str(), O_RDONLY | O_CLOEXEC);
}

void Camera::closeImageFile()
{
    if (mImageFile >= 0)
        ::close(mImageFile);
    mImageFile = -1;
}

// Tag 274 is the EXIF orientation. Only the four unmirrored orientations are mapped, to radians; a
// missing tag or any other text leaves the current rotation as it was.
void Camera::readExifOrientation()
{
    VeskCore::ExifReader reader;
    if (!reader.open(mImagePath) || !reader.hasTag(274))
        return;
    const std::string value = reader.getTagValue(274);
    const float pi = static_cast<float>(M_PI);
    if (value == "Top-left")
        mImageRotation = 0;
    else if (value == "Left-bottom")
        mImageRotation = pi / 2;
    else if (value == "Bottom-right")
        mImageRotation = pi;
    else if (value == "Right-top")
        mImageRotation = -pi / 2;
}

bool Camera::loadImage(const std::string& path, std::string* problem)
{
    mImagePath = path;
    std::uint32_t w = 0, h = 0;
    try {
        // Decoding into locals means that an exception leaves the stored width and height
        // unchanged. The path has already been replaced by then.
        PhotoFile::decodeSize(path, w, h);
        mWidth = w;
        mHeight = h;
        mImageValid = true;
    } catch (const std::exception& e) {
        mImageValid = false;
        if (problem)
            *problem = e.what();
        else
            VeskCore::logLine("Failed to load image ", path);
    }
    if (mImageValid) {
        openImageFile();
        readExifOrientation();
    }
    return mImageValid;
}

// Tries the UTF-8 path first and then the short form, if there is one and it differs. The first
// attempt passes no problem string, so its failure is logged even when the second succeeds.
bool Camera::loadImage(const std::wstring& path)
{
    const std::string utf8 = VeskCore::wideToUtf8(path);
    if (loadImage(utf8))
        return true;
    const std::string shortPath = VeskCore::toShortPathString(path);
    if (!shortPath.empty() && shortPath != utf8 && loadImage(shortPath))
        return true;
    // The second attempt overwrote the stored path, so the full one is put back.
    mImagePath = utf8;
    return false;
}

// Takes the size from the caller and does not decode the photo; the file only has to exist. Path
// and size are stored even when it does not.
bool Camera::setImagePath(const std::string& path, std::uint32_t width, std::uint32_t height)
{
    mImagePath = path;
    mWidth = width;
    mHeight = height;
    std::error_code ec;
    // With the error_code overload a file system error counts as a missing file and throws
    // nothing.
    mImageValid = std::filesystem::exists(path, ec);
    if (mImageValid) {
        openImageFile();
        mUndistortionPending = true;
        readExifOrientation();
    }
    return mImageValid;
}

bool Camera::setImagePath(const std::wstring& path, std::uint32_t width, std::uint32_t height)
{
    const std::string utf8 = VeskCore::wideToUtf8(path);
    if (setImagePath(utf8, width, height))
        return true;
    const std::string shortPath = VeskCore::toShortPathString(path);
    if (!shortPath.empty() && setImagePath(shortPath, width, height))
        return true;
    mImagePath = utf8;
    return false;
}

// The size reported while making the thumbnail becomes the image size, which saves a separate
// decode. Unlike in loadImage, a failure is always logged.
bool Camera::loadImageAndCreateThumbnail(const std::string& path, const std::string& thumbnailPath,
                                         int thumbnailWidth, int thumbnailHeight)
{
    mImagePath = path;
    try {
        std::uint32_t w = 0, h = 0;
        PhotoFile::makeThumbnail(path, thumbnailPath, thumbnailWidth, thumbnailHeight, w, h);
        mWidth = w;
        mHeight = h;
        mImageValid = true;
        openImageFile();
        mUndistortionPending = true;
        readExifOrientation();
    } catch (const std::exception& e) {
        mImageValid = false;
        VeskCore::logLine("Exception in set image: ", e.what());
    }
    return mImageValid;
}

bool Camera::loadImageAndCreateThumbnail(const std::wstring& path, const std::string& thumbnailPath,
                                         int thumbnailWidth, int thumbnailHeight)
{
    const std::string utf8 = VeskCore::wideToUtf8(path);
    if (loadImageAndCreateThumbnail(utf8, thumbnailPath, thumbnailWidth, thumbnailHeight))
        return true;
    const std::string shortPath = VeskCore::toShortPathString(path);
    if (!shortPath.empty() && loadImageAndCreateThumbnail(shortPath, thumbnailPath, thumbnailWidth, thumbnailHeight))
        return true;
    mImagePath = utf8;
    return false;
}

// A failure here leaves the image valid and its size unchanged, since only the thumbnail is
// affected.
bool Camera::createThumbnail(const std::string& thumbnailPath, int thumbnailWidth, int thumbnailHeight)
{
    if (!mImageValid)
        return false;
    try {
        std::uint32_t w = 0, h = 0;
        PhotoFile::makeThumbnail(mImagePath, thumbnailPath, thumbnailWidth, thumbnailHeight, w, h);
        mWidth = w;
        mHeight = h;
    } catch (const std::exception& e) {
        VeskCore::logLine("Exception in creating thumbnail: ", e.what());
        return false;
    }
    return true;
}

// ------------------------------------------------------------ observations

void Camera::addPoint(Point* point)
{
    // NaN marks a position not yet known, and a null point keeps it. NaN fails the range test in
    // postLink, so a saved and reloaded entry is projected anew.
    Eigen::Vector2d position(std::nan(""), std::nan(""));
    if (point)
        point->getObservation(this, position);
    mPoints.emplace_back(point, position);
}

void Camera::addPoint(Point* point, const Eigen::Vector2d& position) { mPoints.emplace_back(point, position); }

// Drops every entry of the point, duplicates included. Only this camera's list changes; the point
// is not told.
void Camera::removePoint(Point* point)
{
    mPoints.remove_if([point](const Observation& o) { return o.first == point; });
}

// A mask counts only when its size equals the image size. For a 0 x 0 image an absent mask matches
// too, but projectPoint then finds no point in the frame and never looks into it.
bool Camera::hasMask() const { return mMask.getWidth() == mWidth && mMask.getHeight() == mHeight; }

bool Camera::hasUndistortedMask() const
{
    return mUndistortedMask.getWidth() == mWidth && mUndistortedMask.getHeight() == mHeight;
}

// ------------------------------------------------------------ geometry

void Camera::updateDerived(bool withProjection)
{
    mCenter = -(mR.inverse() * mT);
    // Callers that were given P pass false, which keeps P exactly as supplied instead of
    // rebuilding it from its factors.
    if (withProjection && mCalibration) {
        mP.resize(3, 4);
        mP.leftCols(3) = mCalibration->getK() * mR;
        mP.col(3) = mCalibration->getK() * mT;
    }
    mInverseKR = mP.leftCols(3).inverse();
}

// The centre is left alone because it depends on R and t only. This lets setProjectionMatrix
// update the other cameras of a calibration after a change of K alone.
void Camera::refreshProjection()
{
    if (!mCalibration)
        return;
    mP.resize(3, 4);
    mP.leftCols(3) = mCalibration->getK() * mR;
    mP.col(3) = mCalibration->getK() * mT;
    mInverseKR = mP.leftCols(3).inverse();
}

// Derived values are recomputed at once, so between this call and a matching setTranslation the
// centre and P combine the new rotation with the old translation.
void Camera::setRotation(const Eigen::MatrixXd& R)
{
    VESK_CHECK(R.rows() == 3 && R.cols() == 3, , "Invalid input.");
    mR = R;
    updateDerived(true);
}

void Camera::setTranslation(const Eigen::VectorXd& t)
{
    VESK_CHECK(t.size() == 3, , "Invalid input.");
    mT = t;
    updateDerived(true);
}

void Camera::setProjectionMatrix(const Eigen::MatrixXd& P)
{
    VESK_CHECK(P.rows() == 3 && P.cols() == 4, , "Invalid input.");
    mP = P;
    Eigen::MatrixXd K, R;
    Eigen::VectorXd t;
    VeskCore::CvUtils::decomposeProjectionMatrix(P, K, R, t);
    mR = R;
    mT = t;
    // Without a calibration the decomposed K is dropped, while P, R and t are still kept.
    if (mCalibration) {
        mCalibration->setK(K);
        // Every other camera of the calibration follows the new K.
        for (Camera* other : mCalibration->getAttachedCameras())
            if (other != this)
                other->refreshProjection();
    }
    updateDerived(false);
}

void Camera::setCalibratedProjectionMatrix(const Eigen::MatrixXd& P)
{
    VESK_CHECK(P.rows() == 3 && P.cols() == 4 && mCalibration, , "Invalid input.");
    mP = P;
    // R is taken as it comes, without orthonormalizing, so P must have the scale of K [R | t]. A P
    // twice that size would store 2R and 2t.
    const Eigen::MatrixXd Rt = mCalibration->getKInverse() * P;
    mR = Rt.leftCols(3);
    mT = Rt.col(3);
    updateDerived(false);
}

void Camera::translate(double dx, double dy, double dz)
{
    // u is minus the moved centre, so t = R u shifts the centre by exactly (dx, dy, dz). With R =
    // I, t = (0, 0, 5) and a shift of (1, 0, 0), u is (-1, 0, 5) and the centre goes from (0, 0,
    // -5) to (1, 0, -5).
    const Eigen::Vector3d u = mR.inverse() * mT - Eigen::Vector3d(dx, dy, dz);
    setTranslation(mR * u);
}

// Works on t and leaves R alone. With three equal factors s the centre moves from C to s C: t =
// (0, 0, 5) and factor 2 take it from (0, 0, -5) to (0, 0, -10).
void Camera::scale(double sx, double sy, double sz)
{
    mT(0) *= sx;
    mT(1) *= sy;
    mT(2) *= sz;
    updateDerived(true);
}

void Camera::rotate(double ax, double ay, double az, double angle)
{
    const Eigen::Matrix3d M = rotationMatrix(ax, ay, az, angle);
    // With t unchanged, the new centre is M C: the camera turns about the world origin, not about
    // its own centre. A point M X now projects where X did before.
    mR = mR * M.transpose();
    updateDerived(true);
}

void Camera::rotateAboutPoint(double cx, double cy, double cz, double ax, double ay, double az, double angle)
{
    const Eigen::Matrix3d M = rotationMatrix(ax, ay, az, angle);
    const Eigen::Vector3d c(cx, cy, cz);
    // Needs the old R, so t must be updated before R. The added term keeps c fixed: its camera
    // coordinates R c + t are the same before and after. For c = 0 it vanishes and the result
    // equals rotate.
    mT = mT + mR * (c - M.transpose() * c);
    mR = mR * M.transpose();
    updateDerived(true);
}

void Camera::applyTransform(const Eigen::MatrixXd& T)
{
    VESK_CHECK(T.rows() == 4 && T.cols() == 4, , "Invalid input.");
    // T stands to the right of P, so it maps new world coordinates to old ones; points have to be
    // moved by its inverse to project to the same pixels.
    Eigen::MatrixXd P = mP * T;
    // For a K whose last row is (0, 0, 1), the third row of K R has length 1, so this norm is the
    // scale that T brought in. T = diag(2, 2, 2, 1) gives s = 2, and after the division R is
    // unchanged and t halved.
    const double s = P.block(2, 0, 1, 3).norm();
    P /= s;
    setCalibratedProjectionMatrix(P);
}

bool Camera::projectPoint(const Eigen::Vector3d& X, Eigen::Vector2d& out, bool distort) const
{
    const Eigen::Vector4d Xh(X(0), X(1), X(2), 1.0);
    // A w of 0 makes x and y infinite or NaN, and both fail the frame test below. Negative w means
    // behind the camera.
    const double w = mP.row(2).dot(Xh);
    double x = mP.row(0).dot(Xh) / w;
    double y = mP.row(1).dot(Xh) / w;
    const double width = static_cast<double>(mWidth), height = static_cast<double>(mHeight);
    // The margin also keeps rounded mask lookups in range: at width 100, u stays below 99 and
    // rounds to at most 99, the last column. The sizes are doubles so that 0 - 1 does not wrap
    // around.
    auto inFrame = [&](double u, double v) { return w >= 0 && u >= 1 && u < width - 1 && v >= 1 && v < height - 1; };
    bool visible = inFrame(x, y);
    if (visible && hasUndistortedMask())
        visible = mUndistortedMask.get(static_cast<std::uint32_t>(std::lround(x)),
                                       static_cast<std::uint32_t>(std::lround(y))) != 0;
    // A point must first pass the frame and mask tests undistorted and then again at its distorted
    // position. Without a calibration the flag has no effect.
    if (distort && mCalibration) {
        VeskCore::CvUtils::distortPoint(x, y, mCalibration->getK(), mCalibration->getKInverse(),
                                        mCalibration->getDistortion());
        visible = visible && inFrame(x, y);
        if (visible && hasMask())
            visible = mMask.get(static_cast<std::uint32_t>(std::lround(x)), static_cast<std::uint32_t>(std::lround(y))) != 0;
    }
    // Written for invisible points too, so the return value must be checked before the position is
    // trusted.
    out << x, y;
    return visible;
}

bool Camera::projectPoint(const Eigen::MatrixXd& X, Eigen::MatrixXd& out, bool distort) const
{
    // Only the first three coefficients are used; a fourth, homogeneous one is ignored and not
    // divided out.
    VESK_CHECK(X.size() >= 3, false, "Invalid input.");
    Eigen::Vector2d p;
    const bool visible = projectPoint(Eigen::Vector3d(X(0), X(1), X(2)), p, distort);
    out = p;
    return visible;
}

// ------------------------------------------------------------ streams

std::int64_t Camera::streamingSize(const std::string& version, std::int64_t pathBytes) const
{
    // Has to agree with the bytes save writes and load consumes, since both compare against it. A
    // new field must be added here together with its version test.
    std::int64_t s = Object::getStreamingSize(version) + 8 * static_cast<std::int64_t>(mR.size() + mP.size() + mT.size()) + 24;
    s += pathBytes;
    const std::int64_t m = static_cast<std::int64_t>(mPoints.size());
    // An observation is a 4-byte link, followed from Pelvar_0412 on by two doubles: 100
    // observations take 2000 bytes, or 400 in older streams.
    s += 28 + m * (since(version, "Pelvar_0412") ? 20 : 4);
    if (since(version, "Pelvar_0411"))
        s += mUndistortedMask.getStreamingSize();
    if (since(version, "Pelvar_0415"))
        s += mMask.getStreamingSize();
    if (since(version, "Pelvar_0427"))
        s += 4;
    if (since(version, "Pelvar_0430"))
        s += 4 + 4 * static_cast<std::int64_t>(mNeighbors.size());
    return s;
}

std::int64_t Camera::getStreamingSize(const std::string& version) const
{
    // Newer streams hold the full path twice. Older ones are counted as the file name with its
    // slash plus the matching thumbnail name.
    std::int64_t pathBytes;
    if (since(version, "Pelvar_0411")) {
        pathBytes = 2 * VeskCore::Stream::getStreamingSize(mImagePath);
    } else {
        const std::string tail = pathTail(mImagePath);
        pathBytes = VeskCore::Stream::getStreamingSize(tail) + VeskCore::Stream::getStreamingSize(tail + "_thumbnail.png");
    }
    return streamingSize(version, pathBytes);
}

// The order of the writes is the format and must mirror load. Fields are written without version
// tests, always in the newest layout.
void Camera::save(VeskCore::OutStream& stream)
{
    const std::uint64_t start = stream.getBytesWritten();
    Object::save(stream);
    writeMatrix(stream, mR);
    stream.write(static_cast<std::int32_t>(mT.size()));
    stream.write(std::int32_t(1));
    for (Eigen::Index i = 0; i < mT.size(); ++i)
        stream.write(mT(i));
    writeMatrix(stream, mP);
    stream.writeLink(mCalibration);
    stream.writeString(mImagePath);
    // Fills the second path slot, which load reads and discards.
    stream.writeString(mImagePath);
    stream.writeBool(mUndistortionPending.load());
    stream.writeBool(mImageValid);
    stream.write(static_cast<std::int32_t>(mWidth));
    stream.write(static_cast<std::int32_t>(mHeight));
    stream.write(mImageRotation);
    stream.write(static_cast<std::int32_t>(mPoints.size()));
    for (const Observation& o : mPoints) {
        stream.writeLink(o.first);
        stream.write(o.second(0));
        stream.write(o.second(1));
    }
    mUndistortedMask.save(stream);
    mMask.save(stream);
    stream.write(mId);
    stream.write(static_cast<std::int32_t>(mNeighbors.size()));
    for (Camera* n : mNeighbors)
        stream.writeLink(n);
    stream.checkSavedSize(start, Camera::getStreamingSize(stream.getVersion()));
}

void Camera::load(VeskCore::InStream& stream)
{
    const std::uint64_t start = stream.getBytesRead();
    const std::string version = stream.getVersion();
    Object::load(stream);
    readMatrix(stream, mR, 3, 3);
    std::int32_t tRows = 0, tCols = 0;
    stream.read(tRows);
    stream.read(tCols);
    if (!stream.hasError() && (tRows != 3 || tCols != 1)) {
        VESK_ASSERT(false, "Invalid translation size in stream: %d x %d.", tRows, tCols);
        stream.setError();
    }
    for (Eigen::Index i = 0; i < 3 && !stream.hasError(); ++i)
        stream.read(mT(i));
    readMatrix(stream, mP, 3, 4);
    // Leaves before the inversions below can work on matrices that were only partly read.
    if (stream.hasError())
        return;
    // The calibration is still an unresolved link here, so the derived values come from the stored
    // R, t and P and not from K.
    mCenter = -(mR.inverse() * mT);
    mInverseKR = mP.leftCols(3).inverse();

    stream.readLink(mCalibration);
    std::string second;
    // The bytes of the two paths are measured rather than computed, because an older stream's
    // second string is not kept and its length could not be worked out later.
    const std::uint64_t pathStart = stream.getBytesRead();
    stream.readString(mImagePath);
    stream.readString(second);
    const std::int64_t pathBytes = static_cast<std::int64_t>(stream.getBytesRead() - pathStart);
    bool pending = false;
    stream.readBool(pending);
    mUndistortionPending = pending;
    stream.readBool(mImageValid);
    std::int32_t w = 0, h = 0;
    stream.read(w);
    stream.read(h);
    mWidth = static_cast<std::uint32_t>(w);
    mHeight = static_cast<std::uint32_t>(h);
    stream.read(mImageRotation);
    std::int32_t m = 0;
    stream.read(m);
    const bool positions = since(version, "Pelvar_0412");
    // The count comes from the file, so it is checked before the list is resized to it.
    if (!checkCount(stream, m, positions ? 20 : 4))
        return;
    mPoints.resize(static_cast<std::size_t>(m));
    for (Observation& o : mPoints) {
        o.first = nullptr;
        o.second << kLargest, kLargest;
        if (!stream.readWeakLink(o.first))
            return;
        if (positions) {
            stream.read(o.second(0));
            stream.read(o.second(1));
        }
    }
    if (since(version, "Pelvar_0411"))
        mUndistortedMask.load(stream);
    if (since(version, "Pelvar_0415"))
        mMask.load(stream);
    // A mask is absent (0 x 0) or covers the photograph exactly.
    for (const VeskCore::BitArray2d* mask : {&mUndistortedMask, &mMask}) {
        const bool absent = mask->getWidth() == 0 && mask->getHeight() == 0;
        if (!stream.hasError() && !absent && (mask->getWidth() != mWidth || mask->getHeight() != mHeight)) {
            VESK_ASSERT(false, "Camera mask of %u x %u pixels for an image of %u x %u.", mask->getWidth(),
                        mask->getHeight(), mWidth, mHeight);
            stream.setError();
            return;
        }
    }
    if (since(version, "Pelvar_0427"))
        stream.read(mId);
    // Tells link whether the neighbour list came from this stream and has pointers to resolve.
    mLoadedNeighbors = since(version, "Pelvar_0430");
    if (mLoadedNeighbors) {
        std::int32_t k = 0;
        stream.read(k);
        if (!checkCount(stream, k, 4))
            return;
        mNeighbors.assign(static_cast<std::size_t>(k), nullptr);
        for (Camera*& n : mNeighbors)
            if (!stream.readWeakLink(n))
                return;
    }
    if (!stream.hasError())
        stream.checkLoadedSize(start, getClassId(), streamingSize(version, pathBytes));
}

void Camera::link(VeskCore::InStream& stream)
{
    Object::link(stream);
    stream.resolveLink(mCalibration);
    // Load fills the calibration link without going through setCalibration, so the attachment is
    // made here.
    if (mCalibration)
        mCalibration->attachCamera(this);
    for (Observation& o : mPoints)
        stream.resolveLink(o.first);
    if (mLoadedNeighbors)
        for (Camera*& n : mNeighbors)
            stream.resolveLink(n);
    // Ordered by point id (stable: equal ids keep the stream's order), never
    // by address, so that a loaded camera saves the same bytes every time.
    mPoints.remove_if([](const Observation& o) { return o.first == nullptr; });
    mPoints.sort([](const Observation& a, const Observation& b) { return a.first->getId() < b.first->getId(); });
    // Needs the list free of nulls and sorted. Of several entries for one point the first
    // survives, which after the stable sort is the one that came first in the stream.
    std::unordered_set<const Point*> seen;
    mPoints.remove_if([&seen](const Observation& o) { return !seen.insert(o.first).second; });
}

// Runs after link, which has removed null points; the loops below dereference each one unchecked.
void Camera::postLink()
{
    Object::postLink();
    if (mId == -1)
        assignNewId();
    openImageFile();
    const double width = static_cast<double>(mWidth), height = static_cast<double>(mHeight);
    for (Observation& o : mPoints) {
        Eigen::Vector2d& p = o.second;
        // Written as a negated range so that NaN counts as out of range. At width 100, x is kept
        // from 1 to 98; anything else is replaced by the undistorted projection of the point, if
        // it has three coordinates.
        if (!(p(0) >= 1 && p(0) <= width - 2 && p(1) >= 1 && p(1) <= height - 2)) {
            const Eigen::MatrixXd& X = o.first->getPosition();
            if (X.size() >= 3)
                projectPoint(Eigen::Vector3d(X(0), X(1), X(2)), p, false);
        }
        o.first->addObservation(this, Eigen::MatrixXd(p));
    }
    // Streams older than Pelvar_0415 have no photo mask, so it is derived by distorting the
    // undistorted one. Two absent masks have equal sizes and are left alone.
    if (mCalibration && (mMask.getWidth() != mUndistortedMask.getWidth() ||
                         mMask.getHeight() != mUndistortedMask.getHeight()))
        mMask = mUndistortedMask.distort(mCalibration->getK(), mCalibration->getDistortion());
    for (Observation& o : mPoints)
        o.first->addCamera(this);
}

// Covers the objects save writes links to: calibration, points and neighbours. The walk continues
// through neighbours, so saving one camera also brings in theirs. A false from the base class
// stops it before any link is followed.
bool Camera::registerObjects(VeskCore::OutStream& stream)
{
    if (!Object::registerObjects(stream))
        return false;
    if (mCalibration)
        static_cast<VeskCore::Object*>(mCalibration.get())->registerObjects(stream);
    for (Observation& o : mPoints)
        if (o.first)
            static_cast<VeskCore::Object*>(o.first)->registerObjects(stream);
    for (Camera* n : mNeighbors)
        if (n)
            static_cast<VeskCore::Object*>(n)->registerObjects(stream);
    return true;
}

VeskCore::Pointer0<UndistortImage> Camera::createUndistortedImage(const std::string& folder, unsigned int width,
                                                                  unsigned int height, int mode, bool fillMasked,
                                                                  int interpolation)
{
    // The pending flag is cleared even when null is returned for lack of a valid photo or a
    // calibration.
    mUndistortionPending = false;
    if (!mImageValid || !mCalibration)
        return nullptr;
    return VeskCore::Pointer0<UndistortImage>(
        new UndistortImage(this, folder, width, height, mode, fillMasked, interpolation));
}

VeskCore::Pointer0<UndistortImage> Camera::createUndistortedImage(const std::string& folder, unsigned int maxResolution,
                                                                  int mode, bool fillMasked, int interpolation)
{
    mUndistortionPending = false;
    if (!mImageValid || !mCalibration)
        return nullptr;
    return VeskCore::Pointer0<UndistortImage>(new UndistortImage(this, folder, maxResolution, mode, fillMasked, interpolation));
}

VeskCore::Pointer0<UndistortImage> Camera::createUndistortedImage(const VeskCore::Settings* settings,
                                                                  unsigned int maxResolution, int mode, bool fillMasked,
                                                                  int interpolation)
{
    // Only picks the folder; the checks and the flag are handled by the overload it calls.
    return createUndistortedImage(MiravelDefaults::getTempPath(settings), maxResolution, mode, fillMasked, interpolation);
}

} // namespace DozuViD

/*
 * Keeps a 3-D point in step with its pixel measurements, which lie in two parallel lists: entry i
 * of mPoints was measured in entry i of mCameras. Adding or removing a measurement triangulates
 * again, while replacing both lists leaves the position alone until triangulate() is called.
 * Rotation, scaling, translation and transform act on the position and the known coordinates
 * alike. In the project file, save() and load() share one field order; link() then resolves the
 * loaded references, and postLink() needs the resolved cameras to work out pixels that older
 * streams lack.
 */
#include "Workspace/WorkspaceControlPoint.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/ObjectSystems/Stream.h"
#include "Workspace/PointTriangulation.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/internal/StreamChecks.h"

#include <Eigen/Geometry>

#include <cmath>
#include <limits>

VESK_DEFINE_CLASS_ID(WorkspaceControlPoint, ".WorkspaceControlPoint");

namespace VeskCore {
template <>
Object* makeAndLoad<WorkspaceControlPoint>(InStream& stream)
{
    // The tag constructor leaves mPosition empty. If load() stops early it can stay so, which is
    // why the methods below test for size 3 before reading components.
    auto* point = new WorkspaceControlPoint(WorkspaceControlPoint::LoadingTag{});
    static_cast<Object*>(point)->load(stream);
    return point;
}
} // namespace VeskCore

using WorkspaceStream::since;

namespace {

Eigen::VectorXd nanVector()
{
    return Eigen::VectorXd::Constant(3, std::numeric_limits<double>::quiet_NaN());
}

// An empty vector counts as NaN, so callers may read components once this returns false.
bool hasNaN(const Eigen::VectorXd& v) { return v.size() == 0 || v.hasNaN(); }

Eigen::VectorXd applyHomogeneous(const Eigen::Matrix4d& M, const Eigen::VectorXd& v)
{
    // The division by the fourth component lets the matrix scale as well: with an identity upper
    // part and a last row of (0, 0, 0, 2), the point (2, 4, 6) becomes (1, 2, 3).
    const Eigen::Vector4d h = M * Eigen::Vector4d(v(0), v(1), v(2), 1.0);
    return h.head<3>() / h(3);
}

} // namespace

WorkspaceControlPoint::WorkspaceControlPoint() : mPosition(Eigen::VectorXd::Zero(3)), mKnown(nanVector()) {}

WorkspaceControlPoint::WorkspaceControlPoint(LoadingTag) : mKnown(nanVector()) {}

WorkspaceControlPoint::~WorkspaceControlPoint() = default;

bool WorkspaceControlPoint::hasKnownCoordinates() const { return mKnown.size() == 3 && !mKnown.hasNaN(); }

void WorkspaceControlPoint::setMeasurements(const CameraList& cameras, const PointList& points)
{
    mCameras = cameras;
    mPoints = points;
}

void WorkspaceControlPoint::addMeasurement(const WorkspaceCamera& camera, const Eigen::VectorXd& position)
{
    mCameras.push_back(camera.getCamera());
    mPoints.push_back(position);
    triangulate();
}

void WorkspaceControlPoint::removeMeasurement(const WorkspaceCamera& camera) { removeMeasurement(camera.getCamera()); }

void WorkspaceControlPoint::removeMeasurement(const CameraPtr& camera)
{
    // Takes out the first entry of the camera, and the pixel at the same index so that the lists
    // stay parallel. The pixel list may be shorter, hence its own bounds test.
    for (std::size_t i = 0; i < mCameras.size(); ++i)
        if (mCameras[i].get() == camera.get()) {
            mCameras.erase(mCameras.begin() + static_cast<std::ptrdiff_t>(i));
            if (i < mPoints.size())
                mPoints.erase(mPoints.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    // Runs even when no entry matched. With fewer than two measurements left, the last position is
    // kept.
    triangulate();
}

Eigen::VectorXd WorkspaceControlPoint::measurement(const WorkspaceCamera& camera) const
{
    const CameraPtr engine = camera.getCamera();
    for (std::size_t i = 0; i < mCameras.size() && i < mPoints.size(); ++i)
        if (mCameras[i].get() == engine.get())
            return mPoints[i];
    // The empty vector tells "not measured" apart from a measurement at pixel (0, 0).
    return Eigen::VectorXd();
}

void WorkspaceControlPoint::triangulate()
{
    // The loop below indexes mPoints by camera, so a shorter pixel list must stop here.
    if (mCameras.size() < 2 || mPoints.size() < mCameras.size())
        return;
    ViewMap views;
    for (std::size_t i = 0; i < mCameras.size(); ++i)
        if (mCameras[i] && mPoints[i].size() >= 2)
            views[mCameras[i]] = Eigen::Vector2d(mPoints[i](0), mPoints[i](1));
    // Counted again because the map holds one view per camera and skips null cameras and
    // incomplete pixels: two entries of the same camera make one view, which cannot fix a depth.
    if (views.size() < 2)
        return;
    const Eigen::Vector3d X = triangulatePoint(views, true);
    mPosition = X;
}

Eigen::Vector3d WorkspaceControlPoint::linearTriangulation(const ViewMap& views, bool undistort)
{
    std::vector<Eigen::MatrixXd> cameras, observations;
    for (const auto& view : views) {
        double u = view.second(0), v = view.second(1);
        // Without a calibration the pixel is used as it stands. Otherwise u and v are corrected in
        // place, because the projection matrix is linear and cannot model lens distortion.
        const auto calibration = view.first->getCalibration();
        if (undistort && calibration)
            VeskCore::CvUtils::undistortPoint(u, v, calibration->getK(), calibration->getKInverse(),
                                     calibration->getDistortion());
        cameras.push_back(view.first->getProjectionMatrix());
        Eigen::MatrixXd o(2, 1);
        o << u, v;
        observations.push_back(o);
    }
    Eigen::MatrixXd point;
    VeskCore::CvUtils::triangulatePoint(cameras, observations, point, 10);
    // NaN marks a failed triangulation, so callers have to test the result before using it as a
    // position.
    if (point.size() < 3)
        return Eigen::Vector3d::Constant(std::numeric_limits<double>::quiet_NaN());
    return Eigen::Vector3d(point(0), point(1), point(2));
}

double WorkspaceControlPoint::knownCoordinatesError() const
{
    // Zero also means that there is nothing to compare, so check hasKnownCoordinates() before
    // reading it as a perfect match. Position (1, 2, 2) against known (0, 0, 0) gives 3.
    if (!hasKnownCoordinates() || mPosition.size() != 3)
        return 0.0;
    return (mPosition - mKnown).norm();
}

double WorkspaceControlPoint::reprojectionError(const CameraPtr& camera) const
{
    for (std::size_t i = 0; i < mCameras.size() && i < mPoints.size(); ++i) {
        // Testing the argument too keeps a null camera from matching a null list entry; it ends in
        // -1, which no distance can equal.
        if (mCameras[i].get() != camera.get() || !camera)
            continue;
        Eigen::Vector2d projected;
        if (mPosition.size() != 3 ||
            !camera->projectPoint(Eigen::Vector3d(mPosition(0), mPosition(1), mPosition(2)), projected, true))
            return -1.0;
        return (projected - mPoints[i].head<2>()).norm();
    }
    return -1.0;
}

double WorkspaceControlPoint::meanReprojectionError() const
{
    if (mCameras.empty() || mPosition.size() != 3)
        return 0.0;
    double sum = 0.0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < mCameras.size() && i < mPoints.size(); ++i) {
        // Null cameras count neither in the sum nor in n, so errors of 1 and 3 pixels beside a
        // null entry average to 2.
        if (!mCameras[i])
            continue;
        Eigen::Vector2d projected(0, 0);
        mCameras[i]->projectPoint(Eigen::Vector3d(mPosition(0), mPosition(1), mPosition(2)), projected, true);
        sum += (projected - mPoints[i].head<2>()).norm();
        ++n;
    }
    return n ? sum / static_cast<double>(n) : 0.0;
}

void WorkspaceControlPoint::rotate(const Eigen::Matrix3d& R)
{
    // Eigen evaluates the matrix product into a temporary before assigning, so the vector may
    // stand on both sides. Turning both points about the origin leaves knownCoordinatesError()
    // unchanged apart from rounding.
    if (mPosition.size() == 3)
        mPosition = R * mPosition;
    if (hasKnownCoordinates())
        mKnown = R * mKnown;
}

void WorkspaceControlPoint::rotate(const Eigen::Vector3d& axis, double angle)
{
    // The angle is in radians and the axis must have unit length; AngleAxisd does not normalise
    // it.
    rotate(Eigen::AngleAxisd(angle, axis).toRotationMatrix());
}

void WorkspaceControlPoint::scale(double s)
{
    // An empty position needs no test here, as scaling it does nothing. The error against the
    // known coordinates grows with the factor: 3 becomes 6 for s = 2.
    mPosition *= s;
    if (hasKnownCoordinates())
        mKnown *= s;
}

void WorkspaceControlPoint::translate(const Eigen::Vector3d& t)
{
    if (mPosition.size() == 3)
        mPosition += t;
    if (hasKnownCoordinates())
        mKnown += t;
}

void WorkspaceControlPoint::transform(const Eigen::Matrix4d& M)
{
    if (mPosition.size() == 3 && !hasNaN(mPosition))
        mPosition = applyHomogeneous(M, mPosition);
    if (hasKnownCoordinates())
        mKnown = applyHomogeneous(M, mKnown);
}

// ------------------------------------------------------------ stream

std::int64_t WorkspaceControlPoint::getStreamingSize(const std::string& version) const
{
    // Must match the fields of save() and load() byte for byte: the count, 4 bytes per camera link
    // and three doubles, then the parts added by later versions. Two measurements in the newest
    // layout take 4 + 8 + 24 + 32 + 24 + 8 = 100 bytes beyond the base part.
    std::int64_t size = Object::getStreamingSize(version) + 4 + 4 * static_cast<std::int64_t>(mCameras.size()) + 24;
    if (since(version, "Pelvar_0410"))
        size += 16 * static_cast<std::int64_t>(mPoints.size());
    if (since(version, "Pelvar_0421"))
        size += 24;
    if (since(version, "Pelvar_0429"))
        size += 8;
    return size;
}

void WorkspaceControlPoint::save(VeskCore::OutStream& stream)
{
    const std::uint64_t start = stream.getBytesWritten();
    Object::save(stream);
    // Both lists have one entry per measurement.
    mPoints.resize(mCameras.size(), Eigen::VectorXd::Zero(2));
    // One count serves both lists, which is why they were brought to equal length first.
    stream.write(static_cast<std::int32_t>(mCameras.size()));
    for (const CameraPtr& c : mCameras)
        stream.writeLink(c);
    // Three doubles are written even for an empty position, since the computed size has a fixed 24
    // bytes for them.
    for (int i = 0; i < 3; ++i)
        stream.write(mPosition.size() == 3 ? mPosition(i) : 0.0);
    for (const Eigen::VectorXd& p : mPoints) {
        stream.write(p.size() >= 2 ? p(0) : 0.0);
        stream.write(p.size() >= 2 ? p(1) : 0.0);
    }
    for (int i = 0; i < 3; ++i)
        stream.write(mKnown.size() == 3 ? mKnown(i) : std::numeric_limits<double>::quiet_NaN());
    // A related element that is not written to this stream is saved as none.
    const VeskCore::Object* related = mRelated.getObject().get();
    stream.write(static_cast<std::int32_t>(stream.getId(related)));
    stream.write(static_cast<std::int32_t>(related && !stream.getId(related) ? WorkspaceObject::Null
                                                                               : mRelated.getType()));
    stream.checkSavedSize(start, WorkspaceControlPoint::getStreamingSize(stream.getVersion()));
}

void WorkspaceControlPoint::load(VeskCore::InStream& stream)
{
    const std::uint64_t start = stream.getBytesRead();
    const std::string version = stream.getVersion();
    Object::load(stream);
    mCameras.clear();
    mPoints.clear();
    mLoadedRelated = false;
    std::int32_t n = 0;
    // The count comes from the stream, so it is checked before it sizes a list; 4 is the size of
    // one link.
    if (!stream.read(n) || !WorkspaceStream::checkCount(stream, n, 4))
        return;
    mCameras.resize(static_cast<std::size_t>(n));
    for (CameraPtr& c : mCameras)
        if (!stream.readLink(c))
            return;
    mPosition.resize(3);
    for (int i = 0; i < 3; ++i)
        if (!stream.read(mPosition(i)))
            return;
    // Older streams hold no pixels. The list then stays empty, which is the signal for postLink()
    // to compute them.
    if (since(version, "Pelvar_0410")) {
        if (!WorkspaceStream::checkCount(stream, n, 16))
            return;
        mPoints.assign(static_cast<std::size_t>(n), Eigen::VectorXd::Zero(2));
        for (Eigen::VectorXd& p : mPoints)
            if (!stream.read(p(0)) || !stream.read(p(1)))
                return;
    }
    if (since(version, "Pelvar_0421")) {
        if (mKnown.size() != 3) {
            VESK_FAIL("invalid world position size");
            mKnown = nanVector();
        }
        for (int i = 0; i < 3; ++i)
            if (!stream.read(mKnown(i)))
                return;
    }
    if (since(version, "Pelvar_0429")) {
        std::int32_t type = 0;
        if (!stream.readLink(mRelated.getObject()) || !stream.read(type))
            return;
        // The link was read straight into the object reference, so this call adds the type that
        // belongs to it.
        mRelated.setObject(mRelated.getObject(), type);
        // Set only after both reads succeeded, so that link() does not resolve a reference that
        // was never read.
        mLoadedRelated = true;
    } else {
        mRelated = WorkspaceObject::meta();
    }
    stream.checkLoadedSize(start, getClassId(), WorkspaceControlPoint::getStreamingSize(version));
}

void WorkspaceControlPoint::link(VeskCore::InStream& stream)
{
    Object::link(stream);
    for (CameraPtr& c : mCameras)
        stream.resolveLink(c);
    if (mLoadedRelated) {
        stream.resolveLink(mRelated.getObject());
        // A reference that resolves to nothing falls back to the same value that older streams
        // get.
        if (mRelated.isNull())
            mRelated = WorkspaceObject::meta();
    }
}

void WorkspaceControlPoint::postLink()
{
    Object::postLink();
    // Pixels read from the stream are measurements and must not be replaced by projections.
    if (!mPoints.empty())
        return;
    for (const CameraPtr& c : mCameras) {
        Eigen::Vector2d projected(0, 0);
        if (!c || mPosition.size() != 3 ||
            !c->projectPoint(Eigen::Vector3d(mPosition(0), mPosition(1), mPosition(2)), projected, false))
            projected.setZero();
        // An entry is added even when the projection fails, as (0, 0), to keep the index shared
        // with mCameras.
        mPoints.push_back(projected);
    }
}

bool WorkspaceControlPoint::registerObjects(VeskCore::OutStream& stream)
{
    if (!Object::registerObjects(stream))
        return false;
    // The cameras are registered along with the point so that save() can link to them. The related
    // element is not, so save() has to cope with one that has no id.
    for (CameraPtr& c : mCameras)
        if (c)
            static_cast<VeskCore::Object*>(c.get())->registerObjects(stream);
    return true;
}

/*
 * Keeps the marks of one point in several cameras, one marker item per camera in mItems, and works
 * out a 3D position from them. Adding or removing a mark runs a fixed chain: validity from the
 * number of marks, then triangulation, then the mean reprojection error, which the markers receive
 * as their residual; moving a mark starts at triangulation. The close cameras are refreshed
 * separately, when marks come or go and on mouse release, not during a move. The reference camera,
 * at first the one marked first, supplies the pixel whose epipolar line is drawn in other cameras.
 * Undefined numbers are NaN, and a valid point can still have a NaN position.
 */
#include "Interface/PhotoViews/CamerasPoint.h"

#include <cmath>
#include <limits>
#include <vector>

#include <QSet>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Point.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/CamerasPointMatcher.h"
#include "Interface/PhotoViews/GraphicsCameraPointItem.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/Math/EpipolarSegment.h"

namespace {

constexpr double camerasPointNaN = std::numeric_limits<double>::quiet_NaN();

// What the geometry needs of an observing camera; false when the camera
// is not oriented and calibrated.
struct CameraGeometry {
    Eigen::MatrixXd P, K, inverseK;
    Eigen::VectorXd distortion;
    VeskCore::Pointer0<DozuViD::Camera> engine;
};

// On false the geometry may be partly filled, engine included, so callers drop it. The matrices
// are copied out of the engine camera and no longer depend on it.
bool cameraGeometry(const WorkspaceCameraPtr& camera, CameraGeometry& geometry)
{
    geometry.engine = camera ? camera->getCamera() : VeskCore::Pointer0<DozuViD::Camera>();
    if (!geometry.engine)
        return false;
    const auto calibration = geometry.engine->getCalibration();
    const Eigen::MatrixXd& P = geometry.engine->getProjectionMatrix();
    if (!calibration || P.rows() != 3 || P.cols() != 4)
        return false;
    geometry.P = P;
    geometry.K = calibration->getK();
    geometry.inverseK = calibration->getKInverse();
    geometry.distortion = calibration->getDistortion();
    return geometry.K.rows() == 3 && geometry.K.cols() == 3;
}

// The function-local static makes the registration run once per process, when the first point is
// constructed. Queued signal connections need the pointer type registered.
void registerCamerasPointType()
{
    static const bool registered = [] {
        qRegisterMetaType<CamerasPoint*>("CamerasPoint*");
        return true;
    }();
    (void)registered;
}

} // namespace

// The other constructors delegate here. mPosition copies mFallbackPosition, so the class must
// declare mFallbackPosition first: members are initialised in declaration order, not in the order
// of this list.
CamerasPoint::CamerasPoint(const QString& name, double pointSize, const QColor& color, QObject* parent)
    : QObject(parent),
      mFallbackPosition(Eigen::Vector3f::Constant(std::numeric_limits<float>::quiet_NaN())),
      mPosition(mFallbackPosition),
      mReprojectionError(camerasPointNaN),
      mName(name),
      mPointSize(pointSize),
      mColor(color)
{
    registerCamerasPointType();
}

CamerasPoint::CamerasPoint(const QString& name, QObject* parent) : CamerasPoint(name, 0.0, QColor(), parent) {}

CamerasPoint::CamerasPoint(double pointSize, const QColor& color, QObject* parent)
    : CamerasPoint(QString(), pointSize, color, parent)
{
}

CamerasPoint::CamerasPoint(QObject* parent) : CamerasPoint(QString(), 0.0, QColor(), parent) {}

// Returns null for a null camera or one that already has a mark; the existing mark is not moved.
// The point keeps hold of the returned marker and deletes it in removeObservation.
GraphicsCameraPointItem* CamerasPoint::addObservation(const WorkspaceCameraPtr& camera, const QPointF& position)
{
    if (!camera || mItems.contains(camera))
        return nullptr;
    // Must be tested before the insert below, while an empty map still means that this is the
    // first mark.
    if (mItems.isEmpty())
        mReferenceCamera = camera;
    auto* item = new GraphicsCameraPointItem(camera, position, mName, mPointSize, mColor);
    item->setLabelVisible(mLabelVisible);
    item->setItemEnabled(mEnabled);
    // The marker has to be in the map first, since the updates work from mItems. Validity then
    // comes before position, because updatePosition reads mValid: the second mark turns the point
    // valid and is triangulated in the same call.
    mItems.insert(camera, item);
    updateValid();
    updatePosition();
    updateCloseCameras();
    // Connected last, so that nothing the marker emits during its setup reaches this point.
    connect(item, &GraphicsCameraPointItem::positionChanged, this, &CamerasPoint::onPointPositionChanged);
    connect(item, &GraphicsCameraPointItem::mouseReleased, this, &CamerasPoint::onPointMouseReleased);
    // A scene that goes first takes its markers with it: the point forgets
    // them instead of keeping dangling items.
    connect(item, &QObject::destroyed, this, [this](QObject* gone) { forgetDestroyedItem(gone); });
    return item;
}

GraphicsCameraPointItem* CamerasPoint::addObservation(const WorkspaceCameraPtr& camera, double x, double y)
{
    return addObservation(camera, QPointF(x, y));
}

// Needs at least one existing mark to match from. The marks are passed in pixels as they stand,
// not undistorted. A score equal to the minimum is accepted, and a rejected match leaves the point
// unchanged.
GraphicsCameraPointItem* CamerasPoint::addObservationByMatching(const ApplicationContext& context,
                                                                const WorkspaceCameraPtr& camera, double minimumScore)
{
    if (!camera || mItems.contains(camera) || mItems.isEmpty())
        return nullptr;
    CamerasPointMatcher::Marks marks;
    for (auto it = mItems.constBegin(); it != mItems.constEnd(); ++it) {
        Eigen::VectorXd mark(2);
        mark << it.value()->position().x(), it.value()->position().y();
        marks[it.key()] = mark;
    }
    std::unique_ptr<CamerasPointMatcher> matcher = context.createPointMatcher(7, 5, 10.0);
    if (!matcher)
        return nullptr;
    Eigen::VectorXd found;
    const double score = matcher->matchPoint(marks, camera, found);
    // A NaN score fails the comparison too.
    if (!(score >= minimumScore) || found.size() < 2 || !std::isfinite(found(0)) || !std::isfinite(found(1)))
        return nullptr;
    return addObservation(camera, found(0), found(1));
}

void CamerasPoint::removeObservation(const WorkspaceCameraPtr& camera)
{
    // A copy: the argument may be a key of the map entry that goes.
    const WorkspaceCameraPtr removed = camera;
    if (!removed || !mItems.contains(removed))
        return;
    // Taken out of the map before deletion: the delete emits destroyed, and forgetDestroyedItem
    // then finds no entry, so the removal is not handled twice.
    delete mItems.take(removed);
    afterRemoval(removed);
    updateCloseCameras();
}

// Called from the QObject destructor, when the marker part of the object is already gone. Only
// addresses are compared; no marker method may be called on it.
void CamerasPoint::forgetDestroyedItem(QObject* gone)
{
    for (auto it = mItems.begin(); it != mItems.end(); ++it)
        if (static_cast<QObject*>(it.value()) == gone) {
            const WorkspaceCameraPtr camera = it.key();
            mItems.erase(it);
            afterRemoval(camera);
            updateCloseCameras();
            return;
        }
}

// Each step is a full removal with its signals. With three marks, the point is still valid after
// the first step, invalid after the second, and has no reference camera after the third.
void CamerasPoint::clearObservations()
{
    while (!mItems.isEmpty()) {
        const WorkspaceCameraPtr last = mItems.lastKey();
        removeObservation(last);
    }
}

// The camera must already be out of mItems, or it could be chosen as reference again. The new
// reference is the first in key order, not the oldest mark. Callers refresh the close cameras
// themselves.
void CamerasPoint::afterRemoval(const WorkspaceCameraPtr& camera)
{
    if (camera == mReferenceCamera)
        mReferenceCamera = mItems.isEmpty() ? WorkspaceCameraPtr() : mItems.firstKey();
    updateValid();
    updatePosition();
}

// A camera without a mark gives a NaN pair, so test the result before using it as a pixel.
QPointF CamerasPoint::observation(const WorkspaceCameraPtr& camera) const
{
    const GraphicsCameraPointItem* marker = mItems.value(camera, nullptr);
    return marker ? marker->position() : QPointF(camerasPointNaN, camerasPointNaN);
}

QMap<WorkspaceCameraPtr, QPointF> CamerasPoint::observations() const
{
    QMap<WorkspaceCameraPtr, QPointF> out;
    for (auto it = mItems.constBegin(); it != mItems.constEnd(); ++it)
        out.insert(it.key(), it.value()->position());
    return out;
}

// Emits only on a change, and before updatePosition runs: a slot on validChanged still reads the
// previous position and error.
void CamerasPoint::setValid(bool valid)
{
    if (valid == mValid)
        return;
    mValid = valid;
    emit validChanged(this);
}

void CamerasPoint::updateValid() { setValid(mItems.size() > 1); }

// The error is computed from mPosition, so the position is set first. All markers get the same
// mean, not their own distance, and the signal goes out even when the value is unchanged.
void CamerasPoint::updatePosition()
{
    if (mValid)
        mPosition = triangulate().cast<float>();
    else
        mPosition = mFallbackPosition;
    mReprojectionError = mValid ? meanReprojectionError() : camerasPointNaN;
    for (GraphicsCameraPointItem* marker : mItems)
        marker->setResidual(mReprojectionError);
    emit reprojectionErrorChanged(this);
}

// One camera without orientation or calibration makes the whole result NaN; it is not left out in
// favour of the others.
Eigen::Vector3d CamerasPoint::triangulate() const
{
    const Eigen::Vector3d undefined = Eigen::Vector3d::Constant(camerasPointNaN);
    std::vector<Eigen::MatrixXd> projections, pixels;
    for (auto it = mItems.constBegin(); it != mItems.constEnd(); ++it) {
        CameraGeometry geometry;
        if (!cameraGeometry(it.key(), geometry))
            return undefined;
        // Local copies, because undistortPoint changes them in place; the marker keeps its raw
        // pixel.
        double u = it.value()->position().x(), v = it.value()->position().y();
        VeskCore::CvUtils::undistortPoint(u, v, geometry.K, geometry.inverseK, geometry.distortion);
        Eigen::MatrixXd pixel(2, 1);
        pixel << u, v;
        projections.push_back(geometry.P);
        pixels.push_back(pixel);
    }
    if (projections.size() < 2)
        return undefined;
    Eigen::MatrixXd point;
    if (projections.size() == 2)
        VeskCore::CvUtils::triangulateIterative(projections, pixels, point, 20);
    else
        VeskCore::CvUtils::triangulateRays(projections, pixels, point, 100000.0);
    if (point.rows() < 3 || point.cols() < 1)
        return undefined;
    return point.col(0).head<3>();
}

// The mean pixel distance between marks and projected position: offsets of (3, 4) and (0, 1) are 5
// and 1 pixels long and give 3. One camera without engine or calibration makes it NaN.
double CamerasPoint::meanReprojectionError() const
{
    if (!mPosition.allFinite() || mItems.isEmpty())
        return camerasPointNaN;
    const Eigen::Vector3d X = mPosition.cast<double>();
    double sum = 0.0;
    for (auto it = mItems.constBegin(); it != mItems.constEnd(); ++it) {
        const auto engine = it.key()->getCamera();
        if (!engine || !engine->getCalibration())
            return camerasPointNaN;
        Eigen::Vector2d projected;
        engine->projectPoint(X, projected, true);
        sum += (projected - Eigen::Vector2d(it.value()->position().x(), it.value()->position().y())).norm();
    }
    return sum / static_cast<double>(mItems.size());
}

// Without marks, all of mCameras count as close. Otherwise those count that see some engine point
// also seen by a marked camera, each once, in the order they are met; a marked camera can itself
// be listed.
void CamerasPoint::updateCloseCameras()
{
    if (mItems.isEmpty()) {
        mCloseCameras = mCameras;
    } else {
        // Keyed by engine address, since the points name their cameras by raw engine pointer. If
        // two candidates share an engine camera, the later one replaces the earlier.
        QMap<const DozuViD::Camera*, WorkspaceCameraPtr> candidates;
        for (const WorkspaceCameraPtr& candidate : mCameras)
            if (candidate && candidate->getCamera())
                candidates.insert(candidate->getCamera().get(), candidate);
        QList<WorkspaceCameraPtr> result;
        QSet<const WorkspaceCamera*> taken;
        for (auto it = mItems.constBegin(); it != mItems.constEnd(); ++it) {
            const auto engine = it.key()->getCamera();
            if (!engine)
                continue;
            for (const DozuViD::Camera::Observation& observation : engine->getPoints()) {
                if (!observation.first)
                    continue;
                for (const DozuViD::Camera* seeing : observation.first->getCameras()) {
                    const auto found = candidates.constFind(seeing);
                    if (found != candidates.constEnd() && !taken.contains(found.value().get())) {
                        taken.insert(found.value().get());
                        result.append(found.value());
                    }
                }
            }
        }
        mCloseCameras = result;
    }
    emit closeCamerasChanged(this);
}

void CamerasPoint::onPointPositionChanged(WorkspaceCameraPtr, QPointF) { updatePosition(); }

// The modifiers must match exactly; an extra key held down prevents removal. The close cameras are
// refreshed after either outcome, which also covers the moves made before the release.
void CamerasPoint::onPointMouseReleased(WorkspaceCameraPtr camera, QPointF, Qt::KeyboardModifiers modifiers)
{
    if (modifiers == mRemoveModifiers && mItems.contains(camera)) {
        // The marker is still inside its own event handler: it goes on the
        // next turn of the event loop.
        GraphicsCameraPointItem* marker = mItems.take(camera);
        // Also drops the destroyed connection, so the later deletion does not call back into this
        // point.
        marker->disconnect(this);
        marker->hide();
        marker->deleteLater();
        afterRemoval(camera);
    }
    updateCloseCameras();
}

// The path is empty for the reference camera itself, when geometry is lacking or when no segment
// is found. The target camera needs no mark of its own.
QPainterPath CamerasPoint::epipolarPath(const WorkspaceCameraPtr& camera, const QRect& rect, int segments) const
{
    if (segments < 2)
        segments = 2;
    if (!camera || !mReferenceCamera || camera == mReferenceCamera || !mItems.contains(mReferenceCamera))
        return QPainterPath();
    CameraGeometry reference, target;
    if (!cameraGeometry(mReferenceCamera, reference) || !cameraGeometry(camera, target))
        return QPainterPath();
    const QPointF seen = mItems.value(mReferenceCamera)->position();
    double u = seen.x(), v = seen.y();
    VeskCore::CvUtils::undistortPoint(u, v, reference.K, reference.inverseK, reference.distortion);

    VeskCore::EpipolarSegment segment(reference.P, target.P);
    segment.setImageRect(rect.x(), rect.y(), rect.width(), rect.height());
    if (!segment.compute(u, v))
        return QPainterPath();
    const Eigen::Vector2d S = segment.getStart().head<2>(), D = segment.getDirection().head<2>();
    const Eigen::Vector2d P0 = S + segment.getStartExtent() * D, P1 = S + segment.getEndExtent() * D;
    // With 4 segments from (0, 0) to (100, 40) the step is (25, 10), and the loop visits 5
    // vertices, both ends included.
    const Eigen::Vector2d step = (P1 - P0) / segments;
    QPainterPath path;
    for (int i = 0; i <= segments; ++i) {
        const Eigen::Vector2d V = P0 + i * step;
        double x = V(0), y = V(1);
        // The epipolar line is straight only without distortion. Distorting each sample bends it
        // to fit the photo, which is why it is drawn in pieces.
        VeskCore::CvUtils::distortPoint(x, y, target.K, target.inverseK, target.distortion);
        if (i == 0)
            path.moveTo(x, y);
        else
            path.lineTo(x, y);
    }
    return path;
}

// As in the setters below, the value goes to the present markers and is stored for those that
// addObservation creates later.
void CamerasPoint::setColor(const QColor& color)
{
    for (GraphicsCameraPointItem* marker : mItems)
        marker->setColor(color);
    mColor = color;
}

void CamerasPoint::setName(const QString& name)
{
    for (GraphicsCameraPointItem* marker : mItems)
        marker->setText(name);
    mName = name;
}

void CamerasPoint::setPointSize(double size)
{
    for (GraphicsCameraPointItem* marker : mItems)
        marker->setRadius(size);
    mPointSize = size;
}

void CamerasPoint::setEnabled(bool enabled)
{
    if (enabled == mEnabled)
        return;
    for (GraphicsCameraPointItem* marker : mItems)
        marker->setItemEnabled(enabled);
    mEnabled = enabled;
}

void CamerasPoint::setLabelVisible(bool visible)
{
    if (visible == mLabelVisible)
        return;
    for (GraphicsCameraPointItem* marker : mItems)
        marker->setLabelVisible(visible);
    mLabelVisible = visible;
}

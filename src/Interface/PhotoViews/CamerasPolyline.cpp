/*
 * Passes appearance, candidate cameras and the enabled state down to the points and gathers their
 * results back up. Values shared with the points are written to the existing ones and stored, so
 * that addPoint can give them to later ones. In the other direction, a point's signal makes a slot
 * recompute its summary over the whole list; the mean error and close cameras are then announced
 * on every recomputation, validity only when it flips.
 */
#include "Interface/PhotoViews/CamerasPolyline.h"

#include <cmath>
#include <limits>

#include <QSet>

#include "Interface/PhotoViews/CamerasPoint.h"

namespace {
constexpr double camerasPolylineNaN = std::numeric_limits<double>::quiet_NaN();

void registerCamerasPolylineType()
{
    // The static initialiser runs once, however many polylines are made. The pointer type must be
    // known to Qt by name for queued connections to carry it.
    static const bool registered = [] {
        qRegisterMetaType<CamerasPolyline*>("CamerasPolyline*");
        return true;
    }();
    (void)registered;
}
} // namespace

CamerasPolyline::CamerasPolyline(const QString& name, double pointSize, double lineWidth, const QColor& color,
                                 QObject* parent)
    : QObject(parent),
      mMeanReprojectionError(camerasPolylineNaN),
      mName(name),
      mPointSize(pointSize),
      mLineWidth(lineWidth),
      mColor(color)
{
    registerCamerasPolylineType();
}

CamerasPolyline::CamerasPolyline(const QString& name, QObject* parent)
    : CamerasPolyline(name, 1.0, 1.0, QColor(), parent)
{
}

CamerasPolyline::CamerasPolyline(double pointSize, double lineWidth, const QColor& color, QObject* parent)
    : CamerasPolyline(QString(), pointSize, lineWidth, color, parent)
{
}

CamerasPolyline::CamerasPolyline(QObject* parent) : CamerasPolyline(QString(), 1.0, 1.0, QColor(), parent) {}

CamerasPoint* CamerasPolyline::addPoint(const QString& name)
{
    auto* point = new CamerasPoint(name, mPointSize, mColor, this);
    point->setCameras(mCameras);
    point->setLabelVisible(mLabelsVisible);
    point->setEnabled(mEnabled);
    point->setRemoveModifiers(mRemoveModifiers);
    mPoints.append(point);
    // The new point counts at once: a valid polyline stays valid only if this point is valid too.
    // The signals are connected afterwards, so the set-up calls above do not reach the slots.
    updateValid();
    connect(point, &CamerasPoint::closeCamerasChanged, this, &CamerasPolyline::onPointCloseCamerasChanged);
    connect(point, &CamerasPoint::reprojectionErrorChanged, this, &CamerasPolyline::onPointReprojectionErrorChanged);
    connect(point, &CamerasPoint::validChanged, this, &CamerasPolyline::onPointValidChanged);
    return point;
}

void CamerasPolyline::removePoint(CamerasPoint* point)
{
    if (!point)
        return;
    // Removal can make the polyline valid: with points valid, valid, invalid, taking out the third
    // leaves two valid ones.
    mPoints.removeOne(point);
    updateValid();
}

QList<CamerasPoint*> CamerasPolyline::pathPoints() const
{
    // Works on a copy, so the repeated first point never enters mPoints. Closed A, B, C gives A,
    // B, C, A while pointCount stays 3.
    QList<CamerasPoint*> path = mPoints;
    if (mClosed && !path.isEmpty())
        path.append(path.first());
    return path;
}

QList<QPointF> CamerasPolyline::positions(const WorkspaceCameraPtr& camera) const
{
    // Entry i belongs to entry i of pathPoints; a point not seen in the camera keeps its slot as
    // NaN, so drawing code must test for it.
    QList<QPointF> out;
    for (const CamerasPoint* point : pathPoints())
        out.append(point->hasObservation(camera) ? point->observation(camera)
                                                 : QPointF(camerasPolylineNaN, camerasPolylineNaN));
    return out;
}

void CamerasPolyline::setCameras(const QList<WorkspaceCameraPtr>& cameras)
{
    for (CamerasPoint* point : mPoints)
        point->setCameras(cameras);
    mCameras = cameras;
}

void CamerasPolyline::setValid(bool valid)
{
    if (valid == mValid)
        return;
    // Stored before the signal, so slots that call isValid read the new state. A value set from
    // outside lasts until the next updateValid.
    mValid = valid;
    emit validChanged(this);
}

void CamerasPolyline::updateValid()
{
    // Needs at least two points and every one of them valid; an empty list is therefore invalid.
    bool valid = mPoints.size() >= 2;
    for (const CamerasPoint* point : mPoints)
        valid = valid && point->isValid();
    setValid(valid);
}

double CamerasPolyline::lineWidth() const { return mEnabled ? mLineWidth : mLineWidth * 0.5; }

void CamerasPolyline::setPointSize(double size)
{
    for (CamerasPoint* point : mPoints)
        point->setPointSize(size);
    mPointSize = size;
}

void CamerasPolyline::setColor(const QColor& color)
{
    for (CamerasPoint* point : mPoints)
        point->setColor(color);
    mColor = color;
}

void CamerasPolyline::setLabelsVisible(bool visible)
{
    for (CamerasPoint* point : mPoints)
        point->setLabelVisible(visible);
    mLabelsVisible = visible;
}

void CamerasPolyline::setRemoveModifiers(Qt::KeyboardModifiers modifiers)
{
    for (CamerasPoint* point : mPoints)
        point->setRemoveModifiers(modifiers);
    mRemoveModifiers = modifiers;
}

void CamerasPolyline::setEnabled(bool enabled)
{
    if (enabled == mEnabled)
        return;
    for (CamerasPoint* point : mPoints)
        point->setEnabled(enabled);
    mEnabled = enabled;
}

void CamerasPolyline::onPointCloseCamerasChanged()
{
    // Union in order of first appearance, compared by camera object: lists 1, 2 and 2, 3 give 1,
    // 2, 3.
    QList<WorkspaceCameraPtr> cameras;
    QSet<const WorkspaceCamera*> seen;
    for (const CamerasPoint* point : mPoints)
        for (const WorkspaceCameraPtr& camera : point->closeCameras())
            if (!seen.contains(camera.get())) {
                seen.insert(camera.get());
                cameras.append(camera);
            }
    mCloseCameras = cameras;
    emit closeCamerasChanged(this);
}

void CamerasPolyline::onPointReprojectionErrorChanged()
{
    // Points without an error (NaN) are left out, as one of them would turn the whole sum into
    // NaN: 0.5, NaN, 1.5 gives 1.0. With no usable error the mean is NaN.
    double sum = 0.0;
    int count = 0;
    for (const CamerasPoint* point : mPoints)
        if (!std::isnan(point->reprojectionError())) {
            sum += point->reprojectionError();
            ++count;
        }
    mMeanReprojectionError = count ? sum / count : camerasPolylineNaN;
    emit meanReprojectionErrorChanged(this);
}

void CamerasPolyline::onPointValidChanged() { updateValid(); }

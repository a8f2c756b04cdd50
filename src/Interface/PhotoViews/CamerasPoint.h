#pragma once
// One 3-D point marked in several photos. It makes one marker item per
// observing camera (the caller puts each into that camera's scene),
// triangulates the point from the observations whenever they change, shows
// the mean reprojection error in every marker's label, finds the close
// cameras (candidates sharing tie points with the observing cameras) and
// draws the epipolar curve of the first observation in another photo.
// Positions are photo pixels (origin top-left, y down); the 3-D position is
// kept in single precision, computed in double.
#include <QColor>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QRect>
#include <QString>

#include <Eigen/Core>

#include "Workspace/WorkspaceCamera.h"

class ApplicationContext;
class GraphicsCameraPointItem;

class CamerasPoint : public QObject {
    Q_OBJECT
public:
    CamerasPoint(const QString& name, double pointSize, const QColor& color, QObject* parent = nullptr);
    CamerasPoint(const QString& name, QObject* parent = nullptr);
    CamerasPoint(double pointSize, const QColor& color, QObject* parent = nullptr);
    explicit CamerasPoint(QObject* parent = nullptr);

    // The new marker, or null for a null or already observing camera.
    GraphicsCameraPointItem* addObservation(const WorkspaceCameraPtr& camera, const QPointF& position);
    GraphicsCameraPointItem* addObservation(const WorkspaceCameraPtr& camera, double x, double y);
    // Finds the point in the camera's photo with the context's image
    // matcher and adds it there when the score reaches minimumScore; null
    // otherwise (also without an observation to match from, or without a
    // matcher).
    GraphicsCameraPointItem* addObservationByMatching(const ApplicationContext& context,
                                                      const WorkspaceCameraPtr& camera, double minimumScore);
    // Deletes the camera's marker at once.
    void removeObservation(const WorkspaceCameraPtr& camera);
    void clearObservations();
    bool hasObservation(const WorkspaceCameraPtr& camera) const { return mItems.contains(camera); }
    // NaN, NaN for a camera without observation.
    QPointF observation(const WorkspaceCameraPtr& camera) const;
    QMap<WorkspaceCameraPtr, QPointF> observations() const;
    QList<WorkspaceCameraPtr> observedCameras() const { return mItems.keys(); }
    GraphicsCameraPointItem* item(const WorkspaceCameraPtr& camera) const { return mItems.value(camera, nullptr); }
    QMap<WorkspaceCameraPtr, GraphicsCameraPointItem*> items() const { return mItems; }

    // The candidate cameras; setting them recomputes nothing.
    QList<WorkspaceCameraPtr> cameras() const { return mCameras; }
    void setCameras(const QList<WorkspaceCameraPtr>& cameras) { mCameras = cameras; }
    QList<WorkspaceCameraPtr> closeCameras() const { return mCloseCameras; }
    WorkspaceCameraPtr referenceCamera() const { return mReferenceCamera; }
    void setReferenceCamera(const WorkspaceCameraPtr& camera) { mReferenceCamera = camera; }
    bool hasReferenceCamera() const { return static_cast<bool>(mReferenceCamera); }

    Eigen::Vector3f position() const { return mPosition; }
    double reprojectionError() const { return mReprojectionError; }
    bool isValid() const { return mValid; }
    void setValid(bool valid);
    void setRemoveModifiers(Qt::KeyboardModifiers modifiers) { mRemoveModifiers = modifiers; }
    Qt::KeyboardModifiers removeModifiers() const { return mRemoveModifiers; }

    // The curve in the camera's photo on which the point must lie given its
    // reference observation: `segments` (at least 2) straight pieces between
    // points evenly spaced on the undistorted epipolar line clipped to rect,
    // each vertex put through the camera's lens. Empty when unusable.
    QPainterPath epipolarPath(const WorkspaceCameraPtr& camera, const QRect& rect, int segments) const;

    QColor color() const { return mColor; }
    void setColor(const QColor& color);
    QString name() const { return mName; }
    void setName(const QString& name);
    double pointSize() const { return mPointSize; }
    void setPointSize(double size);
    bool isEnabled() const { return mEnabled; }
    void setEnabled(bool enabled);
    bool isLabelVisible() const { return mLabelVisible; }
    void setLabelVisible(bool visible);

signals:
    void reprojectionErrorChanged(CamerasPoint* camerasPoint);
    void closeCamerasChanged(CamerasPoint* camerasPoint);
    void validChanged(CamerasPoint* camerasPoint);

protected slots:
    void onPointPositionChanged(WorkspaceCameraPtr camera, QPointF scenePosition);
    void onPointMouseReleased(WorkspaceCameraPtr camera, QPointF scenePosition, Qt::KeyboardModifiers modifiers);

private:
    void afterRemoval(const WorkspaceCameraPtr& camera);
    void forgetDestroyedItem(QObject* gone);
    void updateValid();
    void updatePosition();
    Eigen::Vector3d triangulate() const;
    double meanReprojectionError() const;
    void updateCloseCameras();

    Eigen::Vector3f mFallbackPosition;
    Eigen::Vector3f mPosition;
    QMap<WorkspaceCameraPtr, GraphicsCameraPointItem*> mItems;
    QList<WorkspaceCameraPtr> mCameras;
    WorkspaceCameraPtr mReferenceCamera;
    QList<WorkspaceCameraPtr> mCloseCameras;
    double mReprojectionError;
    QString mName;
    double mPointSize = 0.0;
    QColor mColor;
    bool mLabelVisible = true;
    bool mEnabled = true;
    bool mValid = false;
    Qt::KeyboardModifiers mRemoveModifiers = Qt::AltModifier;
};

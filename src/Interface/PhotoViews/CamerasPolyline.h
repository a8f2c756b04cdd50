#pragma once
// A 3-D polyline marked in photos: an ordered list of multi-camera points
// made with the polyline's appearance. It keeps the summary values up to
// date from the points' signals (mean reprojection error, union of close
// cameras, validity), gives the 2-D vertices to draw over any photo, and
// remembers the point being edited.
#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>

#include "Workspace/WorkspaceCamera.h"

class CamerasPoint;

class CamerasPolyline : public QObject {
    Q_OBJECT
public:
    CamerasPolyline(const QString& name, double pointSize, double lineWidth, const QColor& color,
                    QObject* parent = nullptr);
    CamerasPolyline(const QString& name, QObject* parent = nullptr);
    CamerasPolyline(double pointSize, double lineWidth, const QColor& color, QObject* parent = nullptr);
    explicit CamerasPolyline(QObject* parent = nullptr);

    // A new point, a child of the polyline, appended.
    CamerasPoint* addPoint(const QString& name);
    CamerasPoint* addPoint() { return addPoint(QString()); }
    // Takes the first occurrence out of the list; the point is neither
    // deleted nor disconnected.
    void removePoint(CamerasPoint* point);
    QList<CamerasPoint*> points() const { return mPoints; }
    // The points, and the first again when closed.
    QList<CamerasPoint*> pathPoints() const;
    int pointCount() const { return mPoints.size(); }
    // Per path point its observation in the camera, else NaN, NaN.
    QList<QPointF> positions(const WorkspaceCameraPtr& camera) const;

    CamerasPoint* currentPoint() const { return mCurrentPoint; }
    void setCurrentPoint(CamerasPoint* point) { mCurrentPoint = point; }
    bool hasCurrentPoint() const { return mCurrentPoint != nullptr; }

    QList<WorkspaceCameraPtr> cameras() const { return mCameras; }
    void setCameras(const QList<WorkspaceCameraPtr>& cameras);
    QList<WorkspaceCameraPtr> closeCameras() const { return mCloseCameras; }
    double meanReprojectionError() const { return mMeanReprojectionError; }
    bool isValid() const { return mValid; }
    void setValid(bool valid);
    bool isClosed() const { return mClosed; }
    void setClosed(bool closed) { mClosed = closed; }

    // Half the stored width while disabled.
    double lineWidth() const;
    void setLineWidth(double width) { mLineWidth = width; }
    double pointSize() const { return mPointSize; }
    void setPointSize(double size);
    QColor color() const { return mColor; }
    void setColor(const QColor& color);
    bool labelsVisible() const { return mLabelsVisible; }
    void setLabelsVisible(bool visible);
    void setRemoveModifiers(Qt::KeyboardModifiers modifiers);
    bool isEnabled() const { return mEnabled; }
    void setEnabled(bool enabled);
    QString name() const { return mName; }
    void setName(const QString& name) { mName = name; }

signals:
    void meanReprojectionErrorChanged(CamerasPolyline* camerasPolyline);
    void closeCamerasChanged(CamerasPolyline* camerasPolyline);
    void validChanged(CamerasPolyline* camerasPolyline);

protected slots:
    void onPointCloseCamerasChanged();
    void onPointReprojectionErrorChanged();
    void onPointValidChanged();

private:
    void updateValid();

    QList<CamerasPoint*> mPoints;
    CamerasPoint* mCurrentPoint = nullptr;
    QList<WorkspaceCameraPtr> mCameras;
    QList<WorkspaceCameraPtr> mCloseCameras;
    double mMeanReprojectionError;
    QString mName;
    double mPointSize = 1.0;
    double mLineWidth = 1.0;
    QColor mColor;
    bool mLabelsVisible = true;
    bool mEnabled = true;
    bool mValid = false;
    bool mClosed = false;
    Qt::KeyboardModifiers mRemoveModifiers = Qt::AltModifier;
};

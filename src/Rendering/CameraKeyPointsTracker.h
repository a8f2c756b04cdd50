#pragma once
// The camera animation's editable list of key points (poses in workspace
// coordinates, before the 3-D scene's world transform, each with a time),
// with the loop flag of playback. The panel and the key-point dialog keep
// the times ascending; the tracker neither sorts nor checks them. Every
// operation that takes an index ignores one out of range, except keyPoint,
// whose caller checks. GUI thread only.
#include <memory>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <QObject>
#include <QVector>

#include "Workspace/CameraKeyPoint.h"

class CameraAnimation;
class WorkspaceDocument;

class CameraKeyPointsTracker : public QObject {
    Q_OBJECT
public:
    // Seconds between a new key point and the last one.
    static constexpr float kKeyPointSpacing = 3.0f;

    explicit CameraKeyPointsTracker(QObject* parent = nullptr);

    // Appends the pose at the last time plus kKeyPointSpacing (0 for the
    // first) and emits keyPointAdded; a pose equal to the last key point's
    // in all seven numbers is ignored.
    void addKeyPoint(const Eigen::Vector3d& position, const Eigen::Quaterniond& orientation);
    // The later key points move down; emits keyPointRemoved(index).
    void removeKeyPoint(int index);
    // These emit keyPointsUpdated.
    void setKeyPoint(int index, const CameraKeyPoint& point);
    void setKeyPointTime(float time, int index);
    // Exchanges positions and orientations; the times stay in place.
    void swapKeyPoints(int i, int j);

    CameraKeyPoint keyPoint(int index) const { return mKeyPoints[index]; }
    int size() const { return mKeyPoints.size(); }
    bool isEmpty() const { return mKeyPoints.isEmpty(); }
    // The last key point's time; 0 without key points.
    float duration() const { return mKeyPoints.isEmpty() ? 0.0f : mKeyPoints.back().time; }
    const QVector<CameraKeyPoint>& keyPoints() const { return mKeyPoints; }
    // keyPointAdded after each, then keyPointsUpdated once.
    void appendKeyPoints(const QVector<CameraKeyPoint>& points);
    // Replaces the list and emits keyPointsUpdated; nothing for an equal one.
    void setKeyPoints(const QVector<CameraKeyPoint>& points);
    // The list mirrors the document's key points: it takes them now and at
    // each cameraKeyPointsChanged, and every edit here is written back
    // (null, or another document, drops the previous link).
    void followDocument(WorkspaceDocument* document);

    // The key points follow the world transformation p -> R (s p) + t
    // (R = Rx Ry Rz of the angles in degrees, s per axis), or its inverse;
    // keyPointsUpdated once at the end.
    void transformKeyPoints(const Eigen::Vector3d& translation, const Eigen::Vector3d& degrees,
                            const Eigen::Vector3d& scale);
    void inverseTransformKeyPoints(const Eigen::Vector3d& translation, const Eigen::Vector3d& degrees,
                                   const Eigen::Vector3d& scale);

    // enableKeyPointGizmo(true, index) and (false, -1).
    void showKeyPointGizmo(int index);
    void hideKeyPointGizmo();

    bool loop() const { return mLoop; }
    void setLoop(bool loop) { mLoop = loop; }

    // The camera's flight through the key points for a scene whose world
    // transform and orientation are given: key frames at the key points'
    // times with their render poses (W p, Qw q), on a spline, consecutive
    // rotations in one hemisphere, as long as the last key point's time.
    // Null with fewer than two key points or a last time not above 0. The
    // short form loops as the tracker's flag says.
    std::unique_ptr<CameraAnimation> createAnimation(const Eigen::Matrix4d& worldTransform,
                                                     const Eigen::Quaterniond& worldOrientation, bool loop) const;
    std::unique_ptr<CameraAnimation> createAnimation(const Eigen::Matrix4d& worldTransform,
                                                     const Eigen::Quaterniond& worldOrientation) const;

signals:
    void keyPointsUpdated();
    void keyPointAdded();
    void keyPointRemoved(int index);
    void enableKeyPointGizmo(bool enable, int index);

private:
    bool contains(int index) const { return index >= 0 && index < mKeyPoints.size(); }

    QVector<CameraKeyPoint> mKeyPoints;
    bool mLoop = false;
    std::vector<QMetaObject::Connection> mDocumentLinks;
};

/*
 * Keeps the key-point list and announces edits by signals, through which a followed document
 * receives the whole list again. Changes in the document come back through setKeyPoints, whose
 * equality test ends the echo of such a write. createAnimation leaves the list as it is, converts
 * the poses to the scene's world and hands them to a CameraAnimation. It takes the last entry's
 * time as the length, so the order of the list matters.
 */
#include "Rendering/CameraKeyPointsTracker.h"

#include <cmath>

#include "Rendering/CameraAnimation.h"
#include "Rendering/CameraKeyPointConversions.h"
#include "Workspace/WorkspaceDocument.h"

CameraKeyPointsTracker::CameraKeyPointsTracker(QObject* parent) : QObject(parent) {}

void CameraKeyPointsTracker::addKeyPoint(const Eigen::Vector3d& position, const Eigen::Quaterniond& orientation)
{
    CameraKeyPoint point;
    point.position = position;
    point.orientation = orientation;
    if (!mKeyPoints.isEmpty()) {
        // Only the last key point is compared, so a pose held earlier in the list can be added
        // again. The test is on raw coefficients: q and -q, though the same rotation, count as
        // different. After a last time of 7.5 the new point gets 10.5.
        const CameraKeyPoint& last = mKeyPoints.back();
        if (last.position == position && last.orientation.coeffs() == orientation.coeffs())
            return;
        point.time = last.time + kKeyPointSpacing;
    }
    mKeyPoints.append(point);
    emit keyPointAdded();
}

void CameraKeyPointsTracker::removeKeyPoint(int index)
{
    if (!contains(index))
        return;
    mKeyPoints.remove(index);
    // Emitted after the removal, so the index is a place in the old list and may now equal size().
    emit keyPointRemoved(index);
}

void CameraKeyPointsTracker::setKeyPoint(int index, const CameraKeyPoint& point)
{
    if (!contains(index))
        return;
    mKeyPoints[index] = point;
    emit keyPointsUpdated();
}

void CameraKeyPointsTracker::setKeyPointTime(float time, int index)
{
    if (!contains(index))
        return;
    mKeyPoints[index].time = time;
    emit keyPointsUpdated();
}

void CameraKeyPointsTracker::swapKeyPoints(int i, int j)
{
    if (!contains(i) || !contains(j))
        return;
    // Swapping whole key points would carry the times along and break their ascending order.
    std::swap(mKeyPoints[i].position, mKeyPoints[j].position);
    std::swap(mKeyPoints[i].orientation, mKeyPoints[j].orientation);
    emit keyPointsUpdated();
}

void CameraKeyPointsTracker::appendKeyPoints(const QVector<CameraKeyPoint>& points)
{
    for (const CameraKeyPoint& point : points) {
        mKeyPoints.append(point);
        // With a document linked, each of these signals writes back the list as extended so far.
        emit keyPointAdded();
    }
    emit keyPointsUpdated();
}

void CameraKeyPointsTracker::transformKeyPoints(const Eigen::Vector3d& translation, const Eigen::Vector3d& degrees,
                                                const Eigen::Vector3d& scale)
{
    mKeyPoints = transformedKeyPoints(mKeyPoints, translation, degrees, scale);
    emit keyPointsUpdated();
}

void CameraKeyPointsTracker::inverseTransformKeyPoints(const Eigen::Vector3d& translation,
                                                       const Eigen::Vector3d& degrees, const Eigen::Vector3d& scale)
{
    mKeyPoints = inverseTransformedKeyPoints(mKeyPoints, translation, degrees, scale);
    emit keyPointsUpdated();
}

void CameraKeyPointsTracker::setKeyPoints(const QVector<CameraKeyPoint>& points)
{
    if (points == mKeyPoints)
        return;
    mKeyPoints = points;
    emit keyPointsUpdated();
}

void CameraKeyPointsTracker::followDocument(WorkspaceDocument* document)
{
    // The old links must go first, or setKeyPoints below would write the new document's list into
    // the old document.
    for (const QMetaObject::Connection& link : mDocumentLinks)
        disconnect(link);
    mDocumentLinks.clear();
    if (!document)
        return;
    // Taken over before the links exist, so that loading is not written back as an edit.
    setKeyPoints(document->cameraKeyPoints());
    const auto toDocument = [this, document] { document->setCameraKeyPoints(mKeyPoints); };
    // Each link has this tracker and the document as its two ends, so Qt drops it when either is
    // destroyed and the captured pointers are not used after that.
    mDocumentLinks = {
        connect(document, &WorkspaceDocument::cameraKeyPointsChanged, this,
                [this, document] { setKeyPoints(document->cameraKeyPoints()); }),
        connect(this, &CameraKeyPointsTracker::keyPointAdded, document, toDocument),
        connect(this, &CameraKeyPointsTracker::keyPointRemoved, document, toDocument),
        connect(this, &CameraKeyPointsTracker::keyPointsUpdated, document, toDocument),
    };
}

void CameraKeyPointsTracker::showKeyPointGizmo(int index) { emit enableKeyPointGizmo(true, index); }

void CameraKeyPointsTracker::hideKeyPointGizmo() { emit enableKeyPointGizmo(false, -1); }

std::unique_ptr<CameraAnimation> CameraKeyPointsTracker::createAnimation(const Eigen::Matrix4d& worldTransform,
                                                                         const Eigen::Quaterniond& worldOrientation,
                                                                         bool loop) const
{
    // The negated comparison also turns away a last time that is not a number.
    if (mKeyPoints.size() < 2 || !(mKeyPoints.back().time > 0.0f))
        return nullptr;
    auto animation = std::make_unique<CameraAnimation>(double(mKeyPoints.back().time), loop,
                                                       CameraAnimation::Interpolation::Spline);
    Eigen::Quaterniond previous = Eigen::Quaterniond::Identity();
    for (int i = 0; i < mKeyPoints.size(); ++i) {
        const CameraKeyPoint& point = mKeyPoints[i];
        const Eigen::Vector3d position = CameraKeyPointConversions::renderPosition(worldTransform, point.position);
        Eigen::Quaterniond orientation =
            CameraKeyPointConversions::renderOrientation(worldOrientation, point.orientation).normalized();
        // Consecutive rotations in one hemisphere, so that the spline turns
        // the short way.
        if (i > 0 && previous.dot(orientation) < 0.0)
            orientation.coeffs() = -orientation.coeffs();
        // Keeps the sign actually used, so a flip carries on to the next comparison: a dot product
        // of -0.9 becomes 0.9 once the orientation is negated.
        previous = orientation;
        animation->addKeyFrame(double(point.time), position, orientation);
    }
    return animation;
}

std::unique_ptr<CameraAnimation> CameraKeyPointsTracker::createAnimation(const Eigen::Matrix4d& worldTransform,
                                                                         const Eigen::Quaterniond& worldOrientation) const
{
    return createAnimation(worldTransform, worldOrientation, mLoop);
}

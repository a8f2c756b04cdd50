// The render document's side of the camera animation: the tracker's key
// points as the project and the commands see them, their render object and
// the key-point flight of the camera controllers.
#include "Rendering/RenderDocument/RenderDocument.h"

#include <QString>

#include "Rendering/CameraAnimation.h"
#include "Rendering/CameraKeyPointsTracker.h"
#include "Rendering/KeyPointsTrackerRenderObject.h"
#include "Rendering/OgreCameraController.h"
#include "Rendering/OgreScene.h"
#include "Rendering/RenderObjectType.h"
#include "Rendering/RenderingSettingsListener.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"

namespace {

bool keyPointVector(const std::vector<double>& values, Eigen::Vector3d& vector)
{
    if (values.size() != 3)
        return false;
    vector = Eigen::Vector3d(values[0], values[1], values[2]);
    return true;
}

} // namespace

void RenderDocument::setCameraKeyPointsTracker(CameraKeyPointsTracker* tracker)
{
    mKeyPointsTracker = tracker;
    if (mController)
        mController->setKeyPointAnimator(tracker ? this : nullptr);
}

QVector<CameraKeyPoint> RenderDocument::cameraKeyPoints() const
{
    return mKeyPointsTracker ? mKeyPointsTracker->keyPoints() : QVector<CameraKeyPoint>();
}

void RenderDocument::addCameraKeyPoints(const QVector<CameraKeyPoint>& points)
{
    if (mKeyPointsTracker)
        mKeyPointsTracker->appendKeyPoints(points);
}

void RenderDocument::transformKeyPoints(const std::vector<double>& translation, const std::vector<double>& degrees,
                                        const std::vector<double>& scale)
{
    Eigen::Vector3d t, r, s;
    if (mKeyPointsTracker && keyPointVector(translation, t) && keyPointVector(degrees, r) && keyPointVector(scale, s))
        mKeyPointsTracker->transformKeyPoints(t, r, s);
}

void RenderDocument::inverseTransformKeyPoints(const std::vector<double>& translation,
                                               const std::vector<double>& degrees, const std::vector<double>& scale)
{
    Eigen::Vector3d t, r, s;
    if (mKeyPointsTracker && keyPointVector(translation, t) && keyPointVector(degrees, r) && keyPointVector(scale, s))
        mKeyPointsTracker->inverseTransformKeyPoints(t, r, s);
}

KeyPointsTrackerRenderObject* RenderDocument::keyPointsRenderObject() const
{
    return qobject_cast<KeyPointsTrackerRenderObject*>(displayAid(RenderObjectType::KeyPointsTracker));
}

void RenderDocument::setUpKeyPoints()
{
    if (keyPointsRenderObject() || !mKeyPointsTracker)
        return;
    auto* object = new KeyPointsTrackerRenderObject(mKeyPointsTracker, &mScene->renderFrame());
    // The gizmo goes through the view's one slot, so the mouse can drag it.
    object->setGizmoSlot([this](TransformsRenderTool* tool) { return acquireTransformsTool(tool); },
                         [this](TransformsRenderTool* tool) { return releaseTransformsTool(tool); });
    // Added hidden; the document's key-point flag shows it.
    setDisplayAid(RenderObjectType::KeyPointsTracker, object);
    object->setMarkerSize(float(renderingDouble("KeyPointsSize", object->markerSize())));
    object->setColour(
        RenderingSettingsListener::colourOf(QString::fromStdString(renderingString("KeyPointsColor", "#666600"))));
}

float RenderDocument::duration() const { return mKeyPointsTracker ? mKeyPointsTracker->duration() : 0.0f; }

std::unique_ptr<CameraAnimation> RenderDocument::buildAnimation(bool recording)
{
    if (!mKeyPointsTracker)
        return nullptr;
    const bool loop = !recording && mKeyPointsTracker->loop();
    if (!mSceneAvailable)
        return mKeyPointsTracker->createAnimation(Eigen::Matrix4d::Identity(), Eigen::Quaterniond::Identity(), loop);
    return mKeyPointsTracker->createAnimation(mScene->worldTransform(), mScene->worldOrientation(), loop);
}

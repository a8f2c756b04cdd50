// The render document's side of the camera animation: the tracker that
// follows the document's key points, their render object and the
// key-point flight of the camera controllers.
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/RenderDocument/TransformsToolSlot.h"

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

void RenderDocument::setCameraKeyPointsTracker(CameraKeyPointsTracker* tracker)
{
    if (mKeyPointsTracker && mKeyPointsTracker != tracker)
        mKeyPointsTracker->followDocument(nullptr);
    mKeyPointsTracker = tracker;
    if (tracker)
        tracker->followDocument(mDocument);
    if (mController)
        mController->setKeyPointAnimator(tracker ? this : nullptr);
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
    object->setGizmoSlot([this](TransformsRenderTool* tool) { return mTransformsTools->acquire(tool); },
                         [this](TransformsRenderTool* tool) { return mTransformsTools->release(tool); });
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

/*
 * Converts camera poses between the render frame of the camera controller and the workspace frame
 * used by the callers, and passes key-point playback to the active viewport. Each call asks the
 * stored function for the document again and walks down to the controller or viewport, so a
 * missing link ends the call early. Reading and moving the camera use opposite conversions built
 * from the same scene transform.
 */
#include "Interface/Panels/RenderDocumentKeyPointCamera.h"

#include <utility>

#include "Rendering/CameraKeyPointConversions.h"
#include "Rendering/OgreCameraController.h"
#include "Rendering/OgreScene.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/DisplayOptions.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/Viewport/Viewport.h"

RenderDocumentKeyPointCamera::RenderDocumentKeyPointCamera(std::function<RenderDocument*()> document)
    : mDocument(std::move(document))
{
}

bool RenderDocumentKeyPointCamera::cameraPose(Eigen::Vector3d& position, Eigen::Quaterniond& orientation) const
{
    // An empty std::function throws when called, so it is tested first; the other methods open
    // with the same guard.
    RenderDocument* document = mDocument ? mDocument() : nullptr;
    const OgreCameraController* controller = document ? document->viewport().cameraController() : nullptr;
    const OgreScene* scene = document ? document->ogreScene() : nullptr;
    if (!controller || !scene)
        return false;
    // The outputs are written only from here on, so a caller that gets false finds its variables
    // unchanged.
    position = CameraKeyPointConversions::workspacePosition(scene->worldTransform(), controller->cameraPosition());
    orientation =
        CameraKeyPointConversions::workspaceOrientation(scene->worldOrientation(), controller->cameraOrientation());
    return true;
}

void RenderDocumentKeyPointCamera::moveCamera(const Eigen::Vector3d& position, const Eigen::Quaterniond& orientation)
{
    RenderDocument* document = mDocument ? mDocument() : nullptr;
    OgreCameraController* controller = document ? document->viewport().cameraController() : nullptr;
    const OgreScene* scene = document ? document->ogreScene() : nullptr;
    if (!controller || !scene)
        return;
    // The orientation is normalized after the conversion, since a quaternion stands for a pure
    // rotation only at unit length.
    controller->setCameraPose(
        CameraKeyPointConversions::renderPosition(scene->worldTransform(), position),
        CameraKeyPointConversions::renderOrientation(scene->worldOrientation(), orientation).normalized());
}

bool RenderDocumentKeyPointCamera::playAnimation()
{
    RenderDocument* document = mDocument ? mDocument() : nullptr;
    Viewport* viewport = document ? document->viewport().activeViewport() : nullptr;
    if (!viewport)
        return false;
    viewport->playKeyPoints();
    // Read back after the request, so true means that the controller is animating now and not just
    // that playback was asked for.
    return viewport->cameraController() && viewport->cameraController()->isAnimating();
}

void RenderDocumentKeyPointCamera::stopAnimation()
{
    RenderDocument* document = mDocument ? mDocument() : nullptr;
    if (Viewport* viewport = document ? document->viewport().activeViewport() : nullptr)
        viewport->stopCameraAnimation();
}

void RenderDocumentKeyPointCamera::showKeyPoints(bool show)
{
    if (RenderDocument* document = mDocument ? mDocument() : nullptr)
        document->setDisplayOptions(DisplayOptions::with(&DisplayOptions::keyPoints, show));
}

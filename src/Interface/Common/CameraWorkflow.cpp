/*
 * Keeps the active view, the camera navigator and the selection in step through the installed
 * hooks. Document signals and user choices enter through the slots, which compare against the
 * camera the view reports as current and then move the view by lookThrough.
 */
#include "Interface/Common/CameraWorkflow.h"

#include "DozuViD/Camera.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

void CameraWorkflow::setDocument(WorkspaceDocument* document)
{
    // Drops the old document's signals, so that its cameras can't move the view any more.
    if (mDocument)
        disconnect(mDocument, nullptr, this, nullptr);
    mDocument = document;
    if (!document)
        return;
    connect(document, &WorkspaceDocument::elementAboutToBeRemoved, this, [this](const WorkspaceObject& element) {
        if (element.isCamera())
            cameraAboutToBeRemovedFromWorkspace(element.toCamera().get());
    });
    onCameraRotated(*document, this, [this](WorkspaceCamera* camera) { cameraRotated(camera, 0.0f); });
}

void CameraWorkflow::moveActiveViewportToCamera(WorkspaceCamera* camera)
{
    lookThrough(camera);
    if (mFocus)
        mFocus();
    if (mSelect)
        mSelect(camera);
}

void CameraWorkflow::cameraRotated(WorkspaceCamera* camera, float /*deltaOrientation*/)
{
    if (!camera || camera != currentCamera())
        return;
    // Releasing the view first makes the second call a change of camera rather than a repeat of
    // the current one.
    lookThrough(nullptr);
    lookThrough(camera);
}

void CameraWorkflow::cameraAboutToBeRemovedFromWorkspace(WorkspaceCamera* camera)
{
    if (!camera || camera != currentCamera())
        return;
    WorkspaceCamera* next = nullptr;
    if (mDocument)
        for (const WorkspaceCameraPtr& other : mDocument->getCameras(false))
            if (other && other.get() != camera) {
                next = other.get();
                break;
            }
    // Without another camera the view looks through none: it must not keep
    // a camera that leaves the project.
    lookThrough(next);
}

void CameraWorkflow::onSelectionChanged()
{
    QVector<WorkspaceCamera*> cameras;
    if (mSelectionCameras && mDocument)
        for (const DozuViD::Camera* engine : mSelectionCameras()) {
            if (!engine)
                continue;
            // Engine cameras are matched to workspace cameras by name; a name that leads to no
            // camera is left out.
            const WorkspaceObject element = findObjectByName(*mDocument, QString::fromStdString(engine->getName()));
            if (element.isCamera())
                cameras.append(element.toCamera().get());
        }
    // Called even with an empty list, which also results when no selection hook or document is
    // set.
    if (mFilter)
        mFilter(cameras);
}

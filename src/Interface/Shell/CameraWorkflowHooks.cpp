/*
 * Fills the camera workflow's callbacks so that it can steer and read the 3-D view without
 * depending on it. The two camera callbacks look up the active viewport at the moment they are
 * called, so a change of viewport needs no second install. Selection changes flow the other way,
 * from the manager's observer into the workflow.
 */
#include "Interface/Shell/CameraWorkflowHooks.h"

#include <QPointer>

#include "Commands/Selection.h"
#include "Commands/SelectionManager.h"
#include "Interface/Shell/OgreRenderWidget.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/Viewport/Viewport.h"
#include "Interface/Common/CameraWorkflow.h"

void CameraWorkflowHooks::install(CameraWorkflow& workflow, RenderDocument& render, OgreRenderWidget* widget,
                                  SelectionManager* selections)
{
    QPointer<RenderDocument> document(&render);
    workflow.setDocument(render.document());
    workflow.setMove([document](WorkspaceCamera* camera) {
        // Once the document is gone or no viewport is active, the move is dropped, and the reader
        // below answers null.
        if (Viewport* view = document ? document->viewport().activeViewport() : nullptr)
            view->setCurrentCamera(camera);
    });
    workflow.setCurrentCamera([document]() -> WorkspaceCamera* {
        Viewport* view = document ? document->viewport().activeViewport() : nullptr;
        return view ? view->currentCamera() : nullptr;
    });
    // The view may first move to another camera when the one it looks
    // through leaves.
    QObject::connect(&render, &RenderDocument::currentCameraAboutToBeRemoved, &workflow,
                     &CameraWorkflow::cameraAboutToBeRemovedFromWorkspace, Qt::UniqueConnection);
    if (widget) {
        QPointer<OgreRenderWidget> view(widget);
        workflow.setFocusView([view] {
            if (view)
                view->setFocus(Qt::OtherFocusReason);
        });
        widget->setCameraWorkflow(&workflow);
    }
    if (selections) {
        // With nothing selected the workflow gets an empty list.
        workflow.setSelectionCameras([selections] {
            const VeskCore::Pointer0<Selection>& selection = selections->selection();
            return selection ? selection->visibleCameras() : std::vector<DozuViD::Camera*>();
        });
        // The manager may notify after the workflow has been destroyed; the guarded pointer then
        // turns the notice into a no-op.
        QPointer<CameraWorkflow> follower(&workflow);
        selections->addObserver([follower] {
            if (follower)
                follower->onSelectionChanged();
        });
    }
}

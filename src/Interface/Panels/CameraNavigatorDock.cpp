/*
 * Builds the dock's two children, gives the navigator its visibility object, and later joins it to
 * a camera workflow in both directions. A clicked camera goes out through selectedCameraChanged;
 * the camera flown to and the filtered cameras come back through two callbacks handed to the
 * workflow.
 */
#include "Interface/Panels/CameraNavigatorDock.h"

#include <QPointer>

#include "Interface/Panels/CameraNavigator.h"
#include "Interface/Panels/RenderElementVisibility.h"
#include "Interface/Common/CameraWorkflow.h"

CameraNavigatorDock::CameraNavigatorDock(WorkspaceDocument& document, QWidget* parent) : QDockWidget(parent)
{
    mNavigator = new CameraNavigator(document, this);
    mVisibility = new RenderElementVisibility(this);
    mNavigator->setVisibility(mVisibility);
    setObjectName("CameraNavigatorDock");
    setWindowTitle(tr("Camera Navigator"));
    // The main window gives the dock its title bar, which follows the
    // title (narrowed by the selection or not).
    setWidget(mNavigator);
}

CameraNavigatorDock::~CameraNavigatorDock() = default;

void CameraNavigatorDock::setRenderDocument(RenderDocument* document) { mVisibility->setRenderDocument(document); }

void CameraNavigatorDock::setCameraWorkflow(CameraWorkflow* workflow)
{
    // Cuts every receiver off the signal, whoever connected it, so that after a second call a
    // click flies one workflow and not two.
    disconnect(mNavigator, &CameraNavigator::selectedCameraChanged, nullptr, nullptr);
    mNavigator->setCameraWorkflow(workflow);
    if (!workflow)
        return;
    connect(mNavigator, &CameraNavigator::selectedCameraChanged, workflow,
            &CameraWorkflow::moveActiveViewportToCamera);
    // The callbacks test this guarded pointer, so a call that comes after the navigator is
    // destroyed does nothing.
    QPointer<CameraNavigator> navigator(mNavigator);
    workflow->setNavigator(
        [navigator](WorkspaceCamera* camera) {
            if (navigator)
                navigator->setSelectedCamera(camera);
        },
        [navigator](const QVector<WorkspaceCamera*>& cameras) {
            if (navigator)
                navigator->setFilteredCameras(std::vector<WorkspaceCamera*>(cameras.begin(), cameras.end()));
        });
}

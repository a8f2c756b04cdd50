/*
 * Hosts the keypoint animation panel in a dock, owns the camera it works with and forwards the
 * central widget's animation signals to it.
 */
#include "Interface/CameraKeypointsDock.h"

#include "Interface/CameraKeypointsWidget.h"
#include "Interface/CentralWidget.h"
#include "Interface/DockWidgetTitleBar.h"
#include "Interface/MainWindow.h"
#include "Interface/RenderDocumentKeyPointCamera.h"

CameraKeypointsDock::CameraKeypointsDock(CentralWidget* centralWidget, MainWindow* parent)
    : QDockWidget(parent),
      mCamera(std::make_unique<RenderDocumentKeyPointCamera>(
          [centralWidget] { return centralWidget ? centralWidget->renderDocument() : nullptr; }))
{
    // The panel holds a plain pointer to mCamera. Qt would delete this child only after the
    // members are gone, which is why the destructor deletes it explicitly.
    mWidget = new CameraKeypointsWidget(parent->cameraKeyPointsTracker(), parent->workspaceDocument(), mCamera.get(),
                                        parent, this);
    // A null central widget is accepted: no signals are connected, and the camera's callback
    // yields a null document.
    if (centralWidget) {
        connect(centralWidget, &CentralWidget::cameraAnimationStarted, mWidget,
                &CameraKeypointsWidget::onAnimationStarted);
        connect(centralWidget, &CentralWidget::cameraAnimationStopped, mWidget,
                &CameraKeypointsWidget::onAnimationStopped);
    }
    setObjectName(QStringLiteral("Interface/CameraKeypointsDock"));
    setWindowTitle(tr("Animator"));
    setWidget(mWidget);
    setTitleBarWidget(new DockWidgetTitleBar(tr("Keypoints animator"), this));
}

// The panel goes before the camera it uses.
CameraKeypointsDock::~CameraKeypointsDock() { delete mWidget; }

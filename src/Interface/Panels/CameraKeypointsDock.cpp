#include "Interface/Panels/CameraKeypointsDock.h"

#include "Interface/Panels/CameraKeypointsWidget.h"
#include "Interface/Shell/CentralWidget.h"
#include "Interface/Common/DockWidgetTitleBar.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Panels/RenderDocumentKeyPointCamera.h"

CameraKeypointsDock::CameraKeypointsDock(CentralWidget* centralWidget, MainWindow* parent)
    : QDockWidget(parent),
      mCamera(std::make_unique<RenderDocumentKeyPointCamera>(
          [centralWidget] { return centralWidget ? centralWidget->renderDocument() : nullptr; }))
{
    mWidget = new CameraKeypointsWidget(parent->cameraKeyPointsTracker(), parent->workspaceDocument(), mCamera.get(),
                                        parent, this);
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

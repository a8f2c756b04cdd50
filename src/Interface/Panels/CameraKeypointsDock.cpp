/*
 * Puts the key-point panel into a dock and owns the camera object through which that panel reaches
 * the current 3-D view.
 */
#include "Interface/Panels/CameraKeypointsDock.h"

#include "Interface/Common/DockWidgetTitleBar.h"
#include "Interface/Panels/CameraKeypointsWidget.h"
#include "Interface/Panels/RenderDocumentKeyPointCamera.h"

CameraKeypointsDock::CameraKeypointsDock(const InterfaceServices& services, CameraKeyPointsTracker* tracker,
                                         std::function<RenderDocument*()> renderDocument, QWidget* parent)
    : QDockWidget(parent), mCamera(std::make_unique<RenderDocumentKeyPointCamera>(std::move(renderDocument)))
{
    // The panel gets a plain pointer to the camera; ownership stays with the dock, so the panel
    // must not outlive it.
    mWidget = new CameraKeypointsWidget(tracker, services, mCamera.get(), this);
    setObjectName(QStringLiteral("Interface/CameraKeypointsDock"));
    setWindowTitle(tr("Animator"));
    setWidget(mWidget);
    setTitleBarWidget(new DockWidgetTitleBar(tr("Keypoints animator"), this));
}

// The panel goes before the camera it uses.
CameraKeypointsDock::~CameraKeypointsDock() { delete mWidget; }

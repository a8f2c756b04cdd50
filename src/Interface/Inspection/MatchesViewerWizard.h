#pragma once
// The matches viewer: a modal two-page wizard that shows how the sparse
// reconstruction ties two oriented photographs together. The first page
// picks the left camera and one of the cameras that share sparse points
// with it; the second shows both photographs with their matches.
#include <QWizard>

#include "Interface/Common/InterfaceServices.h"
#include "Workspace/WorkspaceCamera.h"

class MatchesViewerCamerasSelectionPage;
class MatchesViewerViewPage;

class MatchesViewerWizard : public QWizard {
    Q_OBJECT
public:
    MatchesViewerWizard(const InterfaceServices& services, QWidget* parent = nullptr);

    void setLeftCamera(const WorkspaceCameraPtr& camera) { mLeftCamera = camera; }
    void setRightCamera(const WorkspaceCameraPtr& camera) { mRightCamera = camera; }
    WorkspaceCameraPtr leftCamera() const { return mLeftCamera; }
    WorkspaceCameraPtr rightCamera() const { return mRightCamera; }

    MatchesViewerCamerasSelectionPage* camerasSelectionPage() const { return mSelectionPage; }
    MatchesViewerViewPage* viewPage() const { return mViewPage; }

private:
    MatchesViewerCamerasSelectionPage* mSelectionPage;
    MatchesViewerViewPage* mViewPage;
    WorkspaceCameraPtr mLeftCamera;
    WorkspaceCameraPtr mRightCamera;
};

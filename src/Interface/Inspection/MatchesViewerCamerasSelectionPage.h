#pragma once
// The matches viewer's first page: the left camera and, among the cameras
// that share sparse points with it, the right one. Only oriented cameras
// are listed. Next stays off until both cameras are chosen.
#include <QWizardPage>

#include "Interface/Common/InterfaceServices.h"
#include "Workspace/WorkspaceCamera.h"

class CamerasListWidget;
class MatchesViewerWizard;

class MatchesViewerCamerasSelectionPage : public QWizardPage {
    Q_OBJECT
public:
    MatchesViewerCamerasSelectionPage(const InterfaceServices& services, MatchesViewerWizard* wizard);

    void initializePage() override;
    bool isComplete() const override;

    CamerasListWidget* leftList() const { return mLeftList; }
    CamerasListWidget* rightList() const { return mRightList; }

private slots:
    void onLeftCameraChanged(WorkspaceCameraPtr camera);
    void onRightCameraChanged(WorkspaceCameraPtr camera);

private:
    // The oriented cameras sharing a sparse point with the camera, sorted by
    // name.
    QList<WorkspaceCameraPtr> candidates(const WorkspaceCameraPtr& camera) const;

    InterfaceServices mServices;
    MatchesViewerWizard* mWizard;
    CamerasListWidget* mLeftList;
    CamerasListWidget* mRightList;
};

#pragma once
// Picks a set of the project's oriented cameras from their thumbnails
// (extended selection), starting with the given ones selected; OK refuses
// an empty choice with a warning and leaves the dialog open. Run with exec;
// selectedCameras reads the choice in list order.
#include <vector>

#include <QDialog>
#include <QVector>

#include "Workspace/WorkspaceCamera.h"

class CamerasListWidget;
class WorkspaceDocument;
namespace DozuViD {
class Camera;
}

class CameraSelectionDialog : public QDialog {
    Q_OBJECT
public:
    CameraSelectionDialog(WorkspaceDocument& document, const QVector<WorkspaceCameraPtr>& selected,
                          QWidget* parent = nullptr);
    // The workspace cameras of the engine cameras start selected; an engine
    // camera of no oriented workspace camera is logged and skipped.
    CameraSelectionDialog(WorkspaceDocument& document, const std::vector<DozuViD::Camera*>& selected,
                          QWidget* parent = nullptr);
    CameraSelectionDialog(WorkspaceDocument& document,
                          const std::vector<VeskCore::Pointer0<DozuViD::Camera>>& selected,
                          QWidget* parent = nullptr);

    QVector<WorkspaceCameraPtr> selectedCameras() const;
    CamerasListWidget* camerasList() const { return mCamerasList; }

    // The oriented cameras of the document whose engine cameras are those,
    // in their order; the others are logged.
    static QVector<WorkspaceCameraPtr> workspaceCameras(const WorkspaceDocument& document,
                                                        const std::vector<DozuViD::Camera*>& cameras);

private:
    void build(const QVector<WorkspaceCameraPtr>& selected);
    void acceptIfChosen();

    WorkspaceDocument& mDocument;
    CamerasListWidget* mCamerasList = nullptr;
};

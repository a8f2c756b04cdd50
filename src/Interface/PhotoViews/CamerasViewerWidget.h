#pragma once
// The camera strip that dialogs working one photo at a time embed: the
// thumbnail list with a "Select cameras" toggle, and beside it a tool bar and
// the photo view of the list's current camera. The toggle's selection mode
// shows every camera with the kept ones selected; leaving it keeps only the
// selected cameras in the list (none selected: all stay). The list's
// context menu opens the camera's properties. Cameras, visibility,
// selection and the current camera live in the list.
#include <QList>
#include <QVector>
#include <QWidget>

#include "Workspace/WorkspaceCamera.h"

class CamerasGraphicsView;
class CamerasListWidget;
class QAction;
class QMenu;
class QPoint;
class QPushButton;
class QToolBar;
class WorkspaceDocument;

class CamerasViewerWidget : public QWidget {
    Q_OBJECT
public:
    // The document is the one the properties dialog reads.
    explicit CamerasViewerWidget(WorkspaceDocument& document, QWidget* parent = nullptr,
                                 Qt::WindowFlags flags = Qt::WindowFlags());

    // Null cameras are skipped.
    void setCameras(const QVector<WorkspaceCameraPtr>& cameras);
    void setCameras(const QList<WorkspaceCameraPtr>& cameras);
    void setCurrentCamera(const WorkspaceCameraPtr& camera);
    bool isCamerasSelectionEnabled() const { return mSelectionEnabled; }

    CamerasListWidget* camerasListWidget() const { return mList; }
    CamerasGraphicsView* camerasGraphicsView() const { return mView; }
    QToolBar* toolBar() const { return mToolBar; }
    QMenu* contextMenu() const { return mContextMenu; }
    QPushButton* selectCamerasButton() const { return mToggle; }
    QAction* cameraPropertiesAction() const { return mPropertiesAction; }

    // The overlay items of one camera's scene, of the scene shown, of all.
    void clearCameraScene(const WorkspaceCameraPtr& camera);
    void clearCurrentScene();
    void clearAllScenes();

signals:
    void camerasSelectionEnabledChanged(bool enabled);

public slots:
    void showCamerasListContextMenu(const QPoint& pos);
    void showCameraPropertiesDialog(WorkspaceCameraPtr camera);

private slots:
    void onCurrentCameraChanged(WorkspaceCameraPtr camera);
    void enableCamerasSelection();
    void disableCamerasSelection();

private:
    void selectionToggled(bool enabled);

    WorkspaceDocument& mDocument;
    bool mSelectionEnabled = false;
    CamerasListWidget* mList;
    QPushButton* mToggle;
    QMenu* mContextMenu;
    QAction* mPropertiesAction;
    QToolBar* mToolBar;
    CamerasGraphicsView* mView;
};

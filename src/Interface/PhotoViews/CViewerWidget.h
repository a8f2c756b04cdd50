#pragma once
// A camera thumbnail list beside a photo view: the view shows the list's
// current camera.
#include <QList>
#include <QVector>
#include <QWidget>

#include "Workspace/WorkspaceCamera.h"

class CamerasListWidget;
class GenericCamerasGraphicsView;

class CViewerWidget : public QWidget {
    Q_OBJECT
public:
    explicit CViewerWidget(QWidget* parent = nullptr);

    CamerasListWidget* camerasList() const { return mCamerasList; }
    GenericCamerasGraphicsView* view() const { return mView; }

    // The list gets one item per camera (null ones skipped).
    void setCameras(const QList<WorkspaceCameraPtr>& cameras);
    void setCameras(const QVector<WorkspaceCameraPtr>& cameras);
    void setCurrentCamera(const WorkspaceCameraPtr& camera);

private:
    CamerasListWidget* mCamerasList;
    GenericCamerasGraphicsView* mView;
};

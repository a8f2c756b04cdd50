#pragma once
// A GenericGraphicsView that shows one camera at a time and keeps the scene
// made for each camera it has shown (created on first use, kept with its
// items for the view's life).
#include <QMap>

#include "Interface/Common/GenericGraphicsView.h"
#include "Workspace/WorkspaceCamera.h"

class GenericCamerasGraphicsView : public GenericGraphicsView {
    Q_OBJECT
public:
    explicit GenericCamerasGraphicsView(QWidget* parent = nullptr);

    QMap<WorkspaceCameraPtr, QGraphicsScene*> scenes() const { return mScenes; }

    // The scene of a camera; the base makes a GenericCameraGraphicsScene
    // parented to the view.
    virtual QGraphicsScene* createScene(const WorkspaceCameraPtr& camera);

signals:
    void sceneLoaded(WorkspaceCameraPtr camera);
    void currentCameraChanged(WorkspaceCameraPtr camera);

public slots:
    // Nothing for a null camera; signals only what changed (a new scene,
    // then a new current scene). Does not refit.
    void changeCamera(WorkspaceCameraPtr camera);

private:
    QMap<WorkspaceCameraPtr, QGraphicsScene*> mScenes;
};

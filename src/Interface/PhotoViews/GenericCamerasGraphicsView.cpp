/*
 * Switches between cameras by swapping whole scenes, each made once through createScene and then
 * kept in a map.
 */
#include "Interface/PhotoViews/GenericCamerasGraphicsView.h"

#include "Interface/PhotoViews/GenericCameraGraphicsScene.h"

GenericCamerasGraphicsView::GenericCamerasGraphicsView(QWidget* parent) : GenericGraphicsView(parent) {}

QGraphicsScene* GenericCamerasGraphicsView::createScene(const WorkspaceCameraPtr& camera)
{
    // The view must be the parent: it owns the scene, and the scene finds its view through it.
    return new GenericCameraGraphicsScene(camera, this);
}

void GenericCamerasGraphicsView::changeCamera(WorkspaceCameraPtr camera)
{
    if (!camera)
        return;
    resetCachedContent();
    if (!mScenes.contains(camera)) {
        // Stored before sceneLoaded, so slots can already find it in scenes().
        mScenes.insert(camera, createScene(camera));
        emit sceneLoaded(camera);
    }
    QGraphicsScene* s = mScenes.value(camera);
    if (scene() != s) {
        setScene(s);
        emit currentCameraChanged(camera);
    }
}

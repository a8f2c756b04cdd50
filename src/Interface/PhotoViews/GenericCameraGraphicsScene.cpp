/*
 * Shows a camera's photo as the scene background, with the scene rectangle set to the photo's size
 * so that scene coordinates are photo pixels.
 */
#include "Interface/PhotoViews/GenericCameraGraphicsScene.h"

#include <QGraphicsView>
#include <QPainter>

#include "Interface/PhotoViews/CameraPixmaps.h"

GenericCameraGraphicsScene::GenericCameraGraphicsScene(const WorkspaceCameraPtr& camera, QObject* parent)
    : QGraphicsScene(parent)
{
    setCamera(camera);
}

GenericCameraGraphicsScene::GenericCameraGraphicsScene(QObject* parent) : QGraphicsScene(parent) {}

void GenericCameraGraphicsScene::setCamera(const WorkspaceCameraPtr& camera)
{
    if (camera == mCamera)
        return;
    mCamera = camera;
    mPixmap = CameraPixmaps::pixmap(mCamera);
    // Needed when both photos have the same size: the rectangle then stays equal and setSceneRect
    // alone would trigger no repaint.
    invalidate(sceneRect(), BackgroundLayer);
    setSceneRect(QRectF(mPixmap.rect()));
}

QGraphicsView* GenericCameraGraphicsScene::view() const { return qobject_cast<QGraphicsView*>(parent()); }

QTransform GenericCameraGraphicsScene::viewTransform() const
{
    const QGraphicsView* v = view();
    return v ? v->transform() : QTransform();
}

void GenericCameraGraphicsScene::drawBackground(QPainter* painter, const QRectF&)
{
    // Without a picture nothing is painted, not even the scene's background brush.
    if (!mPixmap.isNull())
        painter->drawPixmap(sceneRect().toRect(), mPixmap);
}

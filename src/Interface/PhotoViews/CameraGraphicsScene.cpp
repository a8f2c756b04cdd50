#include "Interface/PhotoViews/CameraGraphicsScene.h"

#include <QPainter>

#include "Interface/PhotoViews/CameraPixmaps.h"
#include "Interface/PhotoViews/CamerasGraphicsView.h"

CameraGraphicsScene::CameraGraphicsScene(const WorkspaceCameraPtr& camera, QObject* parent)
    : QGraphicsScene(parent), mCamera(camera)
{
    load();
}

CameraGraphicsScene::CameraGraphicsScene(QObject* parent) : QGraphicsScene(parent) {}

void CameraGraphicsScene::setCamera(const WorkspaceCameraPtr& camera)
{
    mCamera = camera;
    load();
}

void CameraGraphicsScene::load()
{
    mPixmap = CameraPixmaps::pixmap(mCamera);
    if (mPixmap.isNull())
        return;
    setSceneRect(QRectF(mPixmap.rect()));
    update();
}

QTransform CameraGraphicsScene::viewTransform() const
{
    const CamerasGraphicsView* v = view();
    return v ? v->transform() : QTransform();
}

CamerasGraphicsView* CameraGraphicsScene::view() const { return qobject_cast<CamerasGraphicsView*>(parent()); }

void CameraGraphicsScene::drawBackground(QPainter* painter, const QRectF& rect)
{
    QGraphicsScene::drawBackground(painter, rect);
    if (!mPixmap.isNull())
        painter->drawPixmap(sceneRect().toRect(), mPixmap);
}

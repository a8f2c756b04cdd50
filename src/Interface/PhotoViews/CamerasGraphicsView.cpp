#include "Interface/PhotoViews/CamerasGraphicsView.h"

#include <QPainter>

#include "Interface/PhotoViews/CameraGraphicsScene.h"

CamerasGraphicsView::CamerasGraphicsView(const QList<WorkspaceCameraPtr>& cameras, QWidget* parent)
    : GenericGraphicsView(parent)
{
    setUp();
    loadScenes(cameras);
}

CamerasGraphicsView::CamerasGraphicsView(QWidget* parent) : GenericGraphicsView(parent) { setUp(); }

void CamerasGraphicsView::setUp()
{
    usePhotoViewerStyle();
    // The wheel zooms about the last pointer position the view has seen:
    // moves without a button must reach it too, or the zoom drifts towards
    // wherever the pointer last pressed.
    viewport()->setMouseTracking(true);
}

void CamerasGraphicsView::loadScene(const WorkspaceCameraPtr& camera)
{
    if (!camera || mScenes.contains(camera))
        return;
    mScenes.insert(camera, createScene(camera, this));
    emit sceneLoaded(camera);
}

void CamerasGraphicsView::loadScenes(const QList<WorkspaceCameraPtr>& cameras)
{
    for (const WorkspaceCameraPtr& camera : cameras)
        loadScene(camera);
}

void CamerasGraphicsView::setText(const QString& text)
{
    mText = text;
    viewport()->update();
}

CameraGraphicsScene* CamerasGraphicsView::currentScene() const { return qobject_cast<CameraGraphicsScene*>(scene()); }

CameraGraphicsScene* CamerasGraphicsView::sceneForCamera(const WorkspaceCameraPtr& camera) const
{
    return mScenes.value(camera, nullptr);
}

void CamerasGraphicsView::setCurrentScene(QGraphicsScene* scene) { setScene(scene); }

CameraGraphicsScene* CamerasGraphicsView::createScene(const WorkspaceCameraPtr& camera, QObject* parent)
{
    return new CameraGraphicsScene(camera, parent);
}

void CamerasGraphicsView::changeCamera(WorkspaceCameraPtr camera)
{
    resetCachedContent();
    loadScene(camera);
    setCurrentScene(camera ? sceneForCamera(camera) : nullptr);
    emit currentCameraChanged(camera);
}

void CamerasGraphicsView::drawForeground(QPainter* painter, const QRectF& rect)
{
    GenericGraphicsView::drawForeground(painter, rect);
    // An empty text draws no box.
    if (mText.isEmpty())
        return;
    // Drawn in viewport pixels at the top centre of the exposed area: a font
    // scaled down by the zoom would be rounded to whole pixels and grow on
    // screen at high zoom.
    painter->save();
    const QRectF area = mapFromScene(rect).boundingRect();
    painter->resetTransform();
    QFont font(mFontFamily);
    font.setPointSizeF(mFontPointSize);
    font.setWeight(mFontWeight);
    painter->setFont(font);
    QPen pen(Qt::SolidLine);
    pen.setCosmetic(true);
    painter->setPen(pen);
    const int alignment = Qt::AlignTop | Qt::AlignHCenter;
    const QRectF box = painter->boundingRect(area, alignment, mText);
    painter->setBrush(QColor(255, 255, 255, 127));
    painter->drawRect(box);
    painter->drawText(area, alignment, mText);
    painter->restore();
}

#include "Interface/PhotoViews/CamerasGraphicsView.h"

#include <algorithm>

#include <QAction>
#include <QContextMenuEvent>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "Interface/PhotoViews/CameraGraphicsScene.h"

CamerasGraphicsView::CamerasGraphicsView(const QList<WorkspaceCameraPtr>& cameras, QWidget* parent)
    : QGraphicsView(parent)
{
    setUp();
    loadScenes(cameras);
}

CamerasGraphicsView::CamerasGraphicsView(QWidget* parent) : QGraphicsView(parent) { setUp(); }

void CamerasGraphicsView::setUp()
{
    setCursor(Qt::ArrowCursor);
    mDefaultCursor = QCursor(Qt::ArrowCursor);
    setCacheMode(QGraphicsView::CacheBackground);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setRenderHints(QPainter::SmoothPixmapTransform);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContentsMargins(0, 0, 0, 0);
    // The wheel zooms about the last pointer position the view has seen:
    // moves without a button must reach it too, or the zoom drifts towards
    // wherever the pointer last pressed.
    viewport()->setMouseTracking(true);

    mContextMenu = new QMenu(this);
    mFitInViewAction = new QAction(QIcon(":/Icons/FitInViewGrayscale.png"), tr("Fit in view"), this);
    connect(mFitInViewAction, &QAction::triggered, this, &CamerasGraphicsView::fitInView);
    mZoomInAction = new QAction(QIcon(":/Icons/ZoomInGrayscale.png"), tr("Zoom in (25%)"), this);
    connect(mZoomInAction, &QAction::triggered, this, &CamerasGraphicsView::zoomIn);
    mZoomOutAction = new QAction(QIcon(":/Icons/ZoomOutGrayscale.png"), tr("Zoom out (25%)"), this);
    connect(mZoomOutAction, &QAction::triggered, this, &CamerasGraphicsView::zoomOut);
    mContextMenu->addAction(mFitInViewAction);
    mContextMenu->addAction(mZoomInAction);
    mContextMenu->addAction(mZoomOutAction);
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

void CamerasGraphicsView::setDefaultCursor(const QCursor& cursor)
{
    setCursor(cursor);
    mDefaultCursor = cursor;
}

double CamerasGraphicsView::currentScale() const { return transform().m11(); }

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

void CamerasGraphicsView::fitInView()
{
    QGraphicsView::fitInView(sceneRect(), Qt::KeepAspectRatio);
    mMinimumScale = mMinimumZoomFactor * currentScale();
    mMaximumScale = mMaximumZoomFactor * currentScale();
}

void CamerasGraphicsView::zoom(double factor)
{
    const double s = currentScale();
    double t = std::min(s * factor, mMaximumScale);
    t = std::max(t, mMinimumScale);
    scale(t / s, t / s);
}

void CamerasGraphicsView::zoomIn() { zoom(mZoomInFactor); }

void CamerasGraphicsView::zoomOut() { zoom(mZoomOutFactor); }

void CamerasGraphicsView::mousePressEvent(QMouseEvent* event)
{
    QGraphicsView::mousePressEvent(event);
    if (static_cast<int>(event->button()) == mPanButton) {
        setCursor(Qt::ClosedHandCursor);
        mLastPanPosition = event->pos();
        mPanning = true;
        event->accept();
    }
}

void CamerasGraphicsView::mouseMoveEvent(QMouseEvent* event)
{
    QGraphicsView::mouseMoveEvent(event);
    if (!mPanning)
        return;
    const QPoint p = event->pos();
    const int dx = layoutDirection() == Qt::RightToLeft ? p.x() - mLastPanPosition.x() : mLastPanPosition.x() - p.x();
    const int dy = mLastPanPosition.y() - p.y();
    mLastPanPosition = p;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
    verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
    event->accept();
}

void CamerasGraphicsView::mouseReleaseEvent(QMouseEvent* event)
{
    QGraphicsView::mouseReleaseEvent(event);
    if (static_cast<int>(event->button()) == mPanButton) {
        setCursor(mDefaultCursor);
        mLastPanPosition = event->pos();
        mPanning = false;
        event->accept();
    }
}

void CamerasGraphicsView::wheelEvent(QWheelEvent* event)
{
    const ViewportAnchor anchor = transformationAnchor();
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    if (event->angleDelta().y() < 0)
        zoomOut();
    else
        zoomIn();
    setTransformationAnchor(anchor);
    event->accept();
}

void CamerasGraphicsView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    fitInView();
    event->accept();
}

void CamerasGraphicsView::contextMenuEvent(QContextMenuEvent* event)
{
    mContextMenu->exec(event->globalPos());
    event->accept();
}

void CamerasGraphicsView::drawForeground(QPainter* painter, const QRectF& rect)
{
    QGraphicsView::drawForeground(painter, rect);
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

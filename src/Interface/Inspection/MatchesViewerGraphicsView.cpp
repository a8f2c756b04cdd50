#include "Interface/Inspection/MatchesViewerGraphicsView.h"

#include <algorithm>

#include <QAction>
#include <QContextMenuEvent>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "Interface/Inspection/MatchesViewerGraphicsScene.h"

MatchesViewerGraphicsView::MatchesViewerGraphicsView(QWidget* parent) : QGraphicsView(parent)
{
    setCacheMode(QGraphicsView::CacheBackground);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setRenderHints(QPainter::SmoothPixmapTransform);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContentsMargins(0, 0, 0, 0);
    setCursor(mDefaultCursor);
    mContextMenu = new QMenu(this);
    mFitInView = mContextMenu->addAction(QIcon(":/Icons/FitInViewGrayscale.png"), tr("Fit in view"));
    mZoomIn = mContextMenu->addAction(QIcon(":/Icons/ZoomInGrayscale.png"), tr("Zoom in (25%)"));
    mZoomOut = mContextMenu->addAction(QIcon(":/Icons/ZoomOutGrayscale.png"), tr("Zoom out (25%)"));
    connect(mFitInView, &QAction::triggered, this, &MatchesViewerGraphicsView::fitInView);
    connect(mZoomIn, &QAction::triggered, this, &MatchesViewerGraphicsView::zoomIn);
    connect(mZoomOut, &QAction::triggered, this, &MatchesViewerGraphicsView::zoomOut);
}

MatchesViewerGraphicsView::MatchesViewerGraphicsView(const WorkspaceCameraPtr& left, const WorkspaceCameraPtr& right,
                                                     QWidget* parent)
    : MatchesViewerGraphicsView(parent)
{
    setCameras(left, right);
}

MatchesViewerGraphicsView::MatchesViewerGraphicsView(const QPair<WorkspaceCameraPtr, WorkspaceCameraPtr>& cameras,
                                                     QWidget* parent)
    : MatchesViewerGraphicsView(cameras.first, cameras.second, parent)
{
}

MatchesViewerGraphicsView::~MatchesViewerGraphicsView()
{
    setScene(nullptr);
}

void MatchesViewerGraphicsView::setCameras(const WorkspaceCameraPtr& left, const WorkspaceCameraPtr& right)
{
    auto scene = std::make_unique<MatchesViewerGraphicsScene>(left, right);
    setScene(scene.get());
    mScene = std::move(scene);
    resetCachedContent();
}

double MatchesViewerGraphicsView::zoom() const { return transform().m11(); }

void MatchesViewerGraphicsView::setDefaultCursor(const QCursor& cursor)
{
    mDefaultCursor = cursor;
    setCursor(cursor);
}

void MatchesViewerGraphicsView::fitInView()
{
    if (scene())
        QGraphicsView::fitInView(sceneRect(), Qt::KeepAspectRatio);
    mLowerLimit = mMinimumZoom * zoom();
    mUpperLimit = mMaximumZoom * zoom();
}

void MatchesViewerGraphicsView::zoomBy(double step)
{
    const double current = zoom();
    if (current == 0.0)
        return;
    const double target = std::max(std::min(step * current, mUpperLimit), mLowerLimit);
    scale(target / current, target / current);
}

void MatchesViewerGraphicsView::zoomIn() { zoomBy(mZoomInStep); }

void MatchesViewerGraphicsView::zoomOut() { zoomBy(mZoomOutStep); }

void MatchesViewerGraphicsView::mousePressEvent(QMouseEvent* event)
{
    QGraphicsView::mousePressEvent(event);
    if (event->button() == mPanButton) {
        setCursor(Qt::ClosedHandCursor);
        mLastPosition = event->pos();
        mPanning = true;
        event->accept();
    }
}

void MatchesViewerGraphicsView::mouseMoveEvent(QMouseEvent* event)
{
    QGraphicsView::mouseMoveEvent(event);
    if (!mPanning)
        return;
    const int dx = event->pos().x() - mLastPosition.x();
    const int dy = event->pos().y() - mLastPosition.y();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + (isRightToLeft() ? dx : -dx));
    verticalScrollBar()->setValue(verticalScrollBar()->value() - dy);
    mLastPosition = event->pos();
    resetCachedContent();
    event->accept();
}

void MatchesViewerGraphicsView::mouseReleaseEvent(QMouseEvent* event)
{
    QGraphicsView::mouseReleaseEvent(event);
    if (event->button() == mPanButton) {
        setCursor(mDefaultCursor);
        mLastPosition = event->pos();
        mPanning = false;
        event->accept();
    }
}

void MatchesViewerGraphicsView::wheelEvent(QWheelEvent* event)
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

void MatchesViewerGraphicsView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    fitInView();
}

void MatchesViewerGraphicsView::contextMenuEvent(QContextMenuEvent* event)
{
    mContextMenu->exec(event->globalPos());
    event->accept();
}

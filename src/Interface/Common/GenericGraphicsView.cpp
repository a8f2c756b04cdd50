/*
 * Handles fitting, zooming, panning, the context menu and overlay texts for a QGraphicsView.
 * Fitting sets the scale bounds, and the wheel and the zoom actions both go through zoom(), which
 * clamps to them. Press, move and release share the panning flag and the last pointer position.
 * The texts sit in a map keyed by alignment and are painted over the scene in viewport pixels.
 */
#include "Interface/Common/GenericGraphicsView.h"

#include <algorithm>

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGraphicsSceneContextMenuEvent>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

GenericGraphicsView::GenericGraphicsView(QGraphicsScene* scene, QWidget* parent) : QGraphicsView(parent)
{
    setUp(scene);
}

GenericGraphicsView::GenericGraphicsView(QWidget* parent) : QGraphicsView(parent) { setUp(nullptr); }

// Shared by both constructors. The zoom actions must exist before the first fitInView(), which
// updates their enabled state.
void GenericGraphicsView::setUp(QGraphicsScene* scene)
{
    mTextPen = QPen(QColor("#ffffffff"), 1);
    mTextBoxBrush = QBrush(QColor("#7f000000"));
    if (scene)
        setScene(scene);
    setCursor(mDefaultCursor);
    setCacheMode(QGraphicsView::CacheBackground);
    // The texts stay at fixed places in the viewport, so scrolling only part of the old picture
    // would smear them.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The hidden bars still hold the scroll position, and panning works by setting their values.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    mFitInViewAction = new QAction(QIcon(":/Icons/FitInViewGrayscale.png"), tr("Fit in view"), this);
    connect(mFitInViewAction, &QAction::triggered, this, &GenericGraphicsView::fitInView);
    mZoomInAction = new QAction(QIcon(":/Icons/ZoomInGrayscale.png"), tr("Zoom in (25%)"), this);
    connect(mZoomInAction, &QAction::triggered, this, &GenericGraphicsView::zoomIn);
    mZoomOutAction = new QAction(QIcon(":/Icons/ZoomOutGrayscale.png"), tr("Zoom out (25%)"), this);
    connect(mZoomOutAction, &QAction::triggered, this, &GenericGraphicsView::zoomOut);
    // Adding the actions to the view puts them in actions(), from which the context menu is
    // filled.
    addAction(mFitInViewAction);
    addAction(mZoomInAction);
    addAction(mZoomOutAction);
    mContextMenu = new QMenu(this);
    mContextMenu->addActions(actions());
}

void GenericGraphicsView::setText(int alignment, const QString& text)
{
    mTexts.insert(alignment, text);
    viewport()->update();
}

void GenericGraphicsView::removeText(int alignment)
{
    mTexts.remove(alignment);
    viewport()->update();
}

void GenericGraphicsView::clearTexts()
{
    mTexts.clear();
    viewport()->update();
}

// A preset for derived views. setRenderHints replaces the whole set, which is what drops the
// antialiasing chosen in setUp().
void GenericGraphicsView::usePhotoViewerStyle()
{
    setTransformationAnchor(QGraphicsView::AnchorViewCenter);
    setRenderHints(QPainter::SmoothPixmapTransform);
    setContentsMargins(0, 0, 0, 0);
    setDefaultCursor(QCursor(Qt::ArrowCursor));
    setPanButton(Qt::LeftButton);
    setPanReachesItems(true);
    setMenuOverItems(true);
    setZoomActionsAlwaysEnabled(true);
}

void GenericGraphicsView::setDefaultCursor(const QCursor& cursor)
{
    mDefaultCursor = cursor;
    setCursor(cursor);
}

// The horizontal factor stands for both axes, since fitting keeps the aspect ratio and zoom()
// scales x and y alike.
double GenericGraphicsView::currentScale() const { return transform().m11(); }

// Makes the fitted scale the new lower bound: a fit at 0.2 allows scales from 0.2 to 30 * 0.2 = 6.
// It must run again when the scene rectangle changes, or the old bounds stay in force.
void GenericGraphicsView::fitInView()
{
    QGraphicsView::fitInView(sceneRect(), Qt::KeepAspectRatio);
    mMinimumScale = mMinimumZoomFactor * currentScale();
    mMaximumScale = mMaximumZoomFactor * currentScale();
    updateZoomActions();
}

void GenericGraphicsView::zoom(double zoomFactor)
{
    const double s = currentScale();
    double t = std::min(zoomFactor * s, mMaximumScale);
    t = std::max(t, mMinimumScale);
    // scale() multiplies the present transform, so the clamped target is turned back into a ratio.
    // With s = 5, a maximum of 6 and a factor of 1.25, 6.25 is cut to 6 and the ratio is 1.2.
    scale(t / s, t / s);
    updateZoomActions();
}

void GenericGraphicsView::updateZoomActions()
{
    if (mZoomActionsAlwaysEnabled)
        return;
    const double s = currentScale();
    mZoomInAction->setEnabled(s != mMaximumScale);
    mZoomOutAction->setEnabled(s != mMinimumScale);
}

void GenericGraphicsView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    // Each resize fits anew, so a zoom set by the user is given up.
    fitInView();
    event->accept();
}

void GenericGraphicsView::wheelEvent(QWheelEvent* event)
{
    // The wheel zooms around the pointer whatever the view's anchor.
    const ViewportAnchor anchor = transformationAnchor();
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    // The two factors are inverse, 1.25 * 0.8 = 1, so a step in and a step out between the bounds
    // return to the same scale.
    zoom(event->angleDelta().y() < 0 ? mZoomOutFactor : mZoomInFactor);
    setTransformationAnchor(anchor);
    event->accept();
}

void GenericGraphicsView::mousePressEvent(QMouseEvent* event)
{
    // A press of another button goes only to the base class. The pan button starts a pan, and
    // reaches the base class first when mPanReachesItems is set.
    const bool pan = static_cast<int>(event->button()) == mPanButton;
    if (!pan || mPanReachesItems)
        QGraphicsView::mousePressEvent(event);
    if (!pan)
        return;
    setCursor(Qt::ClosedHandCursor);
    mLastPanPosition = event->pos();
    mPanning = true;
    // Comes after the base call, which may have left the event ignored.
    event->accept();
}

void GenericGraphicsView::mouseMoveEvent(QMouseEvent* event)
{
    if (mPanning) {
        const QPoint p = event->pos();
        // The bars move against the pointer so that the picture follows it: from x = 100 to 110,
        // dx is -10 and the content shifts 10 pixels right. A right-to-left layout mirrors the
        // horizontal bar, hence the swapped sign.
        const int dx =
            layoutDirection() == Qt::RightToLeft ? p.x() - mLastPanPosition.x() : mLastPanPosition.x() - p.x();
        const int dy = mLastPanPosition.y() - p.y();
        mLastPanPosition = p;
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
        verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
        // The background is cached (see setUp()), so it is dropped to be drawn afresh at the new
        // position.
        resetCachedContent();
        event->accept();
    }
    // The base class gets the move during a pan too.
    QGraphicsView::mouseMoveEvent(event);
}

void GenericGraphicsView::mouseReleaseEvent(QMouseEvent* event)
{
    const bool pan = static_cast<int>(event->button()) == mPanButton;
    if (!pan || mPanReachesItems)
        QGraphicsView::mouseReleaseEvent(event);
    if (!pan)
        return;
    setCursor(mDefaultCursor);
    mLastPanPosition = event->pos();
    mPanning = false;
    event->accept();
}

void GenericGraphicsView::contextMenuEvent(QContextMenuEvent* event)
{
    // By default the menu opens only over empty space, and the scene gets the event afterwards in
    // either case. With mMenuOverItems the menu opens everywhere and the scene is left out.
    if (mMenuOverItems || !itemAt(event->pos())) {
        // Filled anew each time, so actions added to or removed from the view since then are
        // respected. The view's own actions survive clear(), as the menu does not own them.
        mContextMenu->clear();
        mContextMenu->addActions(actions());
        mContextMenu->exec(event->globalPos());
    }
    if (mMenuOverItems) {
        event->accept();
        return;
    }
    QGraphicsScene* s = scene();
    if (!s)
        return;
    QGraphicsSceneContextMenuEvent sceneEvent(QEvent::GraphicsSceneContextMenu);
    // The viewport, as Qt's own forwarding gives it: the scene finds items
    // under the pointer through the view it belongs to.
    sceneEvent.setWidget(viewport());
    sceneEvent.setPos(event->pos());
    sceneEvent.setScenePos(mapToScene(event->pos()));
    sceneEvent.setScreenPos(viewport()->mapToGlobal(event->pos()));
    sceneEvent.setModifiers(event->modifiers());
    sceneEvent.setReason(static_cast<QGraphicsSceneContextMenuEvent::Reason>(event->reason()));
    sceneEvent.setAccepted(false);
    QCoreApplication::sendEvent(s, &sceneEvent);
}

void GenericGraphicsView::drawForeground(QPainter* painter, const QRectF& rect)
{
    QGraphicsView::drawForeground(painter, rect);
    if (mTexts.isEmpty())
        return;
    // The view's painter is already open on the viewport: draw in viewport
    // pixels with it.
    painter->save();
    // Without the reset the texts would scale and scroll with the scene.
    painter->resetTransform();
    painter->setRenderHints(renderHints());
    painter->setFont(font());
    painter->setPen(mTextPen);
    // A 400 by 300 viewport leaves an area of 380 by 280 starting at (10, 10). The map key serves
    // as the alignment flags within it, and the box behind a text is 2 pixels larger on each side.
    const QRect area = viewport()->rect().marginsRemoved(mTextMargins);
    for (auto it = mTexts.constBegin(); it != mTexts.constEnd(); ++it) {
        const QRect box = painter->boundingRect(area, it.key(), it.value()).marginsAdded(mTextBoxMargins);
        painter->fillRect(box, mTextBoxBrush);
        painter->drawText(area, it.key(), it.value());
    }
    painter->restore();
}

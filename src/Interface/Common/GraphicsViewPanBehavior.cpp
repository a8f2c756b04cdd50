/*
 * Turns a press, drag and release of the chosen button into scroll bar movement of the watched
 * view. The press stores a start position, each move scrolls by the distance from the stored
 * position and replaces it, and the release ends the drag. Button events and moves of a drag are
 * consumed by returning true; everything else passes on to the view.
 */
#include "Interface/Common/GraphicsViewPanBehavior.h"

#include <QGraphicsView>
#include <QMouseEvent>
#include <QScrollBar>

#include "Interface/Common/GraphicsViewBehaviorSupport.h"

GraphicsViewPanBehavior::GraphicsViewPanBehavior(QObject* parent) : QObject(parent) {}

void GraphicsViewPanBehavior::attachTo(QGraphicsView* view) { GraphicsViewBehaviorSupport::attach(this, view); }

void GraphicsViewPanBehavior::detachFrom(QGraphicsView* view) { GraphicsViewBehaviorSupport::detach(this, view); }

bool GraphicsViewPanBehavior::eventFilter(QObject* watched, QEvent* event)
{
    QGraphicsView* view = GraphicsViewBehaviorSupport::viewOf(watched);
    if (!view)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (static_cast<int>(mouse->button()) != mButton)
            return false;
        mPanning = true;
        mLastGlobalPosition = mouse->globalPos();
        if (mChangesCursor)
            view->setCursor(Qt::ClosedHandCursor);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (static_cast<int>(mouse->button()) != mButton)
            return false;
        mPanning = false;
        if (mChangesCursor) {
            view->unsetCursor();
            // The release may land outside the view: the open hand returns only if the pointer is
            // still over it.
            const QRect global(view->mapToGlobal(QPoint(0, 0)), view->size());
            if (global.contains(mouse->globalPos()))
                view->setCursor(Qt::OpenHandCursor);
        }
        return true;
    }
    case QEvent::MouseMove: {
        if (!mPanning)
            return false;
        const QPoint p = static_cast<QMouseEvent*>(event)->globalPos();
        // The horizontal bar runs mirrored in a right-to-left layout, so the sign turns. Left to
        // right, a drag from x 100 to 90 gives dx 10 and the content follows the pointer.
        const int dx = view->layoutDirection() == Qt::RightToLeft ? p.x() - mLastGlobalPosition.x()
                                                                   : mLastGlobalPosition.x() - p.x();
        const int dy = mLastGlobalPosition.y() - p.y();
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() + dx);
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + dy);
        // Without this step each move would scroll by the whole distance since the press again.
        mLastGlobalPosition = p;
        return true;
    }
    case QEvent::HoverEnter:
        if (mChangesCursor)
            view->setCursor(Qt::OpenHandCursor);
        return false;
    case QEvent::HoverLeave:
        if (mChangesCursor)
            view->unsetCursor();
        return false;
    default:
        return false;
    }
}

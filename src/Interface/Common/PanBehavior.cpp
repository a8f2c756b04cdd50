/*
 * Turns drags on a scroll area's viewport into scroll bar movement, as an event filter on that
 * viewport. A press of the pan button starts a pan and stores the global mouse position, moves
 * scroll by the distance from the stored position and then replace it, and the release ends the
 * pan. Events are passed on to the base filter, so the view still handles them itself.
 */
#include "Interface/Common/PanBehavior.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QScrollBar>

PanBehavior::PanBehavior(QAbstractScrollArea* view) : QObject(view), mView(view), mButton(Qt::MiddleButton) {}

void PanBehavior::install()
{
    mView->viewport()->installEventFilter(this);
    // Without this attribute Qt sends the viewport no hover events, and the open hand would not
    // show.
    mView->viewport()->setAttribute(Qt::WA_Hover, true);
}

void PanBehavior::uninstall()
{
    mView->viewport()->removeEventFilter(this);
    mView->viewport()->setAttribute(Qt::WA_Hover, false);
}

bool PanBehavior::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
        if (mButton == Qt::LeftButton)
            mView->setCursor(Qt::OpenHandCursor);
        break;
    case QEvent::HoverLeave:
        if (mButton == Qt::LeftButton)
            mView->unsetCursor();
        break;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (static_cast<int>(mouse->button()) == mButton) {
            mPanning = true;
            mLastPosition = mouse->globalPos();
            mView->setCursor(Qt::ClosedHandCursor);
            emit panStarted(mouse->localPos());
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (static_cast<int>(mouse->button()) == mButton) {
            mPanning = false;
            mView->unsetCursor();
            emit panFinished(mouse->localPos());
        }
        break;
    }
    case QEvent::MouseMove:
        if (mPanning) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPointF global = mouse->globalPos();
            double dx = global.x() - mLastPosition.x();
            const double dy = global.y() - mLastPosition.y();
            // Scroll bar values run the other way in right-to-left layouts, so the sign is flipped
            // for the others only. Left to right, a mouse move of 10 pixels to the right lowers
            // the value by 10 and the content moves right.
            if (mView->layoutDirection() != Qt::RightToLeft)
                dx = -dx;
            QScrollBar* horizontal = mView->horizontalScrollBar();
            QScrollBar* vertical = mView->verticalScrollBar();
            horizontal->setValue(static_cast<int>(horizontal->value() + dx));
            vertical->setValue(static_cast<int>(vertical->value() - dy));
            mLastPosition = global;
            emit panMoved(global);
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

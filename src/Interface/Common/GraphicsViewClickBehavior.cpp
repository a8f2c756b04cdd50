/*
 * Turns mouse events on an attached view's viewport into a clicked signal, by way of an event
 * filter.
 */
#include "Interface/Common/GraphicsViewClickBehavior.h"

#include <QMouseEvent>

#include "Interface/Common/GraphicsViewBehaviorSupport.h"

GraphicsViewClickBehavior::GraphicsViewClickBehavior(QObject* parent) : QObject(parent) {}

void GraphicsViewClickBehavior::attachTo(QGraphicsView* view) { GraphicsViewBehaviorSupport::attach(this, view); }

void GraphicsViewClickBehavior::detachFrom(QGraphicsView* view) { GraphicsViewBehaviorSupport::detach(this, view); }

// Returning true consumes the event, so presses and releases of mButton do not reach the view or
// its items. Other buttons and events pass through.
bool GraphicsViewClickBehavior::eventFilter(QObject* watched, QEvent* event)
{
    if (!GraphicsViewBehaviorSupport::viewOf(watched))
        return false;
    if (event->type() == QEvent::MouseButtonPress)
        return static_cast<int>(static_cast<QMouseEvent*>(event)->button()) == mButton;
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (static_cast<int>(mouse->button()) != mButton)
            return false;
        // The position is in viewport pixels, not scene coordinates.
        emit clicked(QPointF(mouse->pos()));
        return true;
    }
    return false;
}

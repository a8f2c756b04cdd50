/*
 * Installs and removes an event filter on a graphics view's viewport, the child widget that
 * receives the view's mouse events.
 */
#include "Interface/Common/GraphicsViewBehaviorSupport.h"

#include <QGraphicsView>

namespace GraphicsViewBehaviorSupport {

void attach(QObject* behavior, QGraphicsView* view)
{
    if (!view)
        return;
    view->viewport()->setAttribute(Qt::WA_Hover, true);
    view->viewport()->installEventFilter(behavior);
}

void detach(QObject* behavior, QGraphicsView* view)
{
    if (!view)
        return;
    view->viewport()->setAttribute(Qt::WA_Hover, false);
    view->viewport()->removeEventFilter(behavior);
}

QGraphicsView* viewOf(QObject* watched)
{
    // The widget check makes the static_cast below valid.
    if (!watched || !watched->isWidgetType())
        return nullptr;
    // A viewport's parent is its view; qobject_cast gives null for a parent of another type.
    return qobject_cast<QGraphicsView*>(static_cast<QWidget*>(watched)->parentWidget());
}

} // namespace GraphicsViewBehaviorSupport

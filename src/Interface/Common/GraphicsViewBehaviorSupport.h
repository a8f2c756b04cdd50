#pragma once
// What the graphics-view behaviours share: attaching to a view's viewport
// and finding the view of a watched viewport.
class QGraphicsView;
class QObject;

namespace GraphicsViewBehaviorSupport {
// Hover on the viewport and the filter installed; nothing for a null view.
void attach(QObject* behavior, QGraphicsView* view);
void detach(QObject* behavior, QGraphicsView* view);
// The view whose viewport is the watched widget, else null.
QGraphicsView* viewOf(QObject* watched);
} // namespace GraphicsViewBehaviorSupport

/*
 * Turns mouse events of the scene into signals that carry the camera and the scene position. Each
 * handler asks reports() whether to emit, then passes the event on to the base class in either
 * case. The signal goes out first, so directly connected slots run before the items get the event.
 */
#include "Interface/PhotoViews/InteractiveCameraGraphicsScene.h"

#include <QGraphicsSceneMouseEvent>

InteractiveCameraGraphicsScene::InteractiveCameraGraphicsScene(const WorkspaceCameraPtr& camera, QObject* parent)
    : CameraGraphicsScene(camera, parent)
{
}

InteractiveCameraGraphicsScene::InteractiveCameraGraphicsScene(const WorkspaceCameraPtr& camera, int acceptedButtons,
                                                               QObject* parent)
    : CameraGraphicsScene(camera, parent), mAcceptedButtons(acceptedButtons)
{
}

InteractiveCameraGraphicsScene::InteractiveCameraGraphicsScene(QObject* parent) : CameraGraphicsScene(parent) {}

// Takes one button or a mask of several. With left (1) accepted, a move with left and right held
// passes 3, and 3 & 1 is non-zero, so it counts; a press of right alone gives 2 & 1 = 0.
bool InteractiveCameraGraphicsScene::reports(int buttons, const QPointF& scenePosition) const
{
    return view() && (buttons & mAcceptedButtons) && sceneRect().contains(scenePosition);
}

void InteractiveCameraGraphicsScene::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (reports(event->button(), event->scenePos()))
        emit mousePressed(camera(), event->scenePos());
    CameraGraphicsScene::mousePressEvent(event);
}

void InteractiveCameraGraphicsScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (reports(event->button(), event->scenePos()))
        emit mouseReleased(camera(), event->scenePos());
    CameraGraphicsScene::mouseReleaseEvent(event);
}

void InteractiveCameraGraphicsScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    if (reports(event->button(), event->scenePos()))
        emit mouseDoubleClicked(camera(), event->scenePos());
    CameraGraphicsScene::mouseDoubleClickEvent(event);
}

void InteractiveCameraGraphicsScene::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    // A move has no button of its own: it is reported while an accepted
    // button is held.
    if (reports(event->buttons(), event->scenePos()))
        emit mouseMoved(camera(), event->scenePos());
    CameraGraphicsScene::mouseMoveEvent(event);
}

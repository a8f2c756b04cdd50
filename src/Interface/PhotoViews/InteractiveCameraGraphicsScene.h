#pragma once
// A camera scene that reports presses, releases and double clicks inside
// the photo, filtered by a set of accepted buttons, with its camera and the
// scene position; moves inside the photo while an accepted button is held.
// Only a scene of a CamerasGraphicsView reports; items still get every event.
#include "Interface/PhotoViews/CameraGraphicsScene.h"

class QGraphicsSceneMouseEvent;

class InteractiveCameraGraphicsScene : public CameraGraphicsScene {
    Q_OBJECT
public:
    InteractiveCameraGraphicsScene(const WorkspaceCameraPtr& camera, QObject* parent = nullptr);
    InteractiveCameraGraphicsScene(const WorkspaceCameraPtr& camera, int acceptedButtons, QObject* parent = nullptr);
    explicit InteractiveCameraGraphicsScene(QObject* parent = nullptr);

    int acceptedButtons() const { return mAcceptedButtons; }
    void setAcceptedButtons(int buttons) { mAcceptedButtons = buttons; }

signals:
    void mouseDoubleClicked(WorkspaceCameraPtr camera, QPointF scenePosition);
    void mouseMoved(WorkspaceCameraPtr camera, QPointF scenePosition);
    void mousePressed(WorkspaceCameraPtr camera, QPointF scenePosition);
    void mouseReleased(WorkspaceCameraPtr camera, QPointF scenePosition);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;

private:
    bool reports(int buttons, const QPointF& scenePosition) const;

    int mAcceptedButtons = Qt::AllButtons;
};

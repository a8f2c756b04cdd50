/*
 * Turns mouse events into signals carrying rays from the view and, if asked, the points they hit.
 * A press only records its position; the release casts through its own position, and a ray is sent
 * before the point picked along it.
 */
#include "Rendering/PickerTool.h"

#include <QMouseEvent>
#include <QPointer>

#include "Rendering/ToolControl.h"

PickerTool::PickerTool(const PickingView* view, bool pickPoints, bool trackWhilePressed, bool finishOnRelease)
    : Tool(Qt::CrossCursor), mView(view), mPickPoints(pickPoints), mTrackWhilePressed(trackWhilePressed),
      mFinishOnRelease(finishOnRelease)
{
}

bool PickerTool::mousePressEvent(QWidget*, QMouseEvent* event)
{
    // buttons() is the whole held state, so a right press with the left button still down does not
    // end the tool but overwrites the recorded press position.
    if (!(event->buttons() & Qt::LeftButton)) {
        // The manager defers the deletion: this handler still runs.
        if (control())
            control()->setTool(nullptr);
        return false;
    }
    mPressX = event->localPos().x();
    mPressY = event->localPos().y();
    mPressedLeft = true;
    if (mPickPoints)
        emit pickingStarted();
    return true;
}

bool PickerTool::mouseReleaseEvent(QWidget*, QMouseEvent* event)
{
    mPressedLeft = false;
    const PickingRay ray = mView->pickingRay(event->localPos().x(), event->localPos().y());
    // A receiver may end the tool; it stays alive until the event is over.
    emit rayCasted(ray);
    if (mPickPoints)
        pick(ray);
    if (mFinishOnRelease)
        emit pickingFinished();
    return true;
}

bool PickerTool::mouseMoveEvent(QWidget*, QMouseEvent* event)
{
    if (!((mPressedLeft && mTrackWhilePressed) || mTrackMouseMove))
        return true;
    const PickingRay ray = mView->pickingRay(event->localPos().x(), event->localPos().y());
    emit rayCastedMove(ray);
    if (mPickPoints)
        pick(ray);
    return true;
}

bool PickerTool::mouseDoubleClickEvent(QWidget*, QMouseEvent*) { return true; }

void PickerTool::pick(const PickingRay& ray)
{
    Eigen::Vector3d point;
    // A miss emits nothing, so a ray may arrive with no point after it.
    if (mView->pickPoint(ray, point))
        emit pointPicked(point);
}

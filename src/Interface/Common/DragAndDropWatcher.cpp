/*
 * Sorts the watched object's events by type: three drag-and-drop kinds go out as signals and stop
 * here, all others, drag-move included, pass on.
 */
#include "Interface/Common/DragAndDropWatcher.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>

DragAndDropWatcher::DragAndDropWatcher(QObject* watched, QObject* parent) : QObject(parent), mWatched(watched)
{
    if (watched)
        watched->installEventFilter(this);
}

bool DragAndDropWatcher::eventFilter(QObject* object, QEvent* event)
{
    if (object != mWatched)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
        // The event is valid only during the emit, so receivers need direct connections, not
        // queued ones.
        emit dragEntered(static_cast<QDragEnterEvent*>(event));
        return true;
    case QEvent::DragLeave:
        emit dragLeft(static_cast<QDragLeaveEvent*>(event));
        return true;
    case QEvent::Drop:
        emit dropped(static_cast<QDropEvent*>(event));
        return true;
    default:
        return false;
    }
}

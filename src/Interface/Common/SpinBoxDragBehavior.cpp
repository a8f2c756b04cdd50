/*
 * Filters mouse events so that dragging a spin box up or down with the middle button steps its
 * value. Press, move and release share the dragging flag and the last position; other events go on
 * to QObject's filter.
 */
#include "Interface/Common/SpinBoxDragBehavior.h"

#include <cstdlib>

#include <QAbstractSpinBox>
#include <QMouseEvent>

SpinBoxDragBehavior::SpinBoxDragBehavior(QObject* parent) : QObject(parent) {}

bool SpinBoxDragBehavior::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (!mEnabled || !watched ||
        (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove))
        return QObject::eventFilter(watched, event);
    auto* spinBox = qobject_cast<QAbstractSpinBox*>(watched);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::MiddleButton) {
        mDragging = true;
        mLastPosition = mouse->pos();
        if (spinBox)
            spinBox->setCursor(Qt::ClosedHandCursor);
        // Returning true keeps the event from the watched widget.
        return true;
    }
    if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::MiddleButton) {
        mDragging = false;
        if (spinBox)
            spinBox->unsetCursor();
        return true;
    }
    if (type == QEvent::MouseMove && mDragging) {
        // Widget y grows downwards: from 40 to 37 gives -3, three steps up.
        const int d = mouse->pos().y() - mLastPosition.y();
        if (spinBox)
            for (int i = 0; i < std::abs(d); ++i)
                d < 0 ? spinBox->stepUp() : spinBox->stepDown();
        // Moving the reference along makes each event add only its own distance, not the whole
        // drag again.
        mLastPosition = mouse->pos();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

/*
 * Sends each view event to the hook for its type and keeps the pressed flag, on which the default
 * move hook relies. The hooks here decline everything else, so a tool overrides just those it
 * needs.
 */
#include "Rendering/Tool.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>

Tool::Tool(int cursorShape) : mCursorShape(cursorShape) {}

// The hook runs before the signal, so receivers see its effects. Nothing compares value with an
// earlier one: a repeated call runs the hook and emits again.
void Tool::setEnabled(bool value)
{
    if (value)
        onEnabled();
    else
        onDisabled();
    emit enabledChanged(value);
}

bool Tool::handleEvent(QWidget* view, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (mousePressEvent(view, static_cast<QMouseEvent*>(event))) {
            // Set after the hook returns, so isPressed() does not yet reflect this press inside
            // mousePressEvent.
            mPressed = true;
            return true;
        }
        return false;
    case QEvent::MouseButtonRelease:
        if (mouseReleaseEvent(view, static_cast<QMouseEvent*>(event))) {
            mPressed = false;
            return true;
        }
        return false;
    case QEvent::MouseButtonDblClick:
        return mouseDoubleClickEvent(view, static_cast<QMouseEvent*>(event));
    case QEvent::MouseMove:
        return mouseMoveEvent(view, static_cast<QMouseEvent*>(event));
    case QEvent::KeyPress:
        return keyPressEvent(view, static_cast<QKeyEvent*>(event));
    case QEvent::KeyRelease:
        return keyReleaseEvent(view, static_cast<QKeyEvent*>(event));
    case QEvent::ContextMenu:
        return contextMenuEvent(view);
    default:
        return false;
    }
}

bool Tool::mousePressEvent(QWidget*, QMouseEvent*) { return false; }
// A tool that consumes presses must consume releases too, or the flag stays set and hovers are
// taken for drags.
bool Tool::mouseReleaseEvent(QWidget*, QMouseEvent*) { return false; }
bool Tool::mouseMoveEvent(QWidget*, QMouseEvent*) { return mPressed; }
bool Tool::mouseDoubleClickEvent(QWidget*, QMouseEvent*) { return false; }
bool Tool::keyPressEvent(QWidget*, QKeyEvent*) { return false; }
bool Tool::keyReleaseEvent(QWidget*, QKeyEvent*) { return false; }
bool Tool::contextMenuEvent(QWidget*) { return false; }

/*
 * Filters the view's events and hands mouse, key and context menu events to the one active tool,
 * whose cursor, focus and end it also manages. The state is the active tool plus a finish request,
 * set by Escape or by requestToolFinish() and carried out after a later routed event. Replacing a
 * tool and finishing one both go through endActiveTool(), which detaches the tool before its
 * deferred deletion.
 */
#include "Interface/Shell/ToolManager.h"

#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include "Rendering/Tool.h"

ToolManager::ToolManager(QObject* parent) : ToolControl(parent) {}

// Deletes the tool at once, without disabling it or emitting toolDisabled(). The field is cleared
// first, so a call back from the tool finds no active tool.
ToolManager::~ToolManager()
{
    if (mActiveTool) {
        Tool* tool = mActiveTool;
        mActiveTool = nullptr;
        tool->setControl(nullptr);
        delete tool;
    }
    setView(nullptr);
}

void ToolManager::setView(QWidget* view)
{
    if (mView)
        mView->removeEventFilter(this);
    mView = view;
    if (mView)
        mView->installEventFilter(this);
}

void ToolManager::setTool(Tool* tool)
{
    if (mActiveTool)
        endActiveTool();
    if (!tool)
        return;
    // An Escape pressed while no tool ran must not end the new one.
    mFinishRequested = false;
    mActiveTool = tool;
    tool->setControl(this);
    tool->setEnabled(true);
    if (mView)
        mView->setFocus(Qt::OtherFocusReason);
}

// Needs an active tool; both callers test for one. The field is cleared before the signal, so a
// slot that asks for the active tool gets null.
void ToolManager::endActiveTool()
{
    Tool* tool = mActiveTool;
    tool->setEnabled(false);
    if (mView)
        mView->unsetCursor();
    mActiveTool = nullptr;
    tool->setControl(nullptr);
    emit toolDisabled(tool);
    mFinishRequested = false;
    // The tool may be ending from inside one of its own handlers.
    tool->deleteLater();
}

bool ToolManager::eventFilter(QObject* watched, QEvent* event)
{
    if (!mView || watched != mView)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter:
        if (mActiveTool) {
            mView->setCursor(QCursor(static_cast<Qt::CursorShape>(mActiveTool->cursorShape())));
            mFinishRequested = false;
        }
        return QObject::eventFilter(watched, event);
    case QEvent::Leave:
        if (mActiveTool)
            mView->unsetCursor();
        return QObject::eventFilter(watched, event);
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            // Leaves the tool running for now: normally the release of the same key, routed below,
            // ends it.
            mFinishRequested = true;
            return true;
        }
        if (mActiveTool && mActiveTool->handleEvent(mView, event))
            return true;
        return QObject::eventFilter(watched, event);
    case QEvent::ContextMenu:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyRelease: {
        if (!mActiveTool)
            return QObject::eventFilter(watched, event);
        const bool handled = mActiveTool->handleEvent(mView, event);
        if (mFinishRequested) {
            // Tested again because handleEvent() may have ended the tool already.
            if (mActiveTool)
                endActiveTool();
            mFinishRequested = false;
        }
        return handled || QObject::eventFilter(watched, event);
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

#pragma once
// What the commands reach of the application: its workspace document, the
// refresh of an element's drawing, the question box and the deferred push
// of a follow-up command. The application installs the drawing refresh and
// the question box; without them nothing is refreshed and every question is
// answered No.
#include <functional>

#include <QString>

#include "Workspace/WorkspaceDrawingElement.h"

class CommandView;
class UndoCommand;
class WorkspaceDocument;

class CommandServices {
public:
    // The application's document, or null.
    static WorkspaceDocument* workspaceDocument();

    using DrawingRefresh = std::function<void(const WorkspaceDrawingElementPtr&)>;
    static void setDrawingRefresh(DrawingRefresh refresh);
    // Rebuilds the element's render object when it has one.
    static void refreshDrawing(const WorkspaceDrawingElementPtr& drawing);

    // Not owned; null restores the view that does nothing. Never null.
    static void setView(CommandView* view);
    static CommandView& view();

    // (text, informative text) -> true for Yes.
    using Question = std::function<bool(const QString&, const QString&)>;
    static void setQuestion(Question question);
    static bool askYesNo(const QString& text, const QString& informativeText);

    // Pushes the command on the application's document from the event loop,
    // after the current push, undo or redo has returned.
    static void deferPush(UndoCommand* command);
};

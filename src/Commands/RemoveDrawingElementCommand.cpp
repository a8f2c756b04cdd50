/*
 * Passes one drawing element to the document's remove operation on redo and its add operation on
 * undo, asking document() anew each time and doing nothing when it gives null.
 */
#include "Commands/RemoveDrawingElementCommand.h"

#include <QCoreApplication>

#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

RemoveDrawingElementCommand::RemoveDrawingElementCommand(const VeskCore::Pointer0<WorkspaceDrawingElement>& drawing) : mDrawing(drawing)
{
    setText(QCoreApplication::translate("Application", "Delete Drawing Element"));
}

RemoveDrawingElementCommand::~RemoveDrawingElementCommand() = default;

void RemoveDrawingElementCommand::redo()
{
    if (WorkspaceDocument* d = document())
        removeDrawingElement(*d, mDrawing);
}

void RemoveDrawingElementCommand::undo()
{
    if (WorkspaceDocument* d = document())
        addDrawingElement(*d, mDrawing);
}

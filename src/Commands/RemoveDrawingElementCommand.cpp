#include "Commands/RemoveDrawingElementCommand.h"

#include <QCoreApplication>

#include "Workspace/WorkspaceDocument.h"

RemoveDrawingElementCommand::RemoveDrawingElementCommand(const VeskCore::Pointer0<WorkspaceDrawingElement>& drawing) : mDrawing(drawing)
{
    setText(QCoreApplication::translate("Application", "Delete Drawing Element"));
}

RemoveDrawingElementCommand::~RemoveDrawingElementCommand() = default;

void RemoveDrawingElementCommand::redo()
{
    if (WorkspaceDocument* d = document())
        d->removeDrawingElement(mDrawing);
}

void RemoveDrawingElementCommand::undo()
{
    if (WorkspaceDocument* d = document())
        d->addDrawingElement(mDrawing);
}

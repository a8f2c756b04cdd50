#include "Commands/AddDrawingElementCommand.h"

#include <QCoreApplication>

#include "Workspace/WorkspaceDocument.h"

AddDrawingElementCommand::AddDrawingElementCommand(const VeskCore::Pointer0<WorkspaceDrawingElement>& drawing) : mDrawing(drawing)
{
    setText(QCoreApplication::translate("Application", "Add Drawing Element"));
}

AddDrawingElementCommand::~AddDrawingElementCommand() = default;

void AddDrawingElementCommand::redo()
{
    if (WorkspaceDocument* d = document())
        d->addDrawingElement(mDrawing);
}

void AddDrawingElementCommand::undo()
{
    if (WorkspaceDocument* d = document())
        d->removeDrawingElement(mDrawing);
}

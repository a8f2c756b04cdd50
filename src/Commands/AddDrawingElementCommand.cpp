/*
 * Puts one drawing element, with whatever it holds at that moment, into the document on redo and
 * takes it out on undo. The document is looked up at each call; null means no change.
 */
#include "Commands/AddDrawingElementCommand.h"

#include <QCoreApplication>

#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

AddDrawingElementCommand::AddDrawingElementCommand(const VeskCore::Pointer0<WorkspaceDrawingElement>& drawing) : mDrawing(drawing)
{
    setText(QCoreApplication::translate("Application", "Add Drawing Element"));
}

AddDrawingElementCommand::~AddDrawingElementCommand() = default;

void AddDrawingElementCommand::redo()
{
    if (WorkspaceDocument* d = document())
        addDrawingElement(*d, mDrawing);
}

void AddDrawingElementCommand::undo()
{
    if (WorkspaceDocument* d = document())
        removeDrawingElement(*d, mDrawing);
}

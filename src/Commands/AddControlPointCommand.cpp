/*
 * Puts one control point into the document on redo and takes the same one out on undo. Both ask
 * document() anew at each call and do nothing when it gives null.
 */
#include "Commands/AddControlPointCommand.h"

#include <QCoreApplication>

#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

AddControlPointCommand::AddControlPointCommand(const VeskCore::Pointer0<WorkspaceControlPoint>& point) : mPoint(point)
{
    setText(QCoreApplication::translate("Application", "Add Control Point"));
}

AddControlPointCommand::~AddControlPointCommand() = default;

void AddControlPointCommand::redo()
{
    if (WorkspaceDocument* d = document())
        addControlPoint(*d, mPoint);
}

void AddControlPointCommand::undo()
{
    if (WorkspaceDocument* d = document())
        removeControlPoint(*d, mPoint);
}

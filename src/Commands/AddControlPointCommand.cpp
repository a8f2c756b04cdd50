#include "Commands/AddControlPointCommand.h"

#include <QCoreApplication>

#include "Commands/CommandServices.h"
#include "Workspace/WorkspaceDocument.h"

AddControlPointCommand::AddControlPointCommand(const VeskCore::Pointer0<WorkspaceControlPoint>& point) : mPoint(point)
{
    setText(QCoreApplication::translate("Application", "Add Control Point"));
}

AddControlPointCommand::~AddControlPointCommand() = default;

void AddControlPointCommand::redo()
{
    if (WorkspaceDocument* d = CommandServices::workspaceDocument())
        d->addControlPoint(mPoint);
}

void AddControlPointCommand::undo()
{
    if (WorkspaceDocument* d = CommandServices::workspaceDocument())
        d->removeControlPoint(mPoint);
}

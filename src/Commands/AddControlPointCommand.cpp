#include "Commands/AddControlPointCommand.h"

#include <QCoreApplication>

#include "Workspace/WorkspaceDocument.h"

AddControlPointCommand::AddControlPointCommand(const VeskCore::Pointer0<WorkspaceControlPoint>& point) : mPoint(point)
{
    setText(QCoreApplication::translate("Application", "Add Control Point"));
}

AddControlPointCommand::~AddControlPointCommand() = default;

void AddControlPointCommand::redo()
{
    if (WorkspaceDocument* d = document())
        d->addControlPoint(mPoint);
}

void AddControlPointCommand::undo()
{
    if (WorkspaceDocument* d = document())
        d->removeControlPoint(mPoint);
}

#include "Commands/RemoveDistanceCommand.h"

#include <QCoreApplication>

#include "Workspace/WorkspaceDocument.h"

RemoveDistanceCommand::RemoveDistanceCommand(WorkspaceDocument* document, const VeskCore::Pointer0<WorkspaceDistance>& distance)
    : mDocument(document), mDistance(distance)
{
    setText(QCoreApplication::translate("Application", "Delete Control Point"));
}

RemoveDistanceCommand::~RemoveDistanceCommand() = default;

void RemoveDistanceCommand::redo()
{
    if (WorkspaceDocument* d = mDocument)
        d->removeDistance(mDistance);
}

void RemoveDistanceCommand::undo()
{
    if (WorkspaceDocument* d = mDocument)
        d->addDistance(mDistance);
}

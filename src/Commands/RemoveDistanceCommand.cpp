/*
 * Passes one distance to the document's remove operation on redo and to its add operation on undo;
 * without a document both do nothing, and the command keeps no other state.
 */
#include "Commands/RemoveDistanceCommand.h"

#include <QCoreApplication>

#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

RemoveDistanceCommand::RemoveDistanceCommand(WorkspaceDocument* document, const VeskCore::Pointer0<WorkspaceDistance>& distance)
    : mDocument(document), mDistance(distance)
{
    setText(QCoreApplication::translate("Application", "Delete Control Point"));
}

RemoveDistanceCommand::~RemoveDistanceCommand() = default;

void RemoveDistanceCommand::redo()
{
    if (WorkspaceDocument* d = mDocument)
        removeDistance(*d, mDistance);
}

void RemoveDistanceCommand::undo()
{
    if (WorkspaceDocument* d = mDocument)
        addDistance(*d, mDistance);
}

/*
 * Puts one control distance into the document given at construction and takes it out again on
 * undo. With a null document both do nothing, though the command still has its text.
 */
#include "Commands/AddDistanceCommand.h"

#include <QCoreApplication>

#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

AddDistanceCommand::AddDistanceCommand(WorkspaceDocument* document, const VeskCore::Pointer0<WorkspaceDistance>& distance)
    : mDocument(document), mDistance(distance)
{
    setText(QCoreApplication::translate("Application", "Add Control Distance"));
}

AddDistanceCommand::~AddDistanceCommand() = default;

void AddDistanceCommand::redo()
{
    if (WorkspaceDocument* d = mDocument)
        addDistance(*d, mDistance);
}

void AddDistanceCommand::undo()
{
    if (WorkspaceDocument* d = mDocument)
        removeDistance(*d, mDistance);
}

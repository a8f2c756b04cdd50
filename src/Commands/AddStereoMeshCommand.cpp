/*
 * Puts a finished mesh into the document given at construction, and takes it out on undo without
 * computing anything again on redo. A null document makes both do nothing.
 */
#include "Commands/AddStereoMeshCommand.h"

#include <QCoreApplication>

#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

AddStereoMeshCommand::AddStereoMeshCommand(WorkspaceDocument* document, const VeskCore::Pointer0<WorkspaceStereoMesh>& mesh)
    : mDocument(document), mMesh(mesh)
{
    setText(QCoreApplication::translate("Application", "New Mesh"));
}

AddStereoMeshCommand::~AddStereoMeshCommand() = default;

void AddStereoMeshCommand::redo()
{
    if (WorkspaceDocument* d = mDocument)
        addStereoMesh(*d, mMesh);
}

void AddStereoMeshCommand::undo()
{
    if (WorkspaceDocument* d = mDocument)
        removeStereoMesh(*d, mMesh);
}

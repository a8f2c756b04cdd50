#include "Commands/AddStereoMeshCommand.h"

#include <QCoreApplication>

#include "Workspace/WorkspaceDocument.h"

AddStereoMeshCommand::AddStereoMeshCommand(WorkspaceDocument* document, const VeskCore::Pointer0<WorkspaceStereoMesh>& mesh)
    : mDocument(document), mMesh(mesh)
{
    setText(QCoreApplication::translate("Application", "New Mesh"));
}

AddStereoMeshCommand::~AddStereoMeshCommand() = default;

void AddStereoMeshCommand::redo()
{
    if (WorkspaceDocument* d = mDocument)
        d->addStereoMesh(mMesh);
}

void AddStereoMeshCommand::undo()
{
    if (WorkspaceDocument* d = mDocument)
        d->removeStereoMesh(mMesh);
}

#include "Commands/AddStereoTexturedMeshCommand.h"

#include <QCoreApplication>

#include "Workspace/WorkspaceDocument.h"

AddStereoTexturedMeshCommand::AddStereoTexturedMeshCommand(WorkspaceDocument* document, const VeskCore::Pointer0<WorkspaceStereoTexturedMesh>& mesh)
    : mDocument(document), mMesh(mesh)
{
    setText(QCoreApplication::translate("Application", "New Stereo Textured Mesh"));
}

AddStereoTexturedMeshCommand::~AddStereoTexturedMeshCommand() = default;

void AddStereoTexturedMeshCommand::redo()
{
    if (WorkspaceDocument* d = mDocument)
        d->addStereoTexturedMesh(mMesh);
}

void AddStereoTexturedMeshCommand::undo()
{
    if (WorkspaceDocument* d = mDocument)
        d->removeStereoTexturedMesh(mMesh);
}

/*
 * Puts a finished textured mesh into the document given at construction and takes the same object
 * out on undo. Redo after undo adds it again without texturing anew. With a null document neither
 * does anything.
 */
#include "Commands/AddStereoTexturedMeshCommand.h"

#include <QCoreApplication>

#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

AddStereoTexturedMeshCommand::AddStereoTexturedMeshCommand(WorkspaceDocument* document, const VeskCore::Pointer0<WorkspaceStereoTexturedMesh>& mesh)
    : mDocument(document), mMesh(mesh)
{
    setText(QCoreApplication::translate("Application", "New Stereo Textured Mesh"));
}

AddStereoTexturedMeshCommand::~AddStereoTexturedMeshCommand() = default;

void AddStereoTexturedMeshCommand::redo()
{
    if (WorkspaceDocument* d = mDocument)
        addStereoTexturedMesh(*d, mMesh);
}

void AddStereoTexturedMeshCommand::undo()
{
    if (WorkspaceDocument* d = mDocument)
        removeStereoTexturedMesh(*d, mMesh);
}

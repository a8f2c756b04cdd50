/*
 * An undoable step that keeps the mesh while it is undone.
 */
#pragma once
// Adds a mesh (the mesh driver's result).
#include "Workspace/UndoCommand.h"

#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspaceStereoMesh.h"

class WorkspaceDocument;

class AddStereoMeshCommand : public UndoCommand {
public:
    AddStereoMeshCommand(WorkspaceDocument* document, const VeskCore::Pointer0<WorkspaceStereoMesh>& mesh);
    ~AddStereoMeshCommand() override;

    void redo() override;
    void undo() override;

private:
    // Not owned: it has to stay valid as long as the command can run.
    WorkspaceDocument* mDocument;
    VeskCore::Pointer0<WorkspaceStereoMesh> mMesh;
};

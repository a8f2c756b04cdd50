/*
 * An undoable step that keeps the textured mesh while it is undone.
 */
#pragma once
// Adds a textured mesh (the texturing driver's result).
#include "Workspace/UndoCommand.h"

#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"

class WorkspaceDocument;

class AddStereoTexturedMeshCommand : public UndoCommand {
public:
    AddStereoTexturedMeshCommand(WorkspaceDocument* document, const VeskCore::Pointer0<WorkspaceStereoTexturedMesh>& mesh);
    ~AddStereoTexturedMeshCommand() override;

    void redo() override;
    void undo() override;

private:
    // Not owned: the command uses it at each redo and undo, so it must still exist then.
    WorkspaceDocument* mDocument;
    VeskCore::Pointer0<WorkspaceStereoTexturedMesh> mMesh;
};

/*
 * An undoable step that keeps the dense cloud while it is undone.
 */
#pragma once
// Adds a dense point cloud (the dense-cloud driver's result).
#include "Workspace/UndoCommand.h"

#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

class WorkspaceDocument;

class AddStereoPointCloudCommand : public UndoCommand {
public:
    AddStereoPointCloudCommand(WorkspaceDocument* document, const VeskCore::Pointer0<WorkspaceStereoPointCloud>& cloud);
    ~AddStereoPointCloudCommand() override;

    void redo() override;
    void undo() override;

private:
    // Not owned: the document must live at least as long as the command can still run.
    WorkspaceDocument* mDocument;
    VeskCore::Pointer0<WorkspaceStereoPointCloud> mCloud;
};

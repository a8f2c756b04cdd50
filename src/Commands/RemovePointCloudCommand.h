/*
 * Keeps the pointer to the cloud through redo and undo, so the same object returns, while the
 * document is a plain pointer that must outlive the command.
 */
#pragma once
// Takes a sparse point cloud out of the project.
#include "Workspace/UndoCommand.h"

#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspacePointCloud.h"

class WorkspaceDocument;

class RemovePointCloudCommand : public UndoCommand {
public:
    RemovePointCloudCommand(WorkspaceDocument* document, const VeskCore::Pointer0<WorkspacePointCloud>& cloud);
    ~RemovePointCloudCommand() override;

    void redo() override;
    void undo() override;

private:
    WorkspaceDocument* mDocument;
    VeskCore::Pointer0<WorkspacePointCloud> mCloud;
};

#pragma once
// Adds photographs that a merge placed into the project's reconstruction,
// as one step. The merge ran on a copy of the project's oriented cameras and
// sparse cloud; the command exchanges each element's engine object for its
// merged copy, takes out the cameras the project had left out whose photo
// the merge placed, adds the placed cameras and fits the workspace box to
// the merged cloud. Undo gives every element its engine object, position in
// the list and measurements back, and the box.
#include <vector>

#include <QVector>

#include "Workspace/UndoCommand.h"
#include "Workspace/WorkspaceBox.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspacePointCloud.h"

class WorkspaceDocument;

class AddPhotosCommand : public UndoCommand {
public:
    struct Changes {
        // The project's cameras and their merged engine cameras, in order.
        QVector<WorkspaceCameraPtr> cameras;
        std::vector<VeskCore::Pointer0<DozuViD::Camera>> merged;
        WorkspacePointCloudPtr cloud;
        VeskCore::Pointer0<DozuViD::PointCloud> mergedCloud;
        // Cameras of the project the merge made redundant.
        QVector<WorkspaceCameraPtr> removed;
        QVector<WorkspaceCameraPtr> added;
    };

    AddPhotosCommand(WorkspaceDocument* document, Changes changes);
    ~AddPhotosCommand() override;

    void redo() override;
    void undo() override;

private:
    // Swaps the engine objects of the elements and the merged ones, and the
    // control points' measurements with them.
    void exchangeEngines();

    WorkspaceDocument* mDocument;
    Changes mChanges;
    // The list positions of the removed cameras, ascending, as redo found them.
    std::vector<int> mRemovedAt;
    WorkspaceBox mBoxBefore;
};

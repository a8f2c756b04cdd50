/*
 * Stores a turn as a difference, not as an absolute orientation, so redo and undo must alternate
 * for the camera to return to its start.
 */
#pragma once
// Turns a camera's photograph; consecutive turns of one camera merge.
#include "Workspace/UndoCommand.h"

#include "Workspace/WorkspaceCamera.h"

class WorkspaceDocument;

class RotateCameraCommand : public UndoCommand {
public:
    RotateCameraCommand(WorkspaceDocument* document, const WorkspaceCameraPtr& camera, float angle);
    ~RotateCameraCommand() override;

    void redo() override;
    void undo() override;
    int id() const override { return 4567; }
    bool mergeWith(const UndoCommand* other) override;
    float angle() const { return mAngle; }

private:
    WorkspaceDocument* mDocument;
    WorkspaceCameraPtr mCamera;
    // Total of the merged turns, in the unit rotateCamera takes.
    float mAngle;
};

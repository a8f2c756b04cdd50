#pragma once
// Moves one dense cloud or mesh by a 4 x 4 similarity, with the control points
// placed on it, and back by the inverse computed once.
#include <Eigen/Core>
#include "Workspace/DocumentCommand.h"

#include "Workspace/WorkspaceObject.h"

class TransformWorkspaceObjectCommand : public DocumentCommand {
public:
    TransformWorkspaceObjectCommand(const WorkspaceObject& object, const Eigen::Matrix4d& matrix);

    void redo() override { apply(mMatrix); }
    void undo() override { apply(mInverseMatrix); }

    // The engine object on the pool, the control points related to exactly
    // this element on the calling thread, then the modified flag.
    void apply(const Eigen::Matrix4d& M);

private:
    WorkspaceObject mObject;
    Eigen::Matrix4d mMatrix;
    Eigen::Matrix4d mInverseMatrix;
};

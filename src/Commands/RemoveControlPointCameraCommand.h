#pragma once
// Removes one camera's measurement from a control point, and the control
// point itself when fewer than two measurements remain.
#include <Eigen/Core>
#include "Workspace/DocumentCommand.h"

#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceControlPoint.h"

class RemoveControlPointCameraCommand : public DocumentCommand {
public:
    RemoveControlPointCameraCommand(const WorkspaceControlPointPtr& point, const WorkspaceCameraPtr& camera);
    ~RemoveControlPointCameraCommand() override;

    void redo() override;
    void undo() override;

private:
    WorkspaceControlPointPtr mPoint;
    WorkspaceCameraPtr mCamera;
    Eigen::VectorXd mMeasurement;
    bool mPointRemoved = false;
};

#pragma once
// Adds the result of an orientation (the structure-from-motion driver's):
// the camera elements, the sparse cloud, the control points, and the
// projection method; undo takes them out again in the opposite order and
// gives the projection method back.
#include <QString>
#include "Workspace/UndoCommand.h"
#include <QVector>

#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspacePointCloud.h"

class WorkspaceDocument;

class AddOrientationCommand : public UndoCommand {
public:
    AddOrientationCommand(WorkspaceDocument* document, const QVector<WorkspaceCameraPtr>& cameras,
                          const WorkspacePointCloudPtr& cloud, const QVector<WorkspaceControlPointPtr>& controlPoints,
                          const QString& projectionMethod);
    ~AddOrientationCommand() override;

    void redo() override;
    void undo() override;

private:
    WorkspaceDocument* mDocument;
    QVector<WorkspaceCameraPtr> mCameras;
    WorkspacePointCloudPtr mCloud;
    QVector<WorkspaceControlPointPtr> mControlPoints;
    QString mProjectionMethod;
    QString mPreviousProjectionMethod;
};

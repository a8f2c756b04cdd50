#pragma once
// Adds the result of an orientation (the structure-from-motion driver's):
// the camera elements, the sparse cloud, the control points, the
// projection method and, when given, the unit of measurement it brings;
// undo takes them out again in the opposite order and gives the projection
// method and the unit back.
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
                          const QString& projectionMethod, const QString& unitOfMeasurement = QString());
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
    QString mUnitOfMeasurement; // empty: the project's stays
    QString mPreviousUnitOfMeasurement;
};

#pragma once
// Adds the cameras and the sparse cloud of a structured scan. Into a
// project that has a sparse cloud already, the scan's points move to the
// first cloud: one cloud owns them at any time, so deleting the command
// never frees points that the project still lists. Without a cloud only
// the cameras are added.
#include <vector>

#include "Workspace/DocumentCommand.h"
#include <QVector>

#include "DozuViD/Point.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspacePointCloud.h"

class AddStructuredDataCommand : public DocumentCommand {
public:
    AddStructuredDataCommand(const QVector<WorkspaceCameraPtr>& cameras, const WorkspacePointCloudPtr& cloud);
    ~AddStructuredDataCommand() override;

    void redo() override;
    void undo() override;

private:
    QVector<WorkspaceCameraPtr> mCameras;
    WorkspacePointCloudPtr mCloud;
    WorkspacePointCloudPtr mTarget;
    std::vector<DozuViD::Point*> mMovedPoints;
    bool mCloudAdded = false;
};

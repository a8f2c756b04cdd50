#pragma once
// Takes a camera out of the project with the neighbours its engine camera
// lists, detaching their observations from the sparse points on the thread
// pool; the sparse cloud goes too when no oriented camera is left.
#include <vector>

#include <Eigen/Core>
#include "Workspace/UndoCommand.h"
#include <QVector>

#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/Point.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspacePointCloud.h"

class WorkspaceDocument;

class RemoveCameraCommand : public UndoCommand {
public:
    RemoveCameraCommand(WorkspaceDocument* document, const WorkspaceCameraPtr& camera);
    // Deletes the keypoints still detached.
    ~RemoveCameraCommand() override;

    void redo() override;
    void undo() override;

private:
    struct Detached {
        WorkspaceCameraPtr camera;
        std::vector<DozuViD::Point*> points;
        // The camera's own 2-D positions, which may differ from those the
        // points store.
        std::vector<Eigen::Vector2d> positions;
        std::vector<DozuViD::FeaturePointFrame*> frames;
    };
    static void detach(Detached& record);
    static void attach(Detached& record);
    void dropRecords();

    WorkspaceDocument* mDocument;
    WorkspaceCameraPtr mCamera;
    std::vector<Detached> mRecords;
    QVector<WorkspaceCameraPtr> mRemovedNeighbours;
    WorkspacePointCloudPtr mRemovedCloud;
};

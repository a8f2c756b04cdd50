#pragma once
// Moves, scales or turns the workspace box of the document it was pushed on
// and puts it back.
#include <QString>

#include "Workspace/DocumentCommand.h"
#include "Workspace/WorkspaceBox.h"
#include "Workspace/WorkspacePointCloud.h"

class BoundingBoxTransformCommand : public DocumentCommand {
public:
    explicit BoundingBoxTransformCommand(const QString& text);

    void setNewTransform(const WorkspaceBox& box);
    void setOldTransform(const WorkspaceBox& box);

    // Apply the new state once it was set (a box at the origin included),
    // the old one unless its size is zero.
    void redo() override;
    void undo() override;

    // "Reset BB": the document's box fitted to the cloud in the frame (as
    // WorkspaceDocument::fitWorkspaceBox) as one undo step, pushed on the
    // document; false (nothing pushed) when the cloud has no box.
    static bool resetToCloud(WorkspaceDocument& document, const WorkspacePointCloudPtr& cloud,
                             const Eigen::Quaterniond& frame = Eigen::Quaterniond::Identity());

private:
    WorkspaceBox mNew{Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero(), Eigen::Quaterniond::Identity()};
    WorkspaceBox mOld{Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero(), Eigen::Quaterniond::Identity()};
    bool mNewStateSet = false;
};

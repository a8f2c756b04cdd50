#pragma once
// A new dense point cloud made of the selected points of another one; in
// cut mode (1) the selection is also deleted from the source and restored
// on undo. Any other mode copies. What the view shows is for the pusher
// to decide.
#include "Workspace/DocumentCommand.h"

#include "Commands/Selection.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

class StereoPointCloudNewObjCommand : public DocumentCommand {
public:
    StereoPointCloudNewObjCommand(const WorkspaceStereoPointCloudPtr& source,
                                  const VeskCore::Pointer0<Selection>& selection, int mode);
    ~StereoPointCloudNewObjCommand() override;

    void redo() override;
    void undo() override;

    const WorkspaceStereoPointCloudPtr& source() const { return mSource; }
    const WorkspaceStereoPointCloudPtr& created() const { return mCreated; }

private:
    WorkspaceStereoPointCloudPtr mSource;
    VeskCore::Pointer0<Selection> mSelection;
    int mMode;
    WorkspaceStereoPointCloudPtr mCreated;
};

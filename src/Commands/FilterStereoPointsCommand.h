#pragma once
// Exchanges the engine cloud of a dense point-cloud element for one its
// creator has filtered or converted already, and back; both clouds are
// kept, nothing is recomputed. The document's change signal (Replaced when
// the render object must be rebuilt) refreshes the view and the panels.
#include <QString>
#include "Workspace/DocumentCommand.h"

#include "Workspace/WorkspaceStereoPointCloud.h"

class FilterStereoPointsCommand : public DocumentCommand {
public:
    FilterStereoPointsCommand(const QString& text, const WorkspaceStereoPointCloudPtr& stereoPointCloud,
                              const VeskCore::Pointer0<VeskBramor::StereoPointCloud>& filteredCloud,
                              bool recreateRenderObject);

    void redo() override { apply(mFilteredCloud); }
    void undo() override { apply(mPreviousCloud); }

private:
    void apply(const VeskCore::Pointer0<VeskBramor::StereoPointCloud>& cloud);

    WorkspaceStereoPointCloudPtr mStereoPointCloud;
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> mPreviousCloud;
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> mFilteredCloud;
    bool mRecreateRenderObject;
};

/*
 * Puts either the filtered or the previous cloud into the element and then announces it; redo and
 * undo differ just in which cloud they hand to apply.
 */
#include "Commands/FilterStereoPointsCommand.h"

#include "Commands/CommandSupport.h"

#include "Workspace/WorkspaceDocument.h"

// The cloud to return to is taken at construction, so the element must be non-null and not yet
// exchanged.
FilterStereoPointsCommand::FilterStereoPointsCommand(const QString& text,
                                                     const WorkspaceStereoPointCloudPtr& stereoPointCloud,
                                                     const VeskCore::Pointer0<VeskBramor::StereoPointCloud>& filteredCloud,
                                                     bool recreateRenderObject)
    : mStereoPointCloud(stereoPointCloud), mPreviousCloud(stereoPointCloud->getStereoPointCloud()),
      mFilteredCloud(filteredCloud), mRecreateRenderObject(recreateRenderObject)
{
    setText(text);
}

void FilterStereoPointsCommand::apply(const VeskCore::Pointer0<VeskBramor::StereoPointCloud>& cloud)
{
    // The element gets its cloud first, since the change signal makes others read it again.
    mStereoPointCloud->setStereoPointCloud(cloud);
    // The document announces the exchange (and marks the project modified);
    // the view rebuilds or redraws the cloud, the panels refresh.
    CommandSupport::changed(*this, WorkspaceObject(mStereoPointCloud),
                            mRecreateRenderObject ? WorkspaceDocument::ElementChange::Replaced
                                                  : WorkspaceDocument::ElementChange::Data);
}

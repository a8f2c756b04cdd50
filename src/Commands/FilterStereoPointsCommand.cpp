#include "Commands/FilterStereoPointsCommand.h"

#include "Commands/CommandServices.h"
#include "Commands/CommandView.h"
#include "Workspace/WorkspaceDocument.h"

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
    mStereoPointCloud->setStereoPointCloud(cloud);
    const WorkspaceObject element(mStereoPointCloud);
    CommandView& view = CommandServices::view();
    if (mRecreateRenderObject)
        view.recreateRenderObject(element);
    view.updateRenderObject(element);
    // The same name again: the lists and panels refresh and the project
    // counts as modified.
    if (WorkspaceDocument* document = CommandServices::workspaceDocument())
        document->renameStereoPointCloud(mStereoPointCloud, QString::fromStdString(mStereoPointCloud->getName()));
}

#include "Commands/MergeStereoPointCloudsCommand.h"

#include "Commands/CommandSupport.h"

#include <string>

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>

#include "VeskCore/ProgressBar.h"
#include "Workspace/WaitForFuture.h"
#include "Workspace/WorkspaceDocument.h"

MergeStereoPointCloudsCommand::MergeStereoPointCloudsCommand(const QVector<WorkspaceStereoPointCloudPtr>& sources)
    : mSources(sources)
{
    setText(QCoreApplication::translate("Application", "Merge Dense Point Clouds"));
}

MergeStereoPointCloudsCommand::~MergeStereoPointCloudsCommand() = default;

void MergeStereoPointCloudsCommand::redo()
{
    WorkspaceDocument* document = this->document();
    if (mSources.isEmpty() || !document)
        return;
    WorkspaceView& view = CommandSupport::viewportOf(*this);
    if (!mMerged) {
        VeskCore::ProgressBar* progress = &CommandSupport::contextOf(*this).progress();
        progress->start("Working...", false, false);
        progress->resetTicks(0, "Working...");
        view.stopRendering();
        VeskCore::Pointer0<VeskBramor::StereoPointCloud> merged(new VeskBramor::StereoPointCloud);
        waitForFuture(QtConcurrent::run([&] {
            for (const WorkspaceStereoPointCloudPtr& source : mSources) {
                const auto cloud = source->getStereoPointCloud();
                if (!cloud)
                    continue;
                // Without a spacing the duplicate check drops only exactly
                // coincident points.
                merged->averageSpacingCache() = 0.0;
                merged->addPoints(cloud->positions(), cloud->normals(), cloud->colors(), cloud->visibility(),
                                  cloud->cameras(), cloud->densificationPositions(), cloud->densificationColors(),
                                  true);
            }
        }));
        view.startRendering();
        progress->finish();
        std::string name;
        for (int i = 1; i <= 99999; ++i) {
            name = "Merged Dense Point Cloud " + std::to_string(i);
            if (!document->isNameUsed(name))
                break;
        }
        merged->setName(name);
        mMerged = WorkspaceStereoPointCloudPtr(new WorkspaceStereoPointCloud(merged));
    }
    document->addStereoPointCloud(mMerged);
    for (const WorkspaceStereoPointCloudPtr& source : mSources)
        document->removeStereoPointCloud(source);
}

void MergeStereoPointCloudsCommand::undo()
{
    WorkspaceDocument* document = this->document();
    if (!mMerged || !document)
        return;
    document->removeStereoPointCloud(mMerged);
    for (const WorkspaceStereoPointCloudPtr& source : mSources)
        document->addStereoPointCloud(source);
}

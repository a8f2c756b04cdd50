/*
 * Gathers several dense clouds into one new cloud and lets it take the place of its sources in the
 * document. The merging happens in compute, before redo; the second constructor calls it directly.
 * The first redo names the cloud and wraps it in an element, which later undo and redo steps
 * reuse.
 */
#include "Commands/MergeStereoPointCloudsCommand.h"

#include "Commands/CommandSupport.h"

#include <memory>
#include <string>

#include <QCoreApplication>

#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

// Null elements and elements without a cloud are skipped. If that leaves none, the result is an
// empty cloud, not null.
VeskCore::Pointer0<VeskBramor::StereoPointCloud> MergeStereoPointCloudsCommand::compute(
    const QVector<WorkspaceStereoPointCloudPtr>& sources)
{
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> merged(new VeskBramor::StereoPointCloud);
    for (const WorkspaceStereoPointCloudPtr& source : sources) {
        const auto cloud = source ? source->getStereoPointCloud() : nullptr;
        if (!cloud)
            continue;
        // Without a spacing the duplicate check drops only exactly
        // coincident points.
        merged->averageSpacingCache() = 0.0;
        merged->addPoints(cloud->positions(), cloud->normals(), cloud->colors(), cloud->visibility(),
                          cloud->cameras(), cloud->densificationPositions(), cloud->densificationColors(), true);
    }
    return merged;
}

MergeStereoPointCloudsCommand::MergeStereoPointCloudsCommand(
    const QVector<WorkspaceStereoPointCloudPtr>& sources, const VeskCore::Pointer0<VeskBramor::StereoPointCloud>& merged)
    : mSources(sources), mCloud(merged)
{
    setText(QCoreApplication::translate("Application", "Merge Dense Point Clouds"));
}

// An empty list gives a null cloud, so redo returns early, no element is made and undo does
// nothing either.
MergeStereoPointCloudsCommand::MergeStereoPointCloudsCommand(const QVector<WorkspaceStereoPointCloudPtr>& sources)
    : MergeStereoPointCloudsCommand(sources, sources.isEmpty() ? nullptr : compute(sources))
{
}

MergeStereoPointCloudsCommand::~MergeStereoPointCloudsCommand() = default;

void MergeStereoPointCloudsCommand::redo()
{
    WorkspaceDocument* document = this->document();
    if (mSources.isEmpty() || !mCloud || !document)
        return;
    // The name waits for the first redo because it needs the document. The sources are still
    // present then: if one is called "Merged Dense Point Cloud 1", the result gets number 2,
    // provided that is free.
    if (!mMerged) {
        std::string name;
        for (int i = 1; i <= 99999; ++i) {
            name = "Merged Dense Point Cloud " + std::to_string(i);
            if (!document->isNameUsed(name))
                break;
        }
        mCloud->setName(name);
        mMerged = WorkspaceStereoPointCloudPtr(new WorkspaceStereoPointCloud(mCloud));
    }
    addStereoPointCloud(*document, mMerged);
    for (const WorkspaceStereoPointCloudPtr& source : mSources)
        removeStereoPointCloud(*document, source);
}

void MergeStereoPointCloudsCommand::undo()
{
    WorkspaceDocument* document = this->document();
    // Without a completed first redo there is no merged element to take out.
    if (!mMerged || !document)
        return;
    removeStereoPointCloud(*document, mMerged);
    for (const WorkspaceStereoPointCloudPtr& source : mSources)
        addStereoPointCloud(*document, source);
}

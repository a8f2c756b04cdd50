#pragma once
// Merges dense point clouds into a new one that replaces them in the
// project. The merged cloud is computed first (compute, or the computing
// form constructed in a job); the command adds it and takes the sources out,
// undo the other way round.
#include <QVector>

#include "Workspace/DocumentCommand.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

class MergeStereoPointCloudsCommand : public DocumentCommand {
public:
    // The job: the sources' points in one engine cloud, unnamed; the
    // sources are only read. Any thread.
    static VeskCore::Pointer0<VeskBramor::StereoPointCloud> compute(
        const QVector<WorkspaceStereoPointCloudPtr>& sources);

    MergeStereoPointCloudsCommand(const QVector<WorkspaceStereoPointCloudPtr>& sources,
                                  const VeskCore::Pointer0<VeskBramor::StereoPointCloud>& merged);
    // Computes on the calling thread at construction (no event loop runs).
    explicit MergeStereoPointCloudsCommand(const QVector<WorkspaceStereoPointCloudPtr>& sources);
    ~MergeStereoPointCloudsCommand() override;

    void redo() override;
    void undo() override;

    // Null until the first redo names it.
    const WorkspaceStereoPointCloudPtr& merged() const { return mMerged; }

private:
    QVector<WorkspaceStereoPointCloudPtr> mSources;
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> mCloud;
    WorkspaceStereoPointCloudPtr mMerged;
};

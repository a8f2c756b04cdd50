#pragma once
// Merges dense point clouds into a new one that replaces them in the
// project. The merged cloud is computed first (compute, or computeAndPush
// for the whole round trip); the command adds it and takes the sources out,
// undo the other way round.
#include <QFuture>
#include <QVector>

#include "Workspace/DocumentCommand.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

class MergeStereoPointCloudsCommand : public DocumentCommand {
public:
    // The job: the sources' points in one engine cloud, unnamed; the
    // sources are only read. Any thread.
    static VeskCore::Pointer0<VeskBramor::StereoPointCloud> compute(
        const QVector<WorkspaceStereoPointCloudPtr>& sources);
    // Runs compute on the thread pool with the context's progress display,
    // then pushes the command from the GUI thread's event loop.
    static QFuture<void> computeAndPush(WorkspaceDocument& document,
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

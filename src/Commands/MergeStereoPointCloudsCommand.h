#pragma once
// Merges dense point clouds into a new one that replaces them in the
// project; the merged cloud is built once and kept for later redos.
#include "Workspace/DocumentCommand.h"
#include <QVector>

#include "Workspace/WorkspaceStereoPointCloud.h"

class MergeStereoPointCloudsCommand : public DocumentCommand {
public:
    explicit MergeStereoPointCloudsCommand(const QVector<WorkspaceStereoPointCloudPtr>& sources);
    ~MergeStereoPointCloudsCommand() override;

    void redo() override;
    void undo() override;

    const WorkspaceStereoPointCloudPtr& merged() const { return mMerged; }

private:
    QVector<WorkspaceStereoPointCloudPtr> mSources;
    WorkspaceStereoPointCloudPtr mMerged;
};

#pragma once
// The import of an orientation result folder: workspace cameras and at most
// one sparse cloud, built on a worker thread and added to the document on
// the GUI thread by its import slot.
#include <QString>
#include <QVector>

#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

class ApplicationContext;

class MiravelImport {
public:
    // The context's progress display and temporary folder (for the cameras'
    // thumbnails) are used; it outlives the import.
    explicit MiravelImport(const QString& folder);
    MiravelImport(const QString& folder, const ApplicationContext& context);

    // Fills the lists from folder/Export; succeeded with at least 3 cameras.
    // Without a readable cloud or visibility only the cameras come, with a
    // warning in the log.
    void run();

    bool succeeded() const { return mSucceeded; }
    const QVector<WorkspaceCameraPtr>& cameras() const { return mCameras; }
    const QVector<WorkspacePointCloudPtr>& pointClouds() const { return mPointClouds; }
    QVector<WorkspaceStereoPointCloudPtr>& stereoPointClouds() { return mStereoPointClouds; }

private:
    QString mFolder;
    const ApplicationContext& mContext;
    bool mSucceeded = false;
    QVector<WorkspaceCameraPtr> mCameras;
    QVector<WorkspacePointCloudPtr> mPointClouds;
    QVector<WorkspaceStereoPointCloudPtr> mStereoPointClouds;
};

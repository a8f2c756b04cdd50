/*
 * Runs the folder import in one pass: cameras first, then the cloud, then the cloud's visibility,
 * which needs both. Results gather in locals and reach the member lists only when at least three
 * cameras were found, so a caller tests succeeded() before using them. Each return from run()
 * finishes the progress display first.
 */
#include "Workspace/MiravelImport.h"

#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/OrientationResultFolder.h"

MiravelImport::MiravelImport(const QString& folder) : MiravelImport(folder, ApplicationContext::quiet()) {}

MiravelImport::MiravelImport(const QString& folder, const ApplicationContext& context)
    : mFolder(folder), mContext(context)
{
}

void MiravelImport::run()
{
    VeskCore::ProgressBar* progress = &mContext.progress();
    progress->start("Workspace", false, false);
    progress->resetTicks(0, "Importing From Miravel...");
    // Results of an earlier run go before the first early return, so a failed run cannot leave old
    // cameras behind.
    mSucceeded = false;
    mCameras.clear();
    mPointClouds.clear();
    mStereoPointClouds.clear();
    if (mFolder.isEmpty()) {
        progress->finish();
        return;
    }
    const std::string folder = mFolder.toUtf8().toStdString();
    const std::string exportFolder = folder + "/Export/";
    const OrientationResultFolder::Cameras cameras =
        OrientationResultFolder::loadCamerasFromFolder(folder, exportFolder);
    if (cameras.empty()) {
        VeskCore::logLine("Error loading cameras. Aborting. ");
        progress->finish();
        return;
    }
    VeskCore::Pointer0<DozuViD::PointCloud> cloud =
        OrientationResultFolder::importSparsePointCloud(exportFolder + "ZuzPointCloud.ply");
    // From here a null cloud means cameras only: a cloud that is absent, empty or without
    // visibility does not fail the import.
    if (!cloud || cloud->size() == 0) {
        VeskCore::logLine("Warning: No point cloud imported. ");
        cloud = nullptr;
    } else if (!OrientationResultFolder::loadPointVisibility(exportFolder + "Visibility.txt", cloud, cameras)) {
        cloud = nullptr;
    }
    // With two cameras, for example, the lists stay empty and succeeded() stays false, even if the
    // cloud was read.
    if (cameras.size() >= 3) {
        mSucceeded = true;
        for (const auto& camera : cameras)
            mCameras.append(WorkspaceCameraPtr(new WorkspaceCamera(camera, nullptr, 0, 0, mContext.tempPath())));
        if (cloud) {
            WorkspacePointCloudPtr element(new WorkspacePointCloud(cloud));
            element->setName("Point Cloud (Imported)");
            mPointClouds.append(element);
        }
    }
    progress->finish();
}

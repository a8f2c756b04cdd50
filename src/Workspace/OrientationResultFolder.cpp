/*
 * Wraps the DozuViD loaders for one result folder, in the order an import needs them: cameras,
 * cloud, then visibility, which ties the cloud to those cameras. Failures come back as a short
 * list, a null cloud or false.
 */
#include "Workspace/OrientationResultFolder.h"

#include "DozuViD/MultiMatch/CamerasLoader.h"
#include "VeskCore/Logger.h"

namespace OrientationResultFolder {

Cameras loadCamerasFromFolder(const std::string& folder, const std::string& exportFolder)
{
    Cameras cameras;
    DozuViD::CamerasLoader loader;
    // The listing fills the vector that loadCameras then works on, so it has to run first.
    loader.listImages(folder, cameras, false);
    // Fewer than 3 is only logged; the list is still returned, so the caller checks its size.
    if (loader.loadCameras(exportFolder, cameras) < 3)
        VeskCore::logLine("Error loading cameras from ", folder, " (DozuViD::CamerasLoader failed)");
    return cameras;
}

VeskCore::Pointer0<DozuViD::PointCloud> importSparsePointCloud(const std::string& path)
{
    return DozuViD::PointCloud::importPly(path);
}

bool loadPointVisibility(const std::string& path, const VeskCore::Pointer0<DozuViD::PointCloud>& cloud,
                         const Cameras& cameras)
{
    if (!cloud)
        return false;
    const DozuViD::PointCloud::CameraList list(cameras.begin(), cameras.end());
    if (DozuViD::PointCloud::loadVisibility(path, *cloud, list) ||
        DozuViD::PointCloud::loadVisibilityLegacy(path, *cloud, list))
        return true;
    // Points seen by every camera would be invented observations.
    VeskCore::logLine("Warning: No visibility information found. The point cloud is not imported. ");
    return false;
}

} // namespace OrientationResultFolder

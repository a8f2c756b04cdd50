#pragma once
// The steps of the add-photos wizard's merge of new photographs into the
// open project's reconstruction, apart from the page: the candidate pairs
// of the chosen nearby cameras and the new cameras, the settings the merge
// runs with, the merge itself (DozuViD::ClusterMerger) and what a merge
// that placed photographs changes in the project (AddPhotosCommand).
#include <functional>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "Commands/AddPhotosCommand.h"
#include "VeskCore/memory/Pointer0.h"

class SettingsQt;
class WorkspaceDocument;
class WorkspacePointCloud;
namespace DozuViD {
class Camera;
class PointCloud;
} // namespace DozuViD
namespace VeskCore {
class ProgressBar;
class Settings;
} // namespace VeskCore

class AddPhotosMerge {
public:
    // The cluster merger's lists (DozuViD::ClusterMerger).
    using CameraList = std::list<DozuViD::Camera*>;
    using PairList = std::list<std::pair<DozuViD::Camera*, DozuViD::Camera*>>;
    using CloudHandle = VeskCore::Pointer0<DozuViD::PointCloud>;
    // Orients the new cameras into the reference cameras' cloud along the
    // pairs and appends every camera it placed to the reference cameras;
    // returns how many it placed. Runs on a pool thread.
    using MergeFunction = std::function<int(const VeskCore::Settings& settings, VeskCore::ProgressBar* progress,
                                            CameraList& reference, const CameraList& newCameras, CloudHandle cloud,
                                            const PairList& pairs)>;

    // For each row of neighbours in its order, the oriented camera of that
    // row with every new camera in order; rows outside the list are skipped.
    static PairList pairs(const CameraList& oriented, const std::vector<int>& neighbours,
                          const CameraList& newCameras);

    // Every value of the application's store over the built-in defaults,
    // then the Miravel values recorded with the cloud (in recorded order)
    // for the keys the application has and does not hide.
    static SettingsQt settings(const SettingsQt* application, const WorkspacePointCloud* cloud);

    // The cluster merger with its default engine.
    static int clusterMerge(const VeskCore::Settings& settings, VeskCore::ProgressBar* progress,
                            CameraList& reference, const CameraList& newCameras, CloudHandle cloud,
                            const PairList& pairs);

    // After a merge that placed photographs, on copies (merged, in order) of
    // the project's oriented cameras (oriented) and of its cloud: each
    // camera takes its copy; every camera of the project that is not
    // oriented and whose photo (backslashes read as slashes) an oriented
    // reference camera now shows goes; every reference camera that is not
    // one of the copies becomes a new camera of the project, named after it.
    static AddPhotosCommand::Changes changes(const WorkspaceDocument& document,
                                             const QVector<WorkspaceCameraPtr>& oriented,
                                             const std::vector<VeskCore::Pointer0<DozuViD::Camera>>& merged,
                                             const WorkspacePointCloudPtr& cloud, CloudHandle mergedCloud,
                                             const CameraList& reference, const std::string& tempFolder);

    // The photo path compared byte for byte: backslashes made slashes.
    static std::string comparablePath(std::string path);
};

/*
 * Prepares the input of the cluster merger, runs it, and turns its outcome into the change set of
 * an AddPhotosCommand. pairs joins the chosen project cameras with the new ones, settings builds
 * the store the merge reads, and clusterMerge passes both on. changes then compares the reference
 * list after the merge with the copied cameras and the document's unoriented ones to find what is
 * added and removed. Nothing is kept between calls.
 */
#include "Interface/ProjectSetup/AddPhotosMerge.h"

#include <algorithm>
#include <set>
#include <type_traits>

#include "DozuViD/ClusterMerger.h"

#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"

// clusterMerge hands its lists straight to the merger, so the aliases must be the very same types;
// a difference stops the build here.
static_assert(std::is_same<AddPhotosMerge::CameraList, DozuViD::ClusterMerger::CameraList>::value &&
                  std::is_same<AddPhotosMerge::PairList, DozuViD::ClusterMerger::PairList>::value &&
                  std::is_same<AddPhotosMerge::CloudHandle, DozuViD::ClusterMerger::CloudHandle>::value,
              "the merger's lists");

AddPhotosMerge::PairList AddPhotosMerge::pairs(const CameraList& oriented, const std::vector<int>& neighbours,
                                               const CameraList& newCameras)
{
    // Copied into a vector so that the neighbour rows can be used as indices.
    const std::vector<DozuViD::Camera*> rows(oriented.begin(), oriented.end());
    PairList out;
    for (int row : neighbours) {
        // Rows outside the list are skipped. With 4 oriented cameras, neighbours {1, 7} and 2 new
        // cameras, row 1 gives 2 pairs and row 7 none.
        if (row < 0 || row >= static_cast<int>(rows.size()))
            continue;
        for (DozuViD::Camera* camera : newCameras)
            out.emplace_back(rows[static_cast<std::size_t>(row)], camera);
    }
    return out;
}

// Later layers win: the application's values are copied first, then overwritten by those recorded
// with the cloud. Working on a copy leaves the application's own store as it is. Without an
// application store nothing recorded is applied either, as there is nothing to check it against.
SettingsQt AddPhotosMerge::settings(const SettingsQt* application, const WorkspacePointCloud* cloud)
{
    SettingsQt store(false, true);
    const SettingsQt* known = application;
    if (!known)
        return store;
    store.copyCategory(*known, QString());
    if (!cloud)
        return store;
    for (const ElementProperty& recorded : cloud->getProperties()) {
        // A recorded value counts only if the application still knows the setting and does not
        // hide it; otherwise the copied state stands.
        if (!known->contains("Miravel", recorded.first) ||
            known->isHidden("Miravel", QString::fromStdString(recorded.first)))
            continue;
        store.setValue("Miravel", recorded.first, recorded.second);
    }
    return store;
}

int AddPhotosMerge::clusterMerge(const VeskCore::Settings& settings, VeskCore::ProgressBar* progress,
                                 CameraList& reference, const CameraList& newCameras, CloudHandle cloud,
                                 const PairList& pairs)
{
    DozuViD::ClusterMerger merger(&settings, progress);
    return merger.merge(reference, newCameras, cloud, pairs);
}

// Makes a\b.jpg and a/b.jpg equal. Letter case is kept, so paths that differ in case stay
// different.
std::string AddPhotosMerge::comparablePath(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

AddPhotosCommand::Changes AddPhotosMerge::changes(const WorkspaceDocument& document,
                                                  const QVector<WorkspaceCameraPtr>& oriented,
                                                  const std::vector<VeskCore::Pointer0<DozuViD::Camera>>& merged,
                                                  const WorkspacePointCloudPtr& cloud, CloudHandle mergedCloud,
                                                  const CameraList& reference, const std::string& tempFolder)
{
    AddPhotosCommand::Changes out;
    out.cameras = oriented;
    out.merged = merged;
    out.cloud = cloud;
    out.mergedCloud = mergedCloud;

    // A camera left out of the project's orientation that the merge has
    // now placed under another engine camera.
    for (const WorkspaceCameraPtr& element : document.getCameras(true)) {
        // A camera can be replaced only if it has an engine camera that is still unoriented;
        // oriented ones are already covered by the merged copies.
        DozuViD::Camera* own = element->getCamera().get();
        if (!own || own->isOriented())
            continue;
        const std::string path = comparablePath(own->getImagePath());
        for (DozuViD::Camera* placed : reference) {
            if (placed == own || !placed->isOriented() || comparablePath(placed->getImagePath()) != path)
                continue;
            // The old element goes out and the newly placed camera comes in through added, so the
            // photo is not in the project twice. The break keeps an element from being listed more
            // than once.
            out.removed.append(element);
            break;
        }
    }

    // Cameras are told apart by address. The copies already have elements in the project, so only
    // what reference holds beyond them is new: 4 copies and a reference of 6 distinct cameras give
    // 2 added elements.
    std::set<const DozuViD::Camera*> held;
    for (const VeskCore::Pointer0<DozuViD::Camera>& camera : merged)
        held.insert(camera.get());
    for (DozuViD::Camera* camera : reference) {
        if (held.count(camera))
            continue;
        // The engine camera is shared with whoever holds it already.
        out.added.append(WorkspaceCameraPtr(
            new WorkspaceCamera(VeskCore::Pointer0<DozuViD::Camera>(camera), nullptr, 0, 0, tempFolder)));
        // Remembered so that an oriented camera occurring twice in reference gets one element
        // only.
        if (camera->isOriented())
            held.insert(camera);
    }
    return out;
}

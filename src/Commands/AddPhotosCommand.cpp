/*
 * Switches a project between its state before and after a merge of new photographs. One exchange
 * routine serves both directions: each call swaps what the elements hold with what the command
 * holds, so a second call reverses the first. Redo exchanges before it changes the camera list;
 * undo mends the list first and then exchanges. The command works on its document without a null
 * test, so it needs a real one.
 */
#include "Commands/AddPhotosCommand.h"

#include <algorithm>
#include <map>

#include <QCoreApplication>

#include "VeskCore/Assert.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

AddPhotosCommand::AddPhotosCommand(WorkspaceDocument* document, Changes changes)
    : mDocument(document), mChanges(std::move(changes))
{
    // The two lists are paired by index in exchangeEngines, so a difference in length would pair
    // wrongly or read past the end.
    VESK_THROW_CHECK(static_cast<std::size_t>(mChanges.cameras.size()) == mChanges.merged.size(),
                     "AddPhotosCommand: one merged engine camera per camera");
    setText(QCoreApplication::translate("Application", "Add Photos"));
}

AddPhotosCommand::~AddPhotosCommand() = default;

void AddPhotosCommand::exchangeEngines()
{
    // Maps each engine camera going out to the one coming in, for the measurements below.
    std::map<const DozuViD::Camera*, VeskCore::Pointer0<DozuViD::Camera>> next;
    for (int i = 0; i < mChanges.cameras.size(); ++i) {
        VeskCore::Pointer0<DozuViD::Camera>& other = mChanges.merged[static_cast<std::size_t>(i)];
        const WorkspaceCameraPtr& camera = mChanges.cameras[i];
        const VeskCore::Pointer0<DozuViD::Camera> held = camera->getCamera();
        next[held.get()] = other;
        camera->setCamera(other);
        // The command keeps the replaced camera, which is what the next call puts back.
        other = held;
        mDocument->changeElement(WorkspaceObject(camera), WorkspaceDocument::ElementChange::Replaced);
    }
    for (const WorkspaceControlPointPtr& point : mDocument->controlPoints())
        for (WorkspaceControlPoint::CameraPtr& camera : point->measurementCameras()) {
            // Measurements refer to engine cameras directly, so they must follow the swap; a
            // camera outside the merge is not in the map and stays.
            const auto found = next.find(camera.get());
            if (found != next.end())
                camera = found->second;
        }
    if (mChanges.cloud) {
        const VeskCore::Pointer0<DozuViD::PointCloud> held = mChanges.cloud->getPointCloud();
        mChanges.cloud->setPointCloud(mChanges.mergedCloud);
        mChanges.mergedCloud = held;
        mDocument->changeElement(WorkspaceObject(mChanges.cloud), WorkspaceDocument::ElementChange::Replaced);
    }
}

void AddPhotosCommand::redo()
{
    mBoxBefore = mDocument->workspaceBox();
    exchangeEngines();
    // Redo can run again after an undo, so old positions are dropped.
    mRemovedAt.clear();
    const QVector<WorkspaceCameraPtr> all = mDocument->getCameras(true);
    for (const WorkspaceCameraPtr& camera : mChanges.removed)
        mRemovedAt.push_back(all.indexOf(camera));
    // A separate loop, since a removal between the lookups would shift the later positions.
    for (const WorkspaceCameraPtr& camera : mChanges.removed)
        removeCamera(*mDocument, camera);
    for (const WorkspaceCameraPtr& camera : mChanges.added)
        addCamera(*mDocument, camera);
    if (mChanges.cloud)
        fitWorkspaceBox(*mDocument, mChanges.cloud);
}

void AddPhotosCommand::undo()
{
    for (int i = mChanges.added.size() - 1; i >= 0; --i)
        removeCamera(*mDocument, mChanges.added[i]);
    // Ascending positions, so each goes back where it was.
    std::vector<int> order(mRemovedAt.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    // Sorts indices, not positions, so each position stays paired with its camera. For cameras
    // taken from 4 and 1 in a list of five, order becomes 1, 0: the insert at 1 makes the list
    // long enough for the one at 4.
    std::sort(order.begin(), order.end(), [this](int a, int b) { return mRemovedAt[a] < mRemovedAt[b]; });
    for (int i : order)
        mDocument->insertElement(WorkspaceObject(mChanges.removed[i]), mRemovedAt[static_cast<std::size_t>(i)]);
    exchangeEngines();
    mDocument->setWorkspaceBox(mBoxBefore);
}

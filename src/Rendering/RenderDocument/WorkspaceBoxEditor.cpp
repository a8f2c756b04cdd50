/*
 * Passes the workspace box between callers, the document and the box object. The setters write to
 * the document alone, and the object takes over a box in showDocumentBox, while the getters ask
 * the object first, so that they report a drag in progress. Mouse drags go straight to the object
 * and do nothing while there is none. The document is fetched from the render document on each
 * call, and without one the writes do nothing.
 */
#include "Rendering/RenderDocument/WorkspaceBoxEditor.h"

#include <Eigen/Geometry>

#include "Commands/BoundingBoxTransformCommand.h"
#include "Rendering/BoundingBoxRenderObject.h"
#include "Rendering/OgreScene.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceDocumentKinds.h"

// ---- The box's state ----

void WorkspaceBoxEditor::getBoundingBox(std::vector<double>& size, std::vector<double>& position,
                                        std::vector<double>& orientation) const
{
    const WorkspaceBox drawn = box();
    size = {drawn.halfExtents.x(), drawn.halfExtents.y(), drawn.halfExtents.z()};
    position = {drawn.centre.x(), drawn.centre.y(), drawn.centre.z()};
    orientation = {drawn.orientation.w(), drawn.orientation.x(), drawn.orientation.y(), drawn.orientation.z()};
}

// Without a box object the document's box stands in, and without a document a default-constructed
// one, so callers get a box in every state.
WorkspaceBox WorkspaceBoxEditor::box() const
{
    if (!mObject) {
        const WorkspaceDocument* document = mRender.document();
        return document ? document->workspaceBox() : WorkspaceBox();
    }
    return mObject->drag().box();
}

void WorkspaceBoxEditor::setBoundingBox(const std::vector<double>& size, const std::vector<double>& position,
                                        const std::vector<double>& orientation)
{
    // The lengths are checked before the elements are read by index below.
    VESK_CHECK(size.size() == 3 && position.size() == 3 && orientation.size() == 4, ,
               "Invalid bb parameters set");
    // The centre comes first in WorkspaceBox, whereas the parameters start with the size. Eigen's
    // four-number constructor takes w first, the order getBoundingBox writes, so (1, 0, 0, 0) is
    // the identity.
    setBoundingBox(WorkspaceBox{Eigen::Vector3d(position[0], position[1], position[2]),
                                Eigen::Vector3d(size[0], size[1], size[2]),
                                Eigen::Quaterniond(orientation[0], orientation[1], orientation[2], orientation[3])});
}

void WorkspaceBoxEditor::setBoundingBox(const WorkspaceBox& box)
{
    if (WorkspaceDocument* document = mRender.document())
        document->setWorkspaceBox(box);
}

void WorkspaceBoxEditor::showDocumentBox()
{
    const WorkspaceDocument* document = mRender.document();
    if (!mObject || !document)
        return;
    const WorkspaceBox box = document->workspaceBox();
    mObject->setSize(box.halfExtents);
    mObject->setPosition(box.centre);
    mObject->setOrientation(box.orientation);
}

// The two paths report failure differently: the command path logs a warning when the cloud yields
// no box, the direct path leaves the document unmarked and says nothing. A null cloud or a missing
// document ends both early.
void WorkspaceBoxEditor::recomputeAndResetBB(WorkspacePointCloud* pointCloud, bool spawnCommand)
{
    WorkspaceDocument* document = mRender.document();
    if (!pointCloud || !document)
        return;
    const WorkspacePointCloudPtr cloud(pointCloud);
    // The frame of the workspace node's turn, so that the box comes out
    // axis-aligned in the view.
    const OgreScene* scene = mRender.ogreScene();
    // With no scene there is no turn to follow, and the identity fits the box along the project's
    // own axes.
    const Eigen::Quaterniond q = scene ? scene->worldOrientation() : Eigen::Quaterniond::Identity();
    if (spawnCommand) {
        if (!BoundingBoxTransformCommand::resetToCloud(*document, cloud, q))
            VeskCore::logLine("Warning: the point cloud ", pointCloud->getName(), " has no bounding box.");
        return;
    }
    // Only a fit that succeeded marks the document as changed.
    if (fitWorkspaceBox(*document, cloud, q))
        document->setChanged(true);
}

void WorkspaceBoxEditor::resetBBox() { setBoundingBox(WorkspaceBox()); }

// ---- Editing the box with the mouse ----

void WorkspaceBoxEditor::setEditMode(BoundingBoxDrag::EditMode mode)
{
    if (mObject)
        mObject->setEditMode(mode);
}

// The part and the ray given here start the drag; dragTo and endDrag carry no part name, so they
// rely on the state the object keeps from this call.
void WorkspaceBoxEditor::beginDrag(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction,
                                   const std::string& part)
{
    if (mObject)
        mObject->beginDrag(origin, direction, part);
}

void WorkspaceBoxEditor::dragTo(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction)
{
    if (mObject)
        mObject->dragTo(origin, direction);
}

void WorkspaceBoxEditor::endDrag()
{
    if (mObject)
        mObject->endDrag();
}

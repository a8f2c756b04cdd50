// The workspace box as the render document shows and edits it (the
// document holds it; the mouse drags the render widget forwards) and the
// slot of the one move, rotate and scale gizmo.
#include <cmath>

#include <Eigen/Geometry>

#include "Commands/BoundingBoxTransformCommand.h"
#include "DozuViD/PointCloud.h"
#include "Rendering/BoundingBoxRenderObject.h"
#include "Rendering/OgreCameraController.h"
#include "Rendering/OgreScene.h"
#include "Rendering/RenderDocument/ActiveView.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/TransformsRenderTool.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "Workspace/WorkspacePointCloud.h"

// ---- The box's state ----

void RenderDocument::boundingBoxParameters(std::vector<double>& size, std::vector<double>& position,
                                           std::vector<double>& orientation) const
{
    // The size consists of half extents: a box 2 units wide gives 1. The orientation is listed w
    // first. Both match what setBoundingBox takes, so the three vectors can be passed back
    // unchanged.
    const WorkspaceBox box = workspaceBox();
    size = {box.halfExtents.x(), box.halfExtents.y(), box.halfExtents.z()};
    position = {box.centre.x(), box.centre.y(), box.centre.z()};
    orientation = {box.orientation.w(), box.orientation.x(), box.orientation.y(), box.orientation.z()};
}

WorkspaceBox RenderDocument::workspaceBox() const
{
    // Until the box object exists the document answers, or a default box when there is no
    // document. Afterwards the object's drag state answers, which is what the user sees while the
    // mouse moves the box.
    if (!mBoundingBoxObject)
        return mDocument ? mDocument->workspaceBox() : WorkspaceBox();
    return mBoundingBoxObject->drag().box();
}

void RenderDocument::setBoundingBox(const std::vector<double>& size, const std::vector<double>& position,
                                    const std::vector<double>& orientation)
{
    // The lengths are checked first because the indexing below does no range check.
    VESK_CHECK(size.size() == 3 && position.size() == 3 && orientation.size() == 4, ,
               "Invalid bb parameters set");
    // WorkspaceBox starts with the centre, so position and size change places here.
    setBoundingBox(WorkspaceBox{Eigen::Vector3d(position[0], position[1], position[2]),
                                Eigen::Vector3d(size[0], size[1], size[2]),
                                Eigen::Quaterniond(orientation[0], orientation[1], orientation[2], orientation[3])});
}

void RenderDocument::setBoundingBox(const WorkspaceBox& box)
{
    // Only the document is written. The drawn box is not touched here; showDocumentBox copies the
    // document's values into it.
    if (mDocument)
        mDocument->setWorkspaceBox(box);
}

void RenderDocument::showDocumentBox()
{
    if (!mBoundingBoxObject || !mDocument)
        return;
    const WorkspaceBox box = mDocument->workspaceBox();
    mBoundingBoxObject->setSize(box.halfExtents);
    mBoundingBoxObject->setPosition(box.centre);
    mBoundingBoxObject->setOrientation(box.orientation);
}

void RenderDocument::recomputeAndResetBB(WorkspacePointCloud* pointCloud, bool spawnCommand)
{
    if (!pointCloud || !mDocument)
        return;
    const WorkspacePointCloudPtr cloud(pointCloud);
    // The frame of the workspace node's turn, so that the box comes out
    // axis-aligned in the view.
    const Eigen::Quaterniond q = mSceneAvailable ? mScene->worldOrientation() : Eigen::Quaterniond::Identity();
    // With a command the work is left to BoundingBoxTransformCommand, and a refusal is logged.
    // Without one the document is fitted directly and marked as changed only if the fit succeeded;
    // a failure there is silent.
    if (spawnCommand) {
        if (!BoundingBoxTransformCommand::resetToCloud(*mDocument, cloud, q))
            VeskCore::logLine("Warning: the point cloud ", pointCloud->getName(), " has no bounding box.");
        return;
    }
    if (mDocument->fitWorkspaceBox(cloud, q))
        mDocument->setChanged(true);
}

// The reset takes the same way through the document as any other new box.
void RenderDocument::resetBBox() { setBoundingBox(WorkspaceBox()); }

// ---- Editing the box with the mouse ----

void RenderDocument::setBoundingBoxTranslationTool()
{
    if (mBoundingBoxObject)
        mBoundingBoxObject->setEditMode(BoundingBoxDrag::Translation);
}

void RenderDocument::setBoundingBoxScaleTool()
{
    if (mBoundingBoxObject)
        mBoundingBoxObject->setEditMode(BoundingBoxDrag::Scale);
}

void RenderDocument::setBoundingBoxRotationTool()
{
    if (mBoundingBoxObject)
        mBoundingBoxObject->setEditMode(BoundingBoxDrag::Rotation);
}

void RenderDocument::clearBoundingBoxTool()
{
    if (mBoundingBoxObject)
        mBoundingBoxObject->setEditMode(BoundingBoxDrag::None);
}

void RenderDocument::beginBoundingBoxDrag(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction,
                                          const std::string& part)
{
    // A drag runs as begin, any number of moves, then end. Each step does nothing while there is
    // no box object.
    if (mBoundingBoxObject)
        mBoundingBoxObject->beginDrag(origin, direction, part);
}

void RenderDocument::dragBoundingBox(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction)
{
    if (mBoundingBoxObject)
        mBoundingBoxObject->dragTo(origin, direction);
}

void RenderDocument::endBoundingBoxDrag()
{
    if (mBoundingBoxObject)
        mBoundingBoxObject->endDrag();
}

// ---- The gizmo slot ----

bool RenderDocument::acquireTransformsTool(TransformsRenderTool* tool)
{
    // One tool holds the slot at a time. A second request is refused until the slot is released,
    // even from the tool that already holds it.
    if (mTransformsTool || !tool)
        return false;
    mTransformsTool = tool;
    // The tool is attached only to what exists at this moment: without a scene it is not added,
    // and without a camera controller it gets no camera.
    if (mSceneAvailable)
        tool->addToScene(mScene->sceneManager());
    if (OgreCameraController* controller = mActiveView ? mActiveView->cameraController() : nullptr)
        tool->setCamera(controller->camera());
    return true;
}

bool RenderDocument::releaseTransformsTool(TransformsRenderTool* tool)
{
    // Only the holder can release its own slot. Null empties the slot whoever holds it and returns
    // true, but then no tool is detached here.
    if (tool && tool != mTransformsTool)
        return false;
    mTransformsTool = nullptr;
    if (tool) {
        // The camera is taken away first, then the tool leaves the scene, the reverse of the order
        // in acquireTransformsTool.
        tool->setCamera(nullptr);
        tool->removeFromScene();
    }
    return true;
}

std::string RenderDocument::transformsToolHandleAt(const ViewPick& pick)
{
    // An empty name stands for no handle when the slot is free.
    return mTransformsTool ? mTransformsTool->pickHandle(pick.origin, pick.direction) : std::string();
}

void RenderDocument::beginTransformsToolDrag(const ViewPick& pick, const std::string& handle)
{
    if (mTransformsTool)
        mTransformsTool->beginDrag(pick.origin, pick.direction, handle);
}

void RenderDocument::dragTransformsTool(const ViewPick& pick)
{
    if (mTransformsTool)
        mTransformsTool->drag(pick.origin, pick.direction);
}

void RenderDocument::finishTransformsToolDrag()
{
    // Ending the drag leaves the tool in the slot, ready for another one; releaseTransformsTool is
    // what frees it.
    if (mTransformsTool)
        mTransformsTool->endDrag();
}

// The workspace box of the render document (fitting it to a sparse cloud,
// resetting and setting it, the mouse drags the render widget forwards)
// and the slot of the one move, rotate and scale gizmo.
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
#include "Workspace/WorkspaceBoxFit.h"
#include "Workspace/WorkspacePointCloud.h"

namespace {

Eigen::Vector3d boxVector(const std::vector<double>& v) { return Eigen::Vector3d(v[0], v[1], v[2]); }

std::vector<double> boxValues(const Eigen::Vector3d& v) { return {v.x(), v.y(), v.z()}; }

// Three entries each, or zeros (the transforms' own fallback).
Eigen::Vector3d transformVector(const std::vector<double>& v, double fallback)
{
    return v.size() == 3 ? boxVector(v) : Eigen::Vector3d::Constant(fallback);
}

} // namespace

// ---- The box's state ----

void RenderDocument::boundingBoxParameters(std::vector<double>& size, std::vector<double>& position,
                                           std::vector<double>& orientation) const
{
    const WorkspaceBox box = workspaceBox();
    size = box.size;
    position = box.position;
    orientation = box.orientation;
}

WorkspaceBox RenderDocument::workspaceBox() const
{
    if (!mBoundingBoxObject)
        return WorkspaceBox();
    const Eigen::Quaterniond q = mBoundingBoxObject->orientation();
    return WorkspaceBox{boxValues(mBoundingBoxObject->position()), boxValues(mBoundingBoxObject->size()),
                        {q.w(), q.x(), q.y(), q.z()}};
}

void RenderDocument::setBoundingBox(const std::vector<double>& size, const std::vector<double>& position,
                                    const std::vector<double>& orientation)
{
    VESK_CHECK(size.size() == 3 && position.size() == 3 && orientation.size() == 4, ,
               "Invalid bb parameters set");
    if (!mBoundingBoxObject)
        return;
    mBoundingBoxObject->setSize(boxVector(size));
    mBoundingBoxObject->setPosition(boxVector(position));
    mBoundingBoxObject->setOrientation(
        Eigen::Quaterniond(orientation[0], orientation[1], orientation[2], orientation[3]));
}

void RenderDocument::setBoundingBox(const WorkspaceBox& box)
{
    setBoundingBox(box.size, box.position, box.orientation);
}

void RenderDocument::transformBoundingBox(const std::vector<double>& translation, const std::vector<double>& degrees,
                                          const std::vector<double>& scale)
{
    if (mBoundingBoxObject)
        mBoundingBoxObject->applyTransform(transformVector(translation, 0.0), transformVector(degrees, 0.0),
                                           transformVector(scale, 1.0));
}

void RenderDocument::inverseTransformBoundingBox(const std::vector<double>& translation,
                                                 const std::vector<double>& degrees,
                                                 const std::vector<double>& scale)
{
    if (mBoundingBoxObject)
        mBoundingBoxObject->applyInverseTransform(transformVector(translation, 0.0), transformVector(degrees, 0.0),
                                                  transformVector(scale, 1.0));
}

void RenderDocument::recomputeAndResetBB(WorkspacePointCloud* pointCloud, bool spawnCommand)
{
    if (!pointCloud || !mBoundingBoxObject || !mDocument)
        return;
    const VeskCore::Pointer0<DozuViD::PointCloud> cloud = pointCloud->getPointCloud();
    if (!cloud || cloud->size() == 0) {
        // A cloud without points has no box: the box stays as it is.
        VeskCore::logLine("Warning: the point cloud ", pointCloud->getName(), " has no points to fit the box to.");
        return;
    }
    // The cloud's robust box in the frame of the workspace node's turn, so
    // that the box comes out axis-aligned in the view.
    const Eigen::Quaterniond q = mSceneAvailable ? mScene->worldOrientation() : Eigen::Quaterniond::Identity();
    WorkspaceBox after;
    if (!WorkspaceBoxFit::fitToCloud(*cloud, q, after)) {
        VeskCore::logLine("Warning: the point cloud ", pointCloud->getName(), " has no bounding box.");
        return;
    }

    if (spawnCommand) {
        auto* command = new BoundingBoxTransformCommand(tr("Reset BB"));
        command->setOldTransform(workspaceBox());
        command->setNewTransform(after);
        mDocument->pushCommand(command);
    } else {
        setBoundingBox(after);
    }
    mDocument->setChanged(true);
}

void RenderDocument::resetBBox()
{
    if (!mBoundingBoxObject)
        return;
    mBoundingBoxObject->setOrientation(Eigen::Quaterniond::Identity());
    mBoundingBoxObject->setPosition(Eigen::Vector3d::Zero());
    mBoundingBoxObject->setSize(Eigen::Vector3d::Ones());
}

// BoundingBoxSlot over the document's own box.
void RenderDocument::fitToCloud(const WorkspacePointCloudPtr& cloud) { recomputeAndResetBB(cloud.get(), false); }

void RenderDocument::resetPose() { resetBBox(); }

void RenderDocument::clear()
{
    if (!mBoundingBoxObject)
        return;
    mBoundingBoxObject->reset();
    mBoundingBoxObject->setVisible(false);
}

Eigen::Vector3d RenderDocument::worldPosition() const
{
    return mBoundingBoxObject ? mBoundingBoxObject->derivedPosition() : Eigen::Vector3d::Zero();
}

void RenderDocument::recomputeAndResetBoundingBox(const WorkspacePointCloudPtr& cloud)
{
    if (mBoundingBox && cloud)
        mBoundingBox->fitToCloud(cloud);
}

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
    if (mTransformsTool || !tool)
        return false;
    mTransformsTool = tool;
    if (mSceneAvailable)
        tool->addToScene(mScene->sceneManager());
    if (OgreCameraController* controller = mActiveView ? mActiveView->cameraController() : nullptr)
        tool->setCamera(controller->camera());
    return true;
}

bool RenderDocument::releaseTransformsTool(TransformsRenderTool* tool)
{
    if (tool && tool != mTransformsTool)
        return false;
    mTransformsTool = nullptr;
    if (tool) {
        tool->setCamera(nullptr);
        tool->removeFromScene();
    }
    return true;
}

std::string RenderDocument::transformsToolHandleAt(const ViewPick& pick)
{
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
    if (mTransformsTool)
        mTransformsTool->endDrag();
}

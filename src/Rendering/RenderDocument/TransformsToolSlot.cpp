/*
 * Holds at most one borrowed gizmo and passes picks and drags on to it. acquire adds it to the
 * scene and gives it the active view's camera, release undoes both, and while the slot is empty
 * the drag calls do nothing.
 */
#include "Rendering/RenderDocument/TransformsToolSlot.h"

#include "Rendering/OgreCameraController.h"
#include "Rendering/OgreScene.h"
#include "Rendering/RenderDocument/ActiveView.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/TransformsRenderTool.h"

bool TransformsToolSlot::acquire(TransformsRenderTool* tool)
{
    if (mTool || !tool)
        return false;
    mTool = tool;
    // A missing scene or camera does not make the call fail: the slot counts as taken either way.
    if (OgreScene* scene = mRender.ogreScene())
        tool->addToScene(scene->sceneManager());
    const ActiveView* view = mRender.viewport().activeView();
    if (OgreCameraController* controller = view ? view->cameraController() : nullptr)
        tool->setCamera(controller->camera());
    return true;
}

bool TransformsToolSlot::release(TransformsRenderTool* tool)
{
    if (tool && tool != mTool)
        return false;
    mTool = nullptr;
    // Null empties the slot without calling the gizmo that was in it.
    if (tool) {
        tool->setCamera(nullptr);
        tool->removeFromScene();
    }
    return true;
}

std::string TransformsToolSlot::handleAt(const ViewPick& pick)
{
    return mTool ? mTool->pickHandle(pick.origin, pick.direction) : std::string();
}

void TransformsToolSlot::beginDrag(const ViewPick& pick, const std::string& handle)
{
    if (mTool)
        mTool->beginDrag(pick.origin, pick.direction, handle);
}

void TransformsToolSlot::drag(const ViewPick& pick)
{
    if (mTool)
        mTool->drag(pick.origin, pick.direction);
}

void TransformsToolSlot::endDrag()
{
    if (mTool)
        mTool->endDrag();
}

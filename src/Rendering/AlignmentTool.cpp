/*
 * Drives one picking round from start to end. start() builds the ghost, connects a new picker and
 * hands it to the tool control; its rays are forwarded to the subclass hooks. Every ending arrives
 * as toolDisabled, where the round is dismantled before the subclass reports its result.
 */
#include "Rendering/AlignmentTool.h"

#include <cmath>

#include "Rendering/GhostRenderObject.h"
#include "Rendering/OgreScene.h"
#include "Rendering/PickerTool.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Workspace/ApplicationContext.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/ToolControl.h"

AlignmentTool::AlignmentTool(RenderDocument& renderDocument, ToolControl& tools, const PickingView& view,
                             QObject* parent)
    : QObject(parent), mRenderDocument(renderDocument), mTools(tools), mView(view)
{
}

AlignmentTool::~AlignmentTool()
{
    // The subclass part is already destroyed here, so a toolDisabled still connected would end in
    // the pure virtual roundEnded.
    disconnectRound();
    if (mGhost)
        mRenderDocument.scene().removeGhost(mGhost.data());
}

GhostRenderObject* AlignmentTool::ghost() const { return mGhost.data(); }

bool AlignmentTool::samePoint(const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    // Compared per coordinate, not by distance: a difference of 0.0009 on all three axes still
    // counts as the same point.
    return ((a - b).cwiseAbs().array() <= kSamePointTolerance).all();
}

void AlignmentTool::start()
{
    // The running round's picker is the active tool: ending it cancels it.
    if (mPicker)
        mTools.setTool(nullptr);
    // Must follow the ending of the old round, whose roundEnded still reads the picks cleared
    // here.
    resetRound();
    if (OgreScene* scene = mRenderDocument.ogreScene()) {
        GhostRenderObject* ghost = createGhost(scene->renderFrame(), mRenderDocument.context().settings());
        mRenderDocument.scene().addGhost(ghost);
        mGhost = ghost;
        prepareGhost();
    }
    auto* picker = new PickerTool(&mView, false, false, true);
    picker->setTrackMouseMove(true);
    mPicker = picker;
    // The connections are made before setTool, so nothing the picker reports once active is
    // missed.
    mRayConnection = connect(picker, &PickerTool::rayCasted, this, &AlignmentTool::onRayCasted);
    mMoveConnection = connect(picker, &PickerTool::rayCastedMove, this, &AlignmentTool::onRayCastedMove);
    mDisabledConnection = connect(&mTools, &ToolControl::toolDisabled, this, &AlignmentTool::onToolDisabled);
    mTools.setTool(picker);
    emit started();
}

bool AlignmentTool::pick(const PickingRay& ray, Eigen::Vector3d& point) const
{
    Eigen::Vector3d hit;
    // Hits with an infinite or NaN coordinate count as misses, and point keeps its value on
    // failure.
    if (!mView.pickPoint(ray, hit) || !hit.allFinite())
        return false;
    point = hit;
    return true;
}

void AlignmentTool::requestFinish() { mTools.requestToolFinish(); }

void AlignmentTool::onRayCasted(const PickingRay& ray) { rayCasted(ray); }

void AlignmentTool::onRayCastedMove(const PickingRay& ray) { rayCastedMove(ray); }

void AlignmentTool::onToolDisabled(Tool* tool)
{
    // The signal names the tool that ended, so other tools' endings are ignored.
    if (!mPicker || tool != static_cast<Tool*>(mPicker))
        return;
    if (mGhost)
        mRenderDocument.scene().removeGhost(mGhost.data());
    mGhost = nullptr;
    disconnectRound();
    mPicker = nullptr;
    // Comes last, with the round's state cleared, so that a slot on the result may call start()
    // again without the new round being torn down by the lines above.
    roundEnded();
}

void AlignmentTool::disconnectRound()
{
    disconnect(mRayConnection);
    disconnect(mMoveConnection);
    disconnect(mDisabledConnection);
}

/*
 * Draws a plane as a translucent square and lets a gizmo at its centre move it, converting between
 * workspace units and the view's frame. Sizes are multiplied by the workspace scale going in and
 * divided by it coming out; positions have the frame's origin subtracted and added back. The owner
 * calls create, then place for each new pose, and answers moved with another place.
 */
#include "Interface/Tools/PlaneGhostGizmo.h"

#include <algorithm>

#include <OgreColourValue.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include "Output/SectionPlane.h"
#include "Rendering/OgreScene.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Workspace/ApplicationContext.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/RenderDocument/TransformsToolSlot.h"
#include "Rendering/RenderFrame.h"
#include "Rendering/SectionsRenderObject.h"
#include "Rendering/TransformsRenderTool.h"

PlaneGhostGizmo::PlaneGhostGizmo(RenderDocument* render, std::string ghostName, QObject* parent)
    : QObject(parent), mRender(render), mGhostName(std::move(ghostName))
{
}

PlaneGhostGizmo::~PlaneGhostGizmo() { release(); }

void PlaneGhostGizmo::create(double side)
{
    release();
    if (!mRender || !mRender->ogreScene())
        return;
    mGhost.add(mRender, mGhostName);
    mGhost->setVisible(mGhostVisible);
    Ogre::SceneNode* parent = mGhost->sceneNode() ? mGhost->sceneNode()->getParentSceneNode() : nullptr;
    if (!parent)
        return;
    ViewGizmo::Shape shape;
    // The lower bound keeps the gizmo's size above zero for a zero side. At workspace scale 0.1 a
    // side of 10 becomes 1, and side() turns it back into 10.
    shape.size = Eigen::Vector3d::Constant(std::max(side * mRender->ogreScene()->renderFrame().workspaceScale(), 1e-6));
    shape.uniformScaling = true;
    // When another tool's gizmo is in, the plane is placed by its fields only.
    mGizmo.installOnChild(mRender, parent, shape, this, [this] { onGizmoFinished(); });
}

void PlaneGhostGizmo::release()
{
    // The gizmo sits on the parent of the ghost's node, so it goes before the ghost.
    mGizmo.release();
    mGhost.remove();
}

double PlaneGhostGizmo::side() const
{
    const double scale = mRender && mRender->ogreScene() ? mRender->ogreScene()->renderFrame().workspaceScale() : 0.0;
    return mGizmo && scale > 0 ? mGizmo->size().x() / scale : 15.0;
}

void PlaneGhostGizmo::place(const Eigen::Vector3d& origin, const Eigen::Matrix3d& rotation)
{
    if (!mGhost || !mRender || !mRender->ogreScene())
        return;
    SectionPlane plane;
    plane.centre = origin;
    plane.uAxis = rotation.col(0);
    plane.vAxis = rotation.col(1);
    plane.normal = rotation.col(2);
    plane.width = plane.height = side();
    plane.depth = 1.0;
    mGhost->setSections({plane});
    mGhost->setColour(Ogre::ColourValue(0.3f, 0.35f, 0.85f, 0.5f));
    mGhost->setShowDepth(false);
    mGhost->update(true);
    if (mGizmo && !mPlacing) {
        // Placing signals as a drag does: not taken as one.
        mPlacing = true;
        // With the frame's origin at x 100, a plane at x 105 puts the gizmo at 5; onGizmoFinished
        // adds the 100 again.
        mGizmo->setTargetPosition(origin - mRender->ogreScene()->renderFrame().origin());
        mGizmo->setTargetOrientation(Eigen::Matrix3d::Identity());
        mPlacing = false;
    }
}

void PlaneGhostGizmo::setGhostVisible(bool visible)
{
    // Remembered even without a ghost, as create() applies it to the next one.
    mGhostVisible = visible;
    if (mGhost)
        mGhost->setVisible(visible);
}

void PlaneGhostGizmo::onGizmoFinished()
{
    if (mPlacing || !mGizmo || !mRender || !mRender->ogreScene())
        return;
    emit moved(mRender->ogreScene()->renderFrame().origin() + mGizmo->targetPosition(), mGizmo->targetOrientation());
}

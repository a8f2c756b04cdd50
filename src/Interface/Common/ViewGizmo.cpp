/*
 * Sets up and tears down one transform gizmo on a scene node. Both public installers drop the
 * former gizmo, check their arguments and share install(), which differs only in whether the node
 * is owned. release() is the single way back, used by the destructor, by a reinstall and by a
 * failed install.
 */
#include "Interface/Common/ViewGizmo.h"

#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include "Rendering/OgreScene.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/TransformsToolSlot.h"
#include "Rendering/RenderFrame.h"
#include "Rendering/TransformsRenderTool.h"

ViewGizmo::~ViewGizmo() { release(); }

bool ViewGizmo::installOnChild(RenderDocument* render, Ogre::SceneNode* parent, const Shape& shape,
                               QObject* receiver, const std::function<void()>& finished)
{
    // The former gizmo goes first, even if the arguments then prove unusable; it also frees the
    // slot it held.
    release();
    if (!render || !render->ogreScene() || !parent)
        return false;
    return install(render, parent->createChildSceneNode(), true, shape, receiver, finished);
}

bool ViewGizmo::installOn(RenderDocument* render, Ogre::SceneNode* node, const Shape& shape, QObject* receiver,
                          const std::function<void()>& finished)
{
    release();
    if (!render || !render->ogreScene() || !node)
        return false;
    return install(render, node, false, shape, receiver, finished);
}

bool ViewGizmo::install(RenderDocument* render, Ogre::SceneNode* node, bool ownsNode, const Shape& shape,
                        QObject* receiver, const std::function<void()>& finished)
{
    // The members are set before the slot is asked for, so that release() can undo a refused
    // install, including a child node made for it.
    mRender = render;
    mNode = node;
    mOwnsNode = ownsNode;
    mTool = new TransformsRenderTool(node, shape.name, shape.size, shape.pivot, &render->ogreScene()->renderFrame());
    mTool->setUniformScaling(shape.uniformScaling);
    // The receiver is the connection's context: once it is destroyed, finished is no longer
    // called.
    for (auto signal : {&TransformsRenderTool::translationFinished, &TransformsRenderTool::rotationFinished,
                        &TransformsRenderTool::scalingFinished})
        QObject::connect(mTool, signal, receiver, finished);
    if (!render->transformsTools().acquire(mTool)) {
        release();
        return false;
    }
    mTool->setEnabledTransforms(shape.transforms);
    mTool->setEnabledAxes(shape.axes);
    return true;
}

void ViewGizmo::release()
{
    // mRender is a QPointer and turns null when the document is destroyed; it is null before the
    // first install too.
    if (!mRender) {
        // The view and its scene went first: nothing of theirs is touched.
        mTool = nullptr;
        mNode = nullptr;
        return;
    }
    if (mTool) {
        // Out of the slot before the delete, so that the slot is not left with a dangling pointer.
        // The node follows last, since the tool was built on it.
        mRender->transformsTools().release(mTool);
        delete mTool;
        mTool = nullptr;
    }
    if (mNode && mOwnsNode)
        mNode->getCreator()->destroySceneNode(mNode);
    mNode = nullptr;
}

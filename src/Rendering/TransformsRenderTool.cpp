/*
 * Puts a TransformsGizmo into an Ogre scene and keeps the two in step. The gizmo holds the state
 * and does the mouse maths in doubles, and the code here copies its results to scene nodes,
 * visibility flags and vertex colours. Adding to the scene wraps the target in helper nodes so its
 * pose acts about the pivot, and removing unwinds them. Mouse calls go through one ray helper into
 * the gizmo, then through the apply functions to the nodes, with finished edits reported by
 * signals. The node side is live only between addToScene and removeFromScene, and a null
 * mGizmoNode marks the rest of the time.
 */
#include "Rendering/TransformsRenderTool.h"

#include <OgreManualObject.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreTechnique.h>
#include <OgreViewport.h>

#include "Rendering/GizmoShapes.h"
#include "Rendering/RenderFrame.h"
#include "Rendering/SingleManualObject.h"

namespace {

// Ogre draws render queue groups in ascending order and ordinary objects default to 50, so the
// handles come after them.
constexpr Ogre::uint8 kGizmoQueue = 100;
const Ogre::ColourValue kGizmoAxisColours[3] = {Ogre::ColourValue(1, 0, 0, 1), Ogre::ColourValue(0, 1, 0, 1),
                                                Ogre::ColourValue(0, 0, 1, 1)};

// An existing material of the same name is returned rather than a second one created. The call
// yields a pair, of which only the resource is needed.
Ogre::MaterialPtr gizmoMaterial(const std::string& name)
{
    return Ogre::static_pointer_cast<Ogre::Material>(
        Ogre::MaterialManager::getSingleton().createOrRetrieve(name, SingleManualObject::kMaterialGroup).first);
}

void setUpGizmoPass(const Ogre::MaterialPtr& material)
{
    Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
    pass->setLightingEnabled(false);
    // Without the depth check the handles show through geometry that would otherwise cover them.
    pass->setDepthCheckEnabled(false);
    pass->setDepthWriteEnabled(true);
    // Both sides are drawn, so the winding of the shape triangles does not matter.
    pass->setCullingMode(Ogre::CULL_NONE);
}

Ogre::Vector3 gizmoVector(const Eigen::Vector3d& v) { return RenderFrame::direction(v); }

Ogre::Quaternion gizmoQuaternion(const Eigen::Quaterniond& q)
{
    // Ogre's constructor takes w first, whereas Eigen stores its coefficients as x, y, z, w, so
    // the parts are passed by name.
    return Ogre::Quaternion(float(q.w()), float(q.x()), float(q.y()), float(q.z()));
}

void addGizmoSection(Ogre::ManualObject* object, const std::string& material, Ogre::RenderOperation::OperationType type,
                     const GizmoShapes::Points& points, const Ogre::ColourValue& colour)
{
    object->begin(material, type, SingleManualObject::kMaterialGroup);
    for (const Eigen::Vector3d& p : points) {
        // position() starts a new vertex and colour() applies to the current one, so the order of
        // these two calls matters.
        object->position(gizmoVector(p));
        object->colour(colour);
    }
    object->end();
}

// Depth-first removal: each recursive call detaches its node from the parent, so child 0 is a new
// node each time and the loop ends. The cast requires every child to be a scene node. Attached
// objects are not destroyed here, so the caller deals with them first.
void destroyGizmoNode(Ogre::SceneManager* manager, Ogre::SceneNode* node)
{
    while (node->numChildren() > 0)
        destroyGizmoNode(manager, static_cast<Ogre::SceneNode*>(node->getChild(0)));
    if (node->getParent())
        node->getParent()->removeChild(node);
    manager->destroySceneNode(node);
}

} // namespace

// Only the materials are made here; the target's place in the scene graph is untouched until
// addToScene. The target and frame pointers are kept, so both must outlive their use, and a null
// frame means render coordinates are world coordinates.
TransformsRenderTool::TransformsRenderTool(Ogre::SceneNode* target, const std::string& name,
                                           const Eigen::Vector3d& size, const Eigen::Vector3d& pivot,
                                           const RenderFrame* frame)
    : mGizmo(name, size, pivot), mFrame(frame), mTarget(target)
{
    mRotationMaterial = gizmoMaterial(name + "_RotationRailsMaterial");
    mTranslationMaterial = gizmoMaterial(name + "_TranslationRailsMaterial");
    mScaleMaterial = gizmoMaterial(name + "_ScaleRailsMaterial");
}

TransformsRenderTool::~TransformsRenderTool()
{
    // The manual objects go before the materials they refer to by name.
    removeFromScene();
    setCamera(nullptr);
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    for (const Ogre::MaterialPtr& m : {mRotationMaterial, mTranslationMaterial, mScaleMaterial})
        if (m)
            materials.remove(m);
}

// Moves the listener registration from the old camera to the new one, which is what makes Ogre
// call cameraPreRenderScene. Null just unregisters.
void TransformsRenderTool::setCamera(Ogre::Camera* camera)
{
    if (mCamera)
        mCamera->removeListener(this);
    mCamera = camera;
    if (mCamera)
        mCamera->addListener(this);
}

void TransformsRenderTool::setParentTransform(const Eigen::Affine3d& toWorld)
{
    // From now on refreshParent leaves the caller's transform alone.
    mOwnParentTransform = true;
    mGizmo.setParentTransform(toWorld);
}

void TransformsRenderTool::refreshParent()
{
    // The pre node's parent is the frame in which the target's position is expressed, so it is
    // read instead of the target's direct parent, which is the pre node itself.
    if (mOwnParentTransform || !mPreNode || !mPreNode->getParentSceneNode())
        return;
    Ogre::SceneNode* parent = mPreNode->getParentSceneNode();
    const Ogre::Vector3 p = parent->_getDerivedPosition();
    const Ogre::Quaternion q = parent->_getDerivedOrientation();
    const Ogre::Vector3 s = parent->_getDerivedScale();
    const Eigen::Vector3d world = mFrame ? mFrame->worldFromOgre(p) : RenderFrame::direction(p);
    // Scale acts first, then rotation, then translation: with scale 2, no rotation and the parent
    // at (10, 0, 0), the local point (1, 0, 0) maps to (12, 0, 0).
    Eigen::Affine3d toWorld = Eigen::Translation3d(world) * Eigen::Quaterniond(q.w, q.x, q.y, q.z).normalized() *
                              Eigen::Scaling(Eigen::Vector3d(s.x, s.y, s.z));
    mGizmo.setParentTransform(toWorld);
}

bool TransformsRenderTool::addToScene(Ogre::SceneManager* sceneManager)
{
    // A repeated call changes nothing and returns true; a null manager or target on a first call
    // returns false.
    if (!sceneManager || !mTarget || mGizmoNode)
        return mGizmoNode != nullptr;
    mSceneManager = sceneManager;
    const std::string& name = mGizmo.name();
    Ogre::SceneNode* parent = mTarget->getParentSceneNode();
    const Ogre::Vector3 p = mTarget->getPosition();
    const Ogre::Quaternion q = mTarget->getOrientation();
    const Ogre::Vector3 s = mTarget->getScale();
    mGizmo.setTargetPosition(Eigen::Vector3d(p.x, p.y, p.z));
    mGizmo.setTargetOrientation(Eigen::Quaterniond(q.w, q.x, q.y, q.z));
    mGizmo.setTargetScale(Eigen::Vector3d(s.x, s.y, s.z));

    mPreNode = (parent ? parent : sceneManager->getRootSceneNode())
                   ->createChildSceneNode(name + "_Pre", Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);
    // An Ogre node can have only one parent, so the target is detached before it goes under the
    // pre node.
    if (parent)
        parent->removeChild(mTarget);
    mPreNode->addChild(mTarget);

    // The children are listed before the post node exists, so it is not moved into itself, and
    // copied first because removing a child while indexing would disturb the numbering.
    std::vector<Ogre::Node*> children;
    for (unsigned short i = 0; i < mTarget->numChildren(); ++i)
        children.push_back(mTarget->getChild(i));
    mPostNode = mTarget->createChildSceneNode(name + "_Post");
    for (Ogre::Node* child : children) {
        mTarget->removeChild(child);
        mPostNode->addChild(child);
    }
    // Created under the target after the move and not under the post node, so the gizmo sits at
    // the pivot without the -pivot offset.
    mGizmoNode = mTarget->createChildSceneNode(name);
    mGizmoNode->setInheritScale(false);
    mPreNode->setPosition(gizmoVector(mGizmo.pivot()));
    mPostNode->setPosition(gizmoVector(-mGizmo.pivot()));

    for (int i = 0; i < 6; ++i) {
        const Eigen::Vector3d dir = TransformsGizmo::handleDirection(i);
        // The arrow shape runs along +Y up to 0.9; with this 0.1 offset its tip lies 1.0 from the
        // gizmo's centre, before gizmo scale.
        mArrowNodes[i] = mGizmoNode->createChildSceneNode(gizmoVector(double(0.1f) * dir),
                                                          gizmoQuaternion(TransformsGizmo::arrowRotation(i)));
        mArrows[i] = sceneManager->createManualObject(mGizmo.arrowName(i));
        mArrowNodes[i]->attachObject(mArrows[i]);
        mCubeNodes[i] = mGizmoNode->createChildSceneNode(gizmoVector(TransformsGizmo::ScaleHandleDistance * dir));
        // The cube's own size ignores the gizmo's scale, but Ogre still scales its position by it:
        // at gizmo scale 2 the cube sits 2.6 from the centre.
        mCubeNodes[i]->setInheritScale(false);
        mCubes[i] = sceneManager->createManualObject(mGizmo.cubeName(i));
        mCubeNodes[i]->attachObject(mCubes[i]);
    }
    for (int r = 0; r < 3; ++r) {
        mRailNodes[r] = mGizmoNode->createChildSceneNode();
        mRailNodes[r]->rotate(gizmoQuaternion(TransformsGizmo::railRotation(r)), Ogre::Node::TS_LOCAL);
        mRails[r] = sceneManager->createManualObject(mGizmo.railName(r));
        mRailNodes[r]->attachObject(mRails[r]);
        mRails[r]->setVisible(false);
    }
    for (Ogre::ManualObject* o : mArrows)
        o->setRenderQueueGroup(kGizmoQueue);
    for (Ogre::ManualObject* o : mCubes)
        o->setRenderQueueGroup(kGizmoQueue);
    for (Ogre::ManualObject* o : mRails)
        o->setRenderQueueGroup(kGizmoQueue);
    refreshParent();
    drawAll();
    mGizmo.applySize();
    applyGizmoScale();
    applyVisibility();
    return true;
}

void TransformsRenderTool::removeFromScene()
{
    // Skipped if the tool is not in a scene, which makes repeated calls harmless and lets the
    // destructor call this unconditionally.
    if (mGizmoNode && mSceneManager) {
        for (auto* objects : {mArrows.data(), mCubes.data()})
            for (int i = 0; i < 6; ++i) {
                objects[i]->clear();
                mSceneManager->destroyManualObject(objects[i]);
                objects[i] = nullptr;
            }
        for (Ogre::ManualObject*& o : mRails) {
            o->clear();
            mSceneManager->destroyManualObject(o);
            o = nullptr;
        }
        Ogre::SceneNode* parent = mPreNode->getParentSceneNode();
        mPreNode->removeChild(mTarget);
        // This parent is the root node if the target had none when it was added, so such a target
        // stays attached to the root.
        if (parent)
            parent->addChild(mTarget);
        mPreNode->getParent()->removeChild(mPreNode);
        mSceneManager->destroySceneNode(mPreNode);
        // The former children return to the target before the post node is destroyed, again
        // through a copied list.
        std::vector<Ogre::Node*> children;
        for (unsigned short i = 0; i < mPostNode->numChildren(); ++i)
            children.push_back(mPostNode->getChild(i));
        for (Ogre::Node* child : children) {
            mPostNode->removeChild(child);
            mTarget->addChild(child);
        }
        mTarget->removeChild(mPostNode);
        mSceneManager->destroySceneNode(mPostNode);
        destroyGizmoNode(mSceneManager, mGizmoNode);

        // T(pivot) M T(-pivot) as the target's own pose: contents stay put.
        const Eigen::Vector3d& c = mGizmo.pivot();
        const Eigen::Matrix3d rs =
            mGizmo.targetOrientation().toRotationMatrix() * mGizmo.targetScale().asDiagonal();
        // Example: pivot (1, 0, 0), position zero and a 90 degree turn about Z give rs * c = (0,
        // 1, 0), hence position (1, -1, 0). The point at the pivot then maps to (0, 1, 0) + (1,
        // -1, 0) = (1, 0, 0) and has not moved.
        mTarget->setPosition(gizmoVector(c + mGizmo.targetPosition() - rs * c));
        mTarget->setOrientation(gizmoQuaternion(mGizmo.targetOrientation()));
        mTarget->setScale(gizmoVector(mGizmo.targetScale()));
        mArrowNodes = {};
        mCubeNodes = {};
        mRailNodes = {};
        mPreNode = mPostNode = mGizmoNode = nullptr;
    }
    // The camera is dropped even if nothing was in the scene, so setCamera must be called again
    // after a later addToScene.
    setCamera(nullptr);
}

void TransformsRenderTool::setEnabledTransforms(int bits)
{
    mGizmo.setEnabledTransforms(bits);
    if (!mGizmoNode)
        return;
    // drawAll skips disabled kinds, so a kind enabled just now may have no geometry until this
    // redraw.
    drawAll();
    applyGizmoScale();
    applyVisibility();
}

void TransformsRenderTool::setEnabledAxes(int bits)
{
    mGizmo.setEnabledAxes(bits);
    applyVisibility();
}

void TransformsRenderTool::setEnabled(bool enabled)
{
    mGizmo.setEnabled(enabled);
    applyVisibility();
}

void TransformsRenderTool::setHideNearCamera(bool hide)
{
    mHideNearCamera = hide;
    // The last rendered frame may have left the handles hidden and the gizmo non-interactive, and
    // cameraPreRenderScene no longer updates either once hiding is off.
    if (!hide) {
        applyVisibility();
        mGizmo.setInteractive(true);
    }
}

void TransformsRenderTool::setSize(const Eigen::Vector3d& size)
{
    mGizmo.setSize(size);
    applyGizmoScale();
    applyVisibility();
}

// Every mouse call builds its ray here, so the gizmo sees the parent's current transform and the
// unit direction it expects.
TransformsGizmo::Ray TransformsRenderTool::ray(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction)
{
    refreshParent();
    return {origin, direction.normalized()};
}

std::string TransformsRenderTool::pickHandle(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction)
{
    const int before[3] = {mGizmo.hoveredTranslation(), mGizmo.hoveredScale(), mGizmo.hoveredRotation()};
    const std::string name = mGizmo.pickHandle(ray(origin, direction));
    // The hover highlight is baked into the vertex colours, so a change needs a redraw; an
    // unchanged hover skips that work.
    if (mGizmoNode && (before[0] != mGizmo.hoveredTranslation() || before[1] != mGizmo.hoveredScale() ||
                       before[2] != mGizmo.hoveredRotation()))
        drawAll();
    return name;
}

bool TransformsRenderTool::beginDrag(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction,
                                     const std::string& name)
{
    const bool started = mGizmo.beginDrag(ray(origin, direction), name);
    applyVisibility();
    return started;
}

bool TransformsRenderTool::drag(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction)
{
    if (!mGizmo.drag(ray(origin, direction)))
        return false;
    applyTarget();
    applyGizmoScale();
    applyVisibility();
    return true;
}

void TransformsRenderTool::endDrag()
{
    if (!mGizmo.isInteractive())
        return;
    const int finished = mGizmo.endDrag();
    applyGizmoScale();
    applyVisibility();
    // A result of 0 means nothing was dragged, and no signal is sent.
    if (finished == TransformsGizmo::Translation)
        emit translationFinished();
    else if (finished == TransformsGizmo::Rotation)
        emit rotationFinished();
    else if (finished == TransformsGizmo::Scale)
        emit scalingFinished();
}

// Measures the world length that a tenth of the viewport's width spans at the gizmo's distance and
// makes it one gizmo unit, so the gizmo keeps its size on screen. It does nothing during a drag,
// so the handles do not resize under the mouse.
void TransformsRenderTool::scaleToCamera(Ogre::Camera* camera)
{
    if (!camera || !mGizmoNode || mGizmo.isDragging())
        return;
    const Ogre::Vector3 p = mGizmoNode->_getDerivedPosition();
    // Ogre divides by w when a Matrix4 multiplies a Vector3, so the result is in normalized device
    // coordinates, -1 to 1 across the view.
    const Ogre::Vector3 ndc = camera->getProjectionMatrix() * (camera->getViewMatrix() * p);
    const float u = 0.5f * ndc.x + 0.5f;
    const float v = 0.5f * ndc.y + 0.5f;
    const float d = (p - camera->getDerivedPosition()).length();
    // Viewport coordinates run downwards, hence 1 - v: ndc.y = 0.5 gives v = 0.75 and a viewport y
    // of 0.25.
    const Ogre::Ray a = camera->getCameraToViewportRay(u, 1.0f - v);
    const Ogre::Ray b = camera->getCameraToViewportRay(u + 0.1f, 1.0f - v);
    const double f = (a.getPoint(d) - b.getPoint(d)).length();
    mGizmo.setScreenScale(f);
    applyGizmoScale();
}

// Like the two setters below, it signals at once, even for an unchanged value. Before addToScene
// it writes straight to the target node, and addToScene later reads the pose back from there.
void TransformsRenderTool::setTargetPosition(const Eigen::Vector3d& position)
{
    mGizmo.setTargetPosition(position);
    applyTarget();
    emit translationFinished();
}

void TransformsRenderTool::setTargetOrientation(const Eigen::Matrix3d& orientation)
{
    // The matrix must be a pure rotation, since a quaternion cannot carry scale or shear.
    mGizmo.setTargetOrientation(Eigen::Quaterniond(orientation));
    applyTarget();
    emit rotationFinished();
}

void TransformsRenderTool::setTargetScale(const Eigen::Vector3d& scale)
{
    mGizmo.setTargetScale(scale);
    applyTarget();
    emit scalingFinished();
}

void TransformsRenderTool::cameraPreRenderScene(Ogre::Camera* camera)
{
    if (!mHideNearCamera || !mGizmoNode || !camera)
        return;
    refreshParent();
    const Eigen::Vector3d eye = mFrame ? mFrame->worldFromOgre(camera->getDerivedPosition())
                                       : RenderFrame::direction(camera->getDerivedPosition());
    // Example: with size (1, 1, 2) the gizmo is hidden and non-interactive when the eye is 1.5
    // away, and shown from 2 onwards.
    const bool visible = (eye - mGizmo.targetWorldPosition()).norm() >= mGizmo.size().maxCoeff();
    mGizmoNode->setVisible(visible, true);
    mGizmo.setInteractive(visible);
    // The cascading setVisible above turns on every handle, so the ones that should stay hidden
    // are switched off again.
    if (visible)
        applyVisibility();
}

void TransformsRenderTool::applyTarget()
{
    if (!mTarget)
        return;
    mTarget->setPosition(gizmoVector(mGizmo.targetPosition()));
    mTarget->setOrientation(gizmoQuaternion(mGizmo.targetOrientation()));
    mTarget->setScale(gizmoVector(mGizmo.targetScale()));
}

void TransformsRenderTool::applyGizmoScale()
{
    if (!mGizmoNode)
        return;
    mGizmoNode->setScale(gizmoVector(mGizmo.gizmoScale()));
    // The cube nodes do not inherit scale, so theirs is set separately.
    for (Ogre::SceneNode* node : mCubeNodes)
        node->setScale(gizmoVector(mGizmo.cubeScale()));
}

void TransformsRenderTool::applyVisibility()
{
    if (!mGizmoNode)
        return;
    for (int i = 0; i < 6; ++i) {
        mArrows[i]->setVisible(mGizmo.isArrowVisible(i));
        mCubes[i]->setVisible(mGizmo.isCubeVisible(i));
    }
    for (int r = 0; r < 3; ++r)
        mRails[r]->setVisible(mGizmo.isRailVisible(r));
}

// Kinds that are disabled keep their old geometry; applyVisibility decides what is shown, so
// callers that change the enabled kinds run it afterwards.
void TransformsRenderTool::drawAll()
{
    const int bits = mGizmo.enabledTransforms();
    setUpGizmoPass(mTranslationMaterial);
    if (bits & TransformsGizmo::Translation)
        drawArrows();
    if (bits & TransformsGizmo::Rotation)
        drawRails();
    if (bits & TransformsGizmo::Scale)
        drawCubes();
}

void TransformsRenderTool::drawArrows()
{
    const Eigen::Vector3d base(0, double(0.7f), 0), tip(0, double(0.9f), 0);
    const GizmoShapes::Points shaft{Eigen::Vector3d::Zero(), tip};
    const GizmoShapes::Points head = GizmoShapes::pyramidTriangles(base, tip, double(0.05f));
    const GizmoShapes::Points outline = GizmoShapes::pyramidLines(base, tip, double(0.05f), double(0.001f));
    const std::string& material = mTranslationMaterial->getName();
    for (int i = 0; i < 6; ++i) {
        const float f = i == mGizmo.hoveredTranslation() ? 1.0f : 0.75f;
        // Handles come in +/- pairs, so i / 2 picks the axis: 0 and 1 red, 2 and 3 green, 4 and 5
        // blue. The hovered arrow has full brightness and the others 0.75, with outlines at half
        // of that.
        const Ogre::ColourValue colour = kGizmoAxisColours[i / 2] * f;
        // begin() appends a section, so without clear() each redraw would pile new geometry on the
        // old.
        mArrows[i]->clear();
        addGizmoSection(mArrows[i], material, Ogre::RenderOperation::OT_LINE_LIST, shaft, colour);
        addGizmoSection(mArrows[i], material, Ogre::RenderOperation::OT_TRIANGLE_LIST, head, colour);
        addGizmoSection(mArrows[i], material, Ogre::RenderOperation::OT_LINE_LIST, outline, colour * 0.5f);
    }
}

void TransformsRenderTool::drawRails()
{
    setUpGizmoPass(mRotationMaterial);
    const GizmoShapes::Points circle = GizmoShapes::circlePoints(100, 1.1f);
    for (int r = 0; r < 3; ++r) {
        const float f = r == mGizmo.hoveredRotation() ? 1.0f : 0.75f;
        mRails[r]->clear();
        addGizmoSection(mRails[r], mRotationMaterial->getName(), Ogre::RenderOperation::OT_LINE_STRIP, circle,
                        kGizmoAxisColours[r] * f);
    }
}

void TransformsRenderTool::drawCubes()
{
    setUpGizmoPass(mRotationMaterial);
    const GizmoShapes::Points faces = GizmoShapes::boxFaceTriangles(63);
    // The value is in the cube's own units: 0.001 / 0.05 = 0.02, which a cube scale of 0.05 brings
    // back to 0.001.
    const GizmoShapes::Points edges = GizmoShapes::boxEdgeLines(double(0.001f) / TransformsGizmo::ScaleHandleSize);
    for (int i = 0; i < 6; ++i) {
        const float f = i == mGizmo.hoveredScale() ? 1.0f : 0.75f;
        const Ogre::ColourValue colour = kGizmoAxisColours[i / 2] * f;
        mCubes[i]->clear();
        addGizmoSection(mCubes[i], mRotationMaterial->getName(), Ogre::RenderOperation::OT_TRIANGLE_LIST, faces,
                        colour);
        addGizmoSection(mCubes[i], mRotationMaterial->getName(), Ogre::RenderOperation::OT_LINE_LIST, edges,
                        colour * 0.5f);
    }
}

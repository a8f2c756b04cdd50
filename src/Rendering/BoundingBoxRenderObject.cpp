/*
 * Shows a BoundingBoxDrag as OGRE nodes with line and triangle objects, and turns pick and drag
 * calls with world rays into changes of it. mDrag holds the box's state; placeNodes copies
 * position, orientation and size to the nodes, while update(true) rebuilds the vertices. Work in
 * world coordinates needs syncWorkspace first, which hands mDrag the current workspace transform.
 * Until addToScene has run, the node pointers are null and the setters change mDrag alone.
 */
#include "Rendering/BoundingBoxRenderObject.h"

#include <OgreCamera.h>
#include <OgreManualObject.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreTechnique.h>

#include "Rendering/GizmoShapes.h"
#include "Rendering/RenderFrame.h"
#include "Rendering/RenderObjectType.h"
#include "Rendering/SingleManualObject.h"

const Ogre::ColourValue BoundingBoxRenderObject::kHighlightColour(1.0f, 0.5f, 0.5f, 0.3f);
const char* const BoundingBoxRenderObject::kFaceMaterial = "BoundingBoxMaterial";
const char* const BoundingBoxRenderObject::kBorderMaterial = "BorderBoundingBoxMaterial";

namespace {

// Later than OGRE's main queue at 50, so the translucent faces blend over the ordinary scene.
// Depth checks stay on, so nearer objects that wrote depth still cover the box.
constexpr Ogre::uint8 kBoxOverlayQueue = 100;

// createOrRetrieve hands back the existing material when the name is taken, so two boxes share
// these materials and a pass change reaches both.
Ogre::MaterialPtr boxMaterial(const std::string& name)
{
    return Ogre::static_pointer_cast<Ogre::Material>(
        Ogre::MaterialManager::getSingleton().createOrRetrieve(name, SingleManualObject::kMaterialGroup).first);
}

Ogre::Pass* boxFirstPass(const Ogre::MaterialPtr& material) { return material->getTechnique(0)->getPass(0); }

void setUpBoxLinePass(const Ogre::MaterialPtr& material)
{
    Ogre::Pass* pass = boxFirstPass(material);
    pass->setLightingEnabled(false);
    pass->setDepthCheckEnabled(true);
    pass->setDepthWriteEnabled(true);
    pass->setCullingMode(Ogre::CULL_NONE);
    pass->setPointSize(10.0f);
}

Ogre::Vector3 boxVector(const Eigen::Vector3d& v) { return RenderFrame::direction(v); }

Ogre::Quaternion boxQuaternion(const Eigen::Quaterniond& q)
{
    return Ogre::Quaternion(float(q.w()), float(q.x()), float(q.y()), float(q.z()));
}

const Ogre::ColourValue kBoxAxisColours[3] = {Ogre::ColourValue(1, 0, 0, 1), Ogre::ColourValue(0, 1, 0, 1), Ogre::ColourValue(0, 0, 1, 1)};

// Each begin and end pair adds a section to the object, so without the clear old lines would pile
// up with the new ones.
void resetBoxObject(Ogre::ManualObject* object)
{
    object->clear();
    object->setDynamic(false);
}

} // namespace

// Passes the camera's pre-render call on to the owner, held by reference. It must be off the
// camera before the owner goes, which the destructor ensures through setCamera(nullptr).
class BoundingBoxRenderObject::CameraListener : public Ogre::Camera::Listener {
public:
    explicit CameraListener(BoundingBoxRenderObject& owner) : mOwner(owner) {}
    void cameraPreRenderScene(Ogre::Camera* camera) override { mOwner.cameraPreRenderScene(camera); }

private:
    BoundingBoxRenderObject& mOwner;
};

BoundingBoxRenderObject::BoundingBoxRenderObject(const RenderFrame* frame)
    : AbstractRenderObject(RenderObjectType::BoundingBox, "Bounding Box"), mFrame(frame)
{
    mFaceMaterial = boxMaterial(kFaceMaterial);
    mBorderMaterial = boxMaterial(kBorderMaterial);
    mRingMaterial = boxMaterial(std::string(kBorderMaterial) + "RotationRails");
    mHandleMaterial = boxMaterial(std::string(kBorderMaterial) + "TRanslationRails");
}

BoundingBoxRenderObject::~BoundingBoxRenderObject()
{
    // The manual objects go before the materials they were built with. setCamera at the end still
    // calls the camera, so a camera that is destroyed earlier must be unset first.
    if (mBoxNode && mSceneManager)
        removeFromScene(mSceneManager);
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    for (const Ogre::MaterialPtr& m : {mFaceMaterial, mBorderMaterial, mRingMaterial, mHandleMaterial})
        if (m)
            materials.remove(m);
    setCamera(nullptr);
}

void BoundingBoxRenderObject::setCamera(Ogre::Camera* camera)
{
    // The old camera is left before the new one is taken, so one camera at a time calls back and
    // setting the same camera twice does not register twice.
    if (mCamera && mListener)
        mCamera->removeListener(mListener.get());
    mCamera = camera;
    if (!mCamera)
        return;
    if (!mListener)
        mListener = std::make_unique<CameraListener>(*this);
    mCamera->addListener(mListener.get());
}

std::string BoundingBoxRenderObject::manualObjectName() const { return "ManualObject_" + name(); }

std::string BoundingBoxRenderObject::handleName(int handle) const
{
    static const char* const suffixes[6] = {"_xpos", "_xneg", "_ypos", "_yneg", "_zpos", "_zneg"};
    return handle >= 0 && handle < 6 ? manualObjectName() + suffixes[handle] : std::string();
}

std::string BoundingBoxRenderObject::ringName(int ring) const
{
    static const char* const suffixes[3] = {"_xRail", "_yRail", "_zRail"};
    return ring >= 0 && ring < 3 ? manualObjectName() + suffixes[ring] : std::string();
}

Ogre::SceneNode* BoundingBoxRenderObject::addToScene(Ogre::SceneManager* sceneManager, Ogre::SceneNode* parent)
{
    if (!sceneManager || !parent || mBoxNode)
        return mBoxNode;
    mSceneManager = sceneManager;
    mBoxNode = parent->createChildSceneNode("SceneNode_" + name(), Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);
    mScaledNode = mBoxNode->createChildSceneNode();
    mBoxObject = sceneManager->createManualObject(manualObjectName());
    mScaledNode->attachObject(mBoxObject);
    for (int k = 0; k < 6; ++k) {
        // Handles hang below the scaled node, so their offset lands on the face centre and their
        // length grows with the box. Rings hang below the unscaled box node, as uneven
        // half-extents would turn them into ellipses.
        mHandleNodes[std::size_t(k)] = mScaledNode->createChildSceneNode(
            boxVector(BoundingBoxDrag::handleOffset(k)), boxQuaternion(BoundingBoxDrag::handleRotation(k)));
        mHandles[std::size_t(k)] = sceneManager->createManualObject(handleName(k));
        mHandleNodes[std::size_t(k)]->attachObject(mHandles[std::size_t(k)]);
    }
    for (int j = 0; j < 3; ++j) {
        mRingNodes[std::size_t(j)] = mBoxNode->createChildSceneNode();
        mRingNodes[std::size_t(j)]->rotate(boxQuaternion(BoundingBoxDrag::ringRotation(j)), Ogre::Node::TS_LOCAL);
        mRings[std::size_t(j)] = sceneManager->createManualObject(ringName(j));
        mRingNodes[std::size_t(j)]->attachObject(mRings[std::size_t(j)]);
        mRings[std::size_t(j)]->setVisible(false);
    }
    mBoxObject->setRenderQueueGroup(kBoxOverlayQueue);
    // The nodes are placed and shown here, but the objects hold no vertices until update(true)
    // fills them.
    placeNodes();
    applyRingAndHandleVisibility(true);
    return mBoxNode;
}

// sceneManager must be the one given to addToScene, since it destroys the objects that were
// created there.
void BoundingBoxRenderObject::removeFromScene(Ogre::SceneManager* sceneManager)
{
    if (!sceneManager || !mBoxNode)
        return;
    // The rings and handles go with the box: none outlives its node.
    for (Ogre::ManualObject* object : mRings)
        sceneManager->destroyManualObject(object);
    for (Ogre::ManualObject* object : mHandles)
        sceneManager->destroyManualObject(object);
    mBoxObject->clear();
    sceneManager->destroyManualObject(mBoxObject);
    mBoxNode->removeAndDestroyAllChildren();
    if (Ogre::SceneNode* parent = mBoxNode->getParentSceneNode())
        parent->removeAndDestroyChild(mBoxNode);
    else
        sceneManager->destroySceneNode(mBoxNode);
    // A null mBoxNode marks the box as out of the scene: the guards in the other methods rely on
    // it, and addToScene can then build again.
    mBoxNode = mScaledNode = nullptr;
    mBoxObject = nullptr;
    mRings.fill(nullptr);
    mHandles.fill(nullptr);
    mRingNodes.fill(nullptr);
    mHandleNodes.fill(nullptr);
    mSceneManager = nullptr;
}

// mDrag keeps its own copy of the workspace transform, so it is refreshed before each use with
// world coordinates. Without a frame, project and world coordinates are the same. The method is
// const, so mDrag has to be mutable.
void BoundingBoxRenderObject::syncWorkspace() const
{
    mDrag.setWorkspaceTransform(mFrame ? Eigen::Affine3d(mFrame->workspaceTransform()) : Eigen::Affine3d::Identity());
}

void BoundingBoxRenderObject::placeNodes()
{
    // Comes before the scene check, so that mDrag is current even for a box outside the scene.
    syncWorkspace();
    if (!mBoxNode)
        return;
    mBoxNode->setPosition(mFrame ? mFrame->toOgre(mDrag.position()) : boxVector(mDrag.position()));
    mBoxNode->setOrientation(boxQuaternion(mDrag.orientation()));
    mScaledNode->setScale(boxVector(mDrag.size()));
    mBoxNode->_update(true, false);
}

// Sets the flags in mDrag and the objects' visibility together, because picking skips handles
// whose flag is off and must agree with what is drawn.
void BoundingBoxRenderObject::applyRingAndHandleVisibility(bool boxVisible)
{
    if (!mBoxNode)
        return;
    for (int j = 0; j < 3; ++j)
        mRings[std::size_t(j)]->setVisible(boxVisible && mDrag.editMode() == BoundingBoxDrag::Rotation);
    for (int k = 0; k < 6; ++k) {
        const bool shown = boxVisible && mDrag.editMode() == BoundingBoxDrag::Translation;
        mDrag.setHandleVisible(k, shown);
        mHandles[std::size_t(k)]->setVisible(shown);
    }
}

void BoundingBoxRenderObject::update(bool redraw)
{
    if (!mBoxNode)
        return;
    // The render origin may have moved since the box was placed.
    placeNodes();
    // All ten objects are emptied, also those the current mode does not draw, so rings or handles
    // of the previous mode vanish. Border and faces then each add a section to the one box object.
    if (redraw) {
        resetBoxObject(mBoxObject);
        for (Ogre::ManualObject* object : mRings)
            resetBoxObject(object);
        for (Ogre::ManualObject* object : mHandles)
            resetBoxObject(object);
    }
    drawBorder(redraw);
    drawFaces(redraw);
    if (mDrag.editMode() == BoundingBoxDrag::Rotation)
        drawRings(redraw);
    if (mDrag.editMode() == BoundingBoxDrag::Translation)
        drawHandles(redraw);
}

void BoundingBoxRenderObject::drawBorder(bool redraw)
{
    setUpBoxLinePass(mBorderMaterial);
    if (!redraw)
        return;
    mBoxObject->begin(mBorderMaterial->getName(), Ogre::RenderOperation::OT_LINE_LIST,
                      SingleManualObject::kMaterialGroup);
    for (const Eigen::Vector3d& p : GizmoShapes::boxEdgeLines(0.0001)) {
        mBoxObject->position(boxVector(p));
        mBoxObject->colour(mBorderColour);
    }
    mBoxObject->end();
}

void BoundingBoxRenderObject::drawFaces(bool redraw)
{
    Ogre::Pass* pass = boxFirstPass(mFaceMaterial);
    pass->setLightingEnabled(false);
    pass->setDepthCheckEnabled(true);
    // Without depth writes, a translucent face does not keep another one behind it from being
    // drawn.
    pass->setDepthWriteEnabled(false);
    pass->setCullingMode(Ogre::CULL_NONE);
    pass->setSceneBlending(Ogre::SBT_TRANSPARENT_ALPHA);
    if (!redraw)
        return;
    const int selected = mDrag.selectedFace();
    const int all = 0x3F;
    // One bit per face: with face 3 selected this is 0x08 and the remaining faces are 0x37. NoFace
    // is -1, which must not become a shift count.
    const int highlighted = selected >= 0 && selected <= 5 ? 1 << selected : 0;
    mBoxObject->begin(mFaceMaterial->getName(), Ogre::RenderOperation::OT_TRIANGLE_LIST,
                      SingleManualObject::kMaterialGroup);
    for (const Eigen::Vector3d& p : GizmoShapes::boxFaceTriangles(all & ~highlighted)) {
        mBoxObject->position(boxVector(p));
        mBoxObject->colour(mFaceColour);
    }
    for (const Eigen::Vector3d& p : GizmoShapes::boxFaceTriangles(highlighted)) {
        mBoxObject->position(boxVector(p));
        mBoxObject->colour(kHighlightColour);
    }
    mBoxObject->end();
}

void BoundingBoxRenderObject::drawRings(bool redraw)
{
    setUpBoxLinePass(mRingMaterial);
    if (redraw) {
        // The same radius as the sphere that beginDrag tests. Ring nodes carry no scale, so the
        // size sits in the vertices and a new box size reaches the rings only with a redraw.
        const float radius = float(mDrag.ringRadius() + mDrag.ringThickness());
        const GizmoShapes::Points circle = GizmoShapes::circlePoints(100, radius);
        for (int j = 0; j < 3; ++j) {
            Ogre::ManualObject* ring = mRings[std::size_t(j)];
            ring->begin(mRingMaterial->getName(), Ogre::RenderOperation::OT_LINE_STRIP,
                        SingleManualObject::kMaterialGroup);
            for (const Eigen::Vector3d& p : circle) {
                ring->position(boxVector(p));
                ring->colour(kBoxAxisColours[j]);
            }
            ring->end();
        }
    }
    // While a ring is selected the other two are hidden; with no selection all three show.
    for (int j = 0; j < 3; ++j)
        mRings[std::size_t(j)]->setVisible(mDrag.selectedRing() < 0 || mDrag.selectedRing() == j);
}

void BoundingBoxRenderObject::drawHandles(bool redraw)
{
    setUpBoxLinePass(mHandleMaterial);
    if (!redraw)
        return;
    for (int k = 0; k < 6; ++k) {
        Ogre::ManualObject* handle = mHandles[std::size_t(k)];
        handle->begin(mHandleMaterial->getName(), Ogre::RenderOperation::OT_LINE_LIST,
                      SingleManualObject::kMaterialGroup);
        // In the handle frame this is the centre line of the prism that handlePickDistance tests.
        // k / 2 makes handles 0 and 1 red, 2 and 3 green, 4 and 5 blue.
        for (const Ogre::Vector3& p : {Ogre::Vector3::ZERO, Ogre::Vector3::UNIT_Y}) {
            handle->position(p);
            handle->colour(kBoxAxisColours[k / 2]);
        }
        handle->end();
    }
}

void BoundingBoxRenderObject::setVisible(bool visible)
{
    AbstractRenderObject::setVisible(visible);
    // Outside the scene only the base class learns of the change, and isVisible stays false.
    // Showing the box in Translation mode brings back all six handles, until the camera callback
    // picks the facing ones.
    if (!mBoxObject)
        return;
    mBoxObject->setVisible(visible);
    applyRingAndHandleVisibility(visible);
}

bool BoundingBoxRenderObject::isVisible() const { return mBoxObject && mBoxObject->getVisible(); }

bool BoundingBoxRenderObject::isRingVisible(int ring) const
{
    return ring >= 0 && ring < 3 && mRings[std::size_t(ring)] && mRings[std::size_t(ring)]->getVisible();
}

bool BoundingBoxRenderObject::isHandleVisible(int handle) const
{
    return handle >= 0 && handle < 6 && mHandles[std::size_t(handle)] && mHandles[std::size_t(handle)]->getVisible();
}

void BoundingBoxRenderObject::cameraPreRenderScene(Ogre::Camera* camera)
{
    // A hidden box keeps its handles hidden too.
    if (!mBoxNode || !camera || mDrag.editMode() != BoundingBoxDrag::Translation || !isVisible())
        return;
    // faceCamera works in world coordinates, so it needs the current workspace transform, and the
    // camera position has to be converted from OGRE's render coordinates first.
    placeNodes();
    const Ogre::Vector3 c = camera->getDerivedPosition();
    const Eigen::Vector3d ogre(c.x, c.y, c.z);
    mDrag.faceCamera(mFrame ? mFrame->worldFromOgre(c) : ogre);
    for (int k = 0; k < 6; ++k)
        mHandles[std::size_t(k)]->setVisible(mDrag.isHandleVisible(k));
}

void BoundingBoxRenderObject::setPosition(const Eigen::Vector3d& position)
{
    mDrag.setPosition(position);
    placeNodes();
}

void BoundingBoxRenderObject::setOrientation(const Eigen::Quaterniond& orientation)
{
    mDrag.setOrientation(orientation);
    placeNodes();
}

void BoundingBoxRenderObject::setSize(const Eigen::Vector3d& size)
{
    mDrag.setSize(size);
    placeNodes();
}

Eigen::Vector3d BoundingBoxRenderObject::derivedPosition() const
{
    syncWorkspace();
    return mDrag.derivedPosition();
}

Eigen::Quaterniond BoundingBoxRenderObject::derivedOrientation() const
{
    syncWorkspace();
    return mDrag.derivedOrientation();
}

Eigen::Vector3d BoundingBoxRenderObject::derivedScale() const
{
    syncWorkspace();
    return mDrag.derivedScale();
}

Eigen::Matrix4d BoundingBoxRenderObject::fullTransform() const
{
    syncWorkspace();
    return mDrag.boxNodeToWorld().matrix();
}

void BoundingBoxRenderObject::setEditMode(int mode)
{
    mDrag.setEditMode(mode);
    update(true);
    if (!mBoxNode)
        return;
    // Follows update, because drawRings may have left only the selected ring showing; here all
    // three depend on the mode alone.
    for (int j = 0; j < 3; ++j)
        mRings[std::size_t(j)]->setVisible(mode == BoundingBoxDrag::Rotation);
    for (int k = 0; k < 6; ++k)
        mHandles[std::size_t(k)]->setVisible(mode == BoundingBoxDrag::Translation);
}

void BoundingBoxRenderObject::setBorderColour(const Ogre::ColourValue& colour)
{
    mBorderColour = colour;
    if (!mBoxObject)
        return;
    // Border and faces share this object, so clearing it for a new border colour removes the faces
    // too, and both must be drawn again.
    resetBoxObject(mBoxObject);
    drawBorder(true);
    drawFaces(true);
}

void BoundingBoxRenderObject::setBoxColour(const Ogre::ColourValue& colour)
{
    mFaceColour = colour;
    // The caller's alpha is replaced, so the faces stay translucent. Passing the unchanged border
    // colour on below is what rebuilds the box.
    mFaceColour.a = 0.3f;
    setBorderColour(mBorderColour);
}

void BoundingBoxRenderObject::setMaximumSize(float size)
{
    // The clamp measures the size through the workspace scale, so a stale transform would clamp
    // against the wrong value. It may also resize the box, hence the placing afterwards.
    syncWorkspace();
    mDrag.setMaximumSize(size);
    placeNodes();
}

void BoundingBoxRenderObject::setMinimumSize(float size)
{
    syncWorkspace();
    mDrag.setMinimumSize(size);
    placeNodes();
}

void BoundingBoxRenderObject::clampSize()
{
    syncWorkspace();
    mDrag.clampSize();
    placeNodes();
}

void BoundingBoxRenderObject::reset()
{
    syncWorkspace();
    mDrag.reset();
    placeNodes();
    setEditMode(BoundingBoxDrag::None);
}

void BoundingBoxRenderObject::applyTransform(const Eigen::Vector3d& translation, const Eigen::Vector3d& degrees,
                                             const Eigen::Vector3d& scale)
{
    mDrag.applyTransform(translation, degrees, scale);
    placeNodes();
}

void BoundingBoxRenderObject::applyInverseTransform(const Eigen::Vector3d& translation,
                                                    const Eigen::Vector3d& degrees, const Eigen::Vector3d& scale)
{
    mDrag.applyInverseTransform(translation, degrees, scale);
    placeNodes();
}

std::string BoundingBoxRenderObject::pick(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction,
                                          float tubeFactor)
{
    syncWorkspace();
    const BoundingBoxDrag::Target target = mDrag.pick({origin, direction}, tubeFactor);
    // A hit on a handle also comes back as the box's name; beginDrag works out again which face or
    // handle was pressed.
    if (target == BoundingBoxDrag::Box)
        return manualObjectName();
    if (target >= BoundingBoxDrag::RingX && target <= BoundingBoxDrag::RingZ)
        return ringName(int(target));
    return std::string();
}

void BoundingBoxRenderObject::beginDrag(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction,
                                        const std::string& objectName)
{
    syncWorkspace();
    // The name is expected from pick. One that matches neither the box nor a ring leaves Nothing,
    // which still clears the former selection in mDrag.
    BoundingBoxDrag::Target target = BoundingBoxDrag::Nothing;
    if (objectName == manualObjectName())
        target = BoundingBoxDrag::Box;
    for (int j = 0; j < 3; ++j)
        if (objectName == ringName(j))
            target = BoundingBoxDrag::Target(j);
    const bool changed = mDrag.beginDrag({origin, direction}, target);
    // The drag state was cleared: every handle of translation mode shows.
    if (mBoxNode && mDrag.editMode() == BoundingBoxDrag::Translation)
        for (int k = 0; k < 6; ++k)
            mHandles[std::size_t(k)]->setVisible(mDrag.isHandleVisible(k));
    if (changed)
        update(true);
}

void BoundingBoxRenderObject::dragTo(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction)
{
    syncWorkspace();
    // Placing the nodes is enough: the half-extents act through the scaled node, and a turn does
    // not change the ring radius.
    if (mDrag.dragTo({origin, direction}))
        placeNodes();
}

// The face highlight sits in the vertex colours, which clearDragState does not touch, so the
// redraw is needed to remove it.
void BoundingBoxRenderObject::endDrag()
{
    clearDragState();
    update(true);
}

void BoundingBoxRenderObject::clearDragState()
{
    mDrag.clearDragState();
    if (!mBoxNode)
        return;
    // Brings back the rings that drawRings hid during the drag and, below, the handles that the
    // camera callback hid.
    if (mDrag.editMode() == BoundingBoxDrag::Rotation)
        for (Ogre::ManualObject* ring : mRings)
            ring->setVisible(true);
    if (mDrag.editMode() == BoundingBoxDrag::Translation)
        for (Ogre::ManualObject* handle : mHandles)
            handle->setVisible(true);
}
